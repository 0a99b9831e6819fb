#pragma once
// Diagnostics as JSON: the fields `compile --json` gives each one, and the
// preview page's list, which adds the quoted line and the route position.

#include "format/diagnostics.hpp"
#include "tool/compile_session.hpp"
#include "tool/json.hpp"

namespace sb::tool {

// severity, code, message, file, line, column, end_column; null where the
// diagnostic has no file or no line.
void write_diagnostic_fields(JsonWriter& w, const Diagnostic& d);

// An array of at most `limit` diagnostics of `outcome`, in file order, each
// with its fields and the source line (UTF-8), the caret line under it and the
// position in metres. Errors are kept before warnings, warnings before notes.
// Returns how many were left out.
std::size_t write_shown_diagnostics(JsonWriter& w, const CompileOutcome& outcome, std::size_t limit);

}  // namespace sb::tool
