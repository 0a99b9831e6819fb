#pragma once
// Words for the numbered content errors, for the route author.

#include <string>

#include "model/run_state.hpp"

namespace sb {

// The text of a numbered error, from the diagnostics table.
std::string error_text(int code);

// "Errore <code>: <text>" with the position in metres where one is set.
std::string describe_error(const RunState& st);

}  // namespace sb
