#include "tool/live_build.hpp"

#include <cerrno>
#include <chrono>
#include <iostream>

#include "model/binary_decode.hpp"
#include "format/description_source.hpp"
#include "model/file_names.hpp"
#include "model/output_folder.hpp"
#include "model/run_state.hpp"
#include "platform/encoding.hpp"
#include "platform/file_layer.hpp"
#include "platform/session.hpp"
#include "tool/memory_files.hpp"

namespace sb::tool {
namespace {

// A problem with a file rather than with its content, or why the run ended early.
Diagnostic run_problem(const std::string& message) {
    Diagnostic d;
    d.message = message;
    return d;
}

// The description as `compile` takes it: its bytes, nothing when it is missing
// (the compile reports that as its own error), or a FileSystemError.
DescriptionInput read_description(const fs::path& path) {
    std::string bytes;
    const int err = system_files().read_up_to(path, bytes, max_description_bytes);
    if (err == ENOENT) return {utf8_of(path), std::nullopt};
    if (err != 0) throw FileSystemError{FileAction::Read, path, err};
    return {utf8_of(path), std::move(bytes)};
}

// The tables for the drawing, decoded from the bytes the compile wrote, as `plot` reads them.
std::optional<PlotInput> decode_for_drawing(const RunState& st, const MemoryFiles& files) {
    const std::string* segments = files.written(output_path(st, OutputFile::SegmentFile));
    const std::string* scenario = files.written(output_path(st, OutputFile::ScenarioFile));
    if (!segments || !scenario) return std::nullopt;
    PlotInput input;
    auto s = decode_segments(*segments);
    auto c = decode_scenario(*scenario);
    if (!s.ok() || !c.ok()) return std::nullopt;
    input.segments = std::move(s.table);
    input.scenario = std::move(c.table);
    if (const std::string* plan = files.written(output_path(st, OutputFile::TrackPlanFile))) {
        auto p = decode_plan(*plan);
        if (p.ok()) input.plan = std::move(p.table);
    }
    return input;
}

// The binary files into the output folder as one set, as `compile` leaves them.
void write_out(const RunState& st, const MemoryFiles& files, const fs::path& out, LiveResult& result) {
    const std::vector<FileContent> set = staged_set(files, binary_paths(scenario_files(st), true), out);
    if (set.empty()) return;
    try {
        if (const int err = system_files().create_directories(out))
            throw FileSystemError{FileAction::CreateDirectory, out, err};
        // One writer per folder, as for `compile`: a compile run into the same folder waits for this one.
        FolderLock lock;
        hold_output_folder({st.ScenarioName, st.TrainNumber, out}, {system_files(), st.folder_wait, std::cerr}, lock,
                           {binary_outputs.begin(), binary_outputs.end()});
        replace_file_set(system_files(), set);
        for (const FileContent& file : set) result.written.push_back(utf8_of(file.target));
    } catch (const FileSystemError& e) {
        result.outcome.diagnostics.push_back(run_problem(e.message()));
        result.status = 1;
    }
}

}  // namespace

LiveResult build_live(const LiveSetup& setup) {
    const auto started = std::chrono::steady_clock::now();
    LiveResult result;
    RunState st;
    st.ScenarioName = setup.scenario_name;
    st.TrainNumber = setup.train_number;
    st.OutputDir = "anteprima";  // held in memory only
    MemoryFiles files;
    st.files = &files;
    try {
        DescriptionInput route = read_description(setup.route);
        DescriptionInput service = read_description(setup.service);
        result.outcome = compile_descriptions(st, std::move(route), std::move(service), true, setup.encoding);
        result.status = result.outcome.status;
    } catch (const FileSystemError& e) {
        result.outcome.diagnostics.push_back(run_problem(e.message()));
        result.status = 1;
    }
    result.drawing = decode_for_drawing(st, files);
    if (setup.out && result.status != 1) write_out(st, files, *setup.out, result);
    result.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    result.clock = local_clock_text();
    return result;
}

}  // namespace sb::tool
