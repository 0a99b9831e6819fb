#pragma once

#include "format/diagnostics.hpp"
#include "model/run_state.hpp"

namespace sb {

// The whole start-up run, every step in its fixed order. Throws RunEnd or FileSystemError.
// Errors of the descriptions also go to `diagnostics` when given.
void Form_Load(RunState& st, Diagnostics* diagnostics = nullptr);

// Runs Form_Load and turns its outcome into messages and an exit status;
// `interactive`: someone can answer a message box.
int run_builder(RunState& st, bool interactive);

// Shows how a run ended (the message box of `errore`, the message) and returns its exit status.
int show_run_end(const RunEnd& end, bool interactive);

}  // namespace sb
