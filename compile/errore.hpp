#pragma once
// The message box that stops a build whose stamp fields are already in use.

#include "model/tables.hpp"

namespace sb {

// Shows " Errore n. " + a, waits for OK when someone can answer (`wait`),
// then ends the run with exit status 3 (throws RunEnd).
// `show` false leaves the telling to the caller.
[[noreturn]] void errore(bool wait, const Text& a, bool show = true);

}  // namespace sb
