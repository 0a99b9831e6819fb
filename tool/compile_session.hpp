#pragma once
// One compile of two descriptions as a route author runs it: the faithful
// run that fills the tables and writes the binary files exactly as the
// builder would, then a recovering reading that finds every independent
// mistake. `compile` prints the outcome; other commands can show it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/diagnostics.hpp"
#include "format/line_index.hpp"
#include "model/file_names.hpp"
#include "model/run_state.hpp"
#include "tool/description_encoding.hpp"

namespace sb::tool {

// The binary files a compile of the scenario writes.
std::vector<std::filesystem::path> binary_paths(const ScenarioFiles& scenario, bool plan);
// Why nothing may be written: a binary file would replace one of the author's descriptions.
std::optional<std::string> replaces_description(const ScenarioFiles& scenario, bool plan,
                                                const std::filesystem::path& route,
                                                const std::filesystem::path& service);

struct CompileOutcome {
    int status = 0;  // 0 clean; 2 content error; 3 `errore` (no binary file); 4 no segment table
    int builder_status = 0;  // the status scenario_builder ends with: the tool's own errors left out
    std::optional<int> errore;
    std::string end_message;  // why the run ended early (statuses 3 and 4)
    std::vector<Diagnostic> diagnostics;  // in file order: route, service, then the run as a whole
    std::string route_name, service_name;
    std::string route_text, service_text;  // Windows-1252 as read, for showing lines
    LineIndex route_lines, service_lines;  // of the two texts
    std::size_t count(Severity s) const;
};

// Compiles into st.OutputDir through st.files (st carries the names). The
// tables left in `st` and the binary files come from the faithful run alone.
// The texts are kept once, in the outcome: pass them in with std::move.
// Any error the author is told makes the status at least 2.
// Throws FileSystemError when a binary file cannot be written.
CompileOutcome compile_descriptions(RunState& st, DescriptionInput route, DescriptionInput service, bool plan,
                                    Encoding encoding);

// The line under a diagnostic (Windows-1252), empty when it has none.
std::string_view source_line(const CompileOutcome& outcome, const Diagnostic& d);

}  // namespace sb::tool
