#pragma once
// The names of the one scenario this system ships.

#include <filesystem>

#include "model/file_names.hpp"
#include "model/run_state.hpp"

namespace sb {

// The shipped scenario's name and train number (Windows-1252), its files in `folder`.
ScenarioFiles shipped_scenario(std::filesystem::path folder = {});

// Sets ScenarioName and TrainNumber to the shipped scenario's.
void set_scenario_names(RunState& st);

}  // namespace sb
