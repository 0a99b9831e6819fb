#pragma once
// Scenario name and train number given on the command line.

#include <filesystem>
#include <optional>
#include <string>

#include "model/tables.hpp"
#include "tool/options.hpp"
#include "tool/scenario_discovery.hpp"

namespace sb::tool {

// Takes a name part from the command line (UTF-8) into `target` (Windows-1252).
// Returns the message when it cannot name a file in the output directory;
// `target` keeps its value when `utf8` is absent.
std::optional<std::string> take_name(const std::optional<std::string>& utf8, const std::string& what, Text& target);

// --name and --train as given, each absent when not given; the message when one cannot name a file.
std::optional<std::string> given_names(const Options& options, std::optional<Text>& name, std::optional<Text>& train);

// The names of the files a pair of descriptions compiles into: --name and
// --train, else the descriptions' own names; the message when neither says.
std::optional<std::string> names_for_descriptions(const Options& options, const std::filesystem::path& route,
                                                  const std::filesystem::path& service, ScenarioId& out);

}  // namespace sb::tool
