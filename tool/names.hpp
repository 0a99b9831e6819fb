#pragma once
// Scenario name and train number given on the command line.

#include <optional>
#include <string>

#include "model/tables.hpp"

namespace sb::tool {

// Takes a name part from the command line (UTF-8) into `target` (Windows-1252).
// Returns the message when it cannot name a file in the output directory;
// `target` keeps its value when `utf8` is absent.
std::optional<std::string> take_name(const std::optional<std::string>& utf8, const std::string& what, Text& target);

}  // namespace sb::tool
