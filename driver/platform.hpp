#pragma once
// Stand-ins for the windowing and process services: the wait window, the
// error message box and the program's own directory.

#include <filesystem>
#include <string_view>

#include "driver/run_state.hpp"

namespace sb {

// The wait window: one line on standard error when the run starts.
void show_wait_window();

// The directory that holds the running executable.
std::filesystem::path executable_dir();

// Shows " Errore n. " + a, waits for Enter when standard input is a
// terminal, then ends the run with exit status 3. Never returns.
[[noreturn]] void errore(RunState& st, const Text& a);

}  // namespace sb
