#pragma once
// One compile of the preview: the two descriptions as they are on the disk
// now, compiled in memory as `compile` compiles them (same encoding
// detection, same diagnostics), decoded for the drawing and, when asked, the
// binary files put in the output folder as `compile` puts them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/tables.hpp"
#include "platform/file_layer.hpp"
#include "tool/compile_session.hpp"
#include "tool/plot_svg.hpp"

namespace sb::tool {

struct LiveSetup {
    std::filesystem::path route, service;
    Text scenario_name, train_number;  // Windows-1252
    std::optional<std::filesystem::path> out;
    Encoding encoding = Encoding::Auto;
    FileLayer* files = &no_files();  // the program's: reads the descriptions, writes `out`
};

struct LiveResult {
    int status = 0;  // as `compile` ends: 0, 1 (file problem), 2, 3 or 4
    // Every diagnostic of the run with the texts to quote, plus what `compile`
    // tells outside the list: a file that cannot be read or written, why the run ended.
    CompileOutcome outcome;
    std::optional<PlotInput> drawing;  // absent when no table was built
    std::vector<std::string> written;  // binary files put in the output folder
    std::string clock;                 // when it finished, hh:mm:ss
    double milliseconds = 0;           // compile and decode
    const std::vector<Diagnostic>& diagnostics() const { return outcome.diagnostics; }
    std::size_t errors() const { return outcome.count(Severity::Error); }
    std::size_t warnings() const { return outcome.count(Severity::Warning); }
};

LiveResult build_live(const LiveSetup& setup);

}  // namespace sb::tool
