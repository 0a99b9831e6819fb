#pragma once
// Shared by the Win32 files of this folder only.

#include <filesystem>
#include <string>

namespace sb {

// The name as the wide-character calls take it: absolute, and in the long
// form (prefix \\?\ ) when it is long, so that deep folders work.
std::wstring system_name(const std::filesystem::path& path);

}  // namespace sb
