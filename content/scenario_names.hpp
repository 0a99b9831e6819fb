#pragma once
// The names of the one scenario this system ships.

#include "model/run_state.hpp"

namespace sb {

// Sets ScenarioName and TrainNumber (Windows-1252) to the shipped scenario's.
void set_scenario_names(RunState& st);

}  // namespace sb
