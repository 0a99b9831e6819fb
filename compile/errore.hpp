#pragma once
// The one report of the system's own: a reserved stamp field already in use.

#include <string>

#include "model/run_state.hpp"

namespace sb {

// Ends the run with exit status 3 and the number `errore` shows (throws RunEnd).
// How the number is shown is the program's choice: see errore_prompt.
[[noreturn]] void errore(ErroreNumber a);

// The prompt of the message box: " Errore n. " and the number (UTF-8).
std::string errore_prompt(ErroreNumber a);

}  // namespace sb
