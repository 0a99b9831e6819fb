#pragma once
// One compile of the preview: the two descriptions as they are on the disk
// now, compiled in memory as `compile` compiles them (same encoding
// detection, same diagnostics), decoded for the drawing and, when asked, the
// binary files put in the output folder as `compile` puts them.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/tables.hpp"
#include "platform/file_layer.hpp"
#include "tool/compile_session.hpp"
#include "tool/memory_files.hpp"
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

// What became of a compile's binary files in the output folder.
struct FilesNote {
    bool waiting = false;                // another run holds the folder: the files wait for it
    std::vector<std::string> written;    // put in the output folder
    std::optional<std::string> problem;  // why they were not
};

// A compile's binary files, held in memory until they go to the output folder.
struct StagedFiles {
    MemoryFiles files;
    std::vector<std::filesystem::path> paths;  // where the compile wrote them, in memory
};

// The compile alone, its binary files left in `staged`.
LiveResult compile_live(const LiveSetup& setup, StagedFiles& staged);

// Puts the staged files into setup.out (when given) as one set, as `compile`
// does. While another run holds the folder, `waiting` is told once and
// `give_up` asked every tenth of a second; the wait ends after the folder wait
// `compile` has, or as soon as `give_up` says so, the files unwritten.
FilesNote put_live_files(const LiveSetup& setup, const StagedFiles& staged, const std::function<void()>& waiting,
                         const std::function<bool()>& give_up);

// The files' fate as part of the result: a problem is a diagnostic and status 1.
void take_files(LiveResult& result, FilesNote note);

// Both, waiting for the folder as `compile` would.
LiveResult build_live(const LiveSetup& setup);

}  // namespace sb::tool
