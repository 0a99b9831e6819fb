#pragma once
// Words for the numbered content errors, for the route author.

#include <string>
#include <vector>

#include "model/run_state.hpp"

namespace sb {

struct ErrorCodeText {
    int code;
    const char* text;  // Italian, UTF-8
};

// Every code the reader, the placement procedures and the rules may set.
const std::vector<ErrorCodeText>& error_code_texts();
std::string error_text(int code);

// "Errore <code>: <text>" with the position in metres where one is set.
std::string describe_error(const RunState& st);

}  // namespace sb
