#pragma once
// What a compile found, as a list the preview page shows: each entry knows its
// file, line and column, the source line under it and, when the error names
// one, the route position. Today a compile stops at its first error, so the
// list holds at most one; the page and its JSON already take any number.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/run_state.hpp"

namespace sb::tool {

enum class Severity { Error, Warning };

struct Diagnostic {
    Severity severity = Severity::Error;
    int code = 0;                // error code, or the number `errore` showed; 0 for a file problem
    std::string message;         // Italian, UTF-8
    std::string file;            // as given on the command line; empty when it belongs to no file
    int line = 0, column = 0;    // 1-based; 0 = unknown
    int end_column = 0;          // last column of the marked stretch; 0 = just the column
    std::string source_line;     // UTF-8, control characters shown as '?'
    std::optional<double> position;  // route position in metres
};

// A description as the compile read it, for quoting its lines.
struct SourceText {
    std::string path;   // as shown
    std::string bytes;  // Windows-1252
};

// Codes that belong to the route description as a whole when the reader gave no line.
bool route_code(int code);
// Why `errore` ended the run, for the route author.
std::string errore_explanation(int number);

// The run's one content error, if any, in the list form. `ended` is how the
// compile step ended early, when it did.
std::vector<Diagnostic> diagnostics_of_run(const RunState& st, const SourceText& route, const SourceText& service,
                                           const std::optional<RunEnd>& ended);

// The source line `line` of `bytes`, as UTF-8 with control characters as '?'.
std::string quoted_line(std::string_view bytes, int line);

void write_diagnostics_json(std::ostream& out, const std::vector<Diagnostic>& list);

}  // namespace sb::tool
