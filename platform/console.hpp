#pragma once
// What the person running a program sees besides its files: the wait window
// and the error message box, and whether anyone is there to answer them.

#include <string_view>

namespace sb {

// The wait window with the label "Attendere", shown for the rest of the run.
void show_wait_window();

// Shows `utf8` as a message box with the single button OK; returns when it
// is answered. `wait` is false when nobody could answer (no terminal).
void show_message_box(std::string_view utf8, bool wait);

// Shows `utf8`, a failure that ends the run, on standard error and, where the
// program has no console, as a message box when `wait` says someone can answer.
void show_failure(std::string_view utf8, bool wait);

// Whether standard input is a terminal, so a message box can be answered.
bool input_is_interactive();

}  // namespace sb
