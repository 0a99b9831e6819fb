#pragma once
// The preview page and its script, served as they are: no file on the disk is ever read.

#include <string_view>

namespace sb::tool {

std::string_view preview_page_html();
std::string_view preview_page_script();

}  // namespace sb::tool
