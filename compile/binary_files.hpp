#pragma once
// Writes the three compiled files of a run as one set.

#include "model/run_state.hpp"

namespace sb {

// Writes "_linea.dat" (with WritePlan), ".sim" and ".dat" into OutputDir as one set.
void write_binary_files(RunState& st);

}  // namespace sb
