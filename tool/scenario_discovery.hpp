#pragma once
// Which scenario the author means: its names from the descriptions' file names,
// or the compiled scenario found in a folder.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/tables.hpp"

namespace sb::tool {

// A scenario's name and train number (Windows-1252), as its file names carry them.
struct ScenarioId {
    Text name;
    Text train;
    bool operator==(const ScenarioId&) const = default;
};

// A compiled scenario in a folder: its segment table NAME_TRAIN.dat and
// scenario table NAME_TRAIN.sim, and its track plan NAME_linea.dat when present.
struct FoundScenario {
    ScenarioId id;
    std::filesystem::path segments;
    std::filesystem::path scenario;
    std::optional<std::filesystem::path> plan;
};

// Every compiled scenario in `folder`, ordered by name and train. A name with
// several underscores is split where its track plan says, else at the last one.
std::vector<FoundScenario> find_scenarios(const std::filesystem::path& folder);

// The one scenario in `folder` with the given name and train (either may be
// left open); otherwise `problem` says, in Italian, that there is none or
// lists the candidates with the options that pick one.
struct ScenarioChoice {
    std::optional<FoundScenario> found;
    std::string problem;
};
ScenarioChoice choose_scenario(const std::filesystem::path& folder, const std::optional<Text>& name,
                               const std::optional<Text>& train);

// The names the builder's convention gives the descriptions, NAME_linea.txt and
// NAME_TRAIN-.txt, each unless given (Windows-1252). Returns the message that
// names the option to give when a file name does not follow the convention.
std::optional<std::string> names_from_descriptions(const std::filesystem::path& route,
                                                   const std::filesystem::path& service,
                                                   const std::optional<Text>& name, const std::optional<Text>& train,
                                                   ScenarioId& out);

}  // namespace sb::tool
