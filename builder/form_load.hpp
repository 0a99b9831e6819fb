#pragma once

#include "model/run_state.hpp"

namespace sb {

// The whole start-up run, every step in its fixed order. Throws RunEnd or FileSystemError.
void Form_Load(RunState& st);

// Runs Form_Load and turns its outcome into messages and an exit status.
int run_builder(RunState& st);

}  // namespace sb
