#include "tool/live_build.hpp"

#include <cerrno>
#include <chrono>
#include <iostream>
#include <thread>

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
DescriptionInput read_description(FileLayer& disk, const fs::path& path) {
    std::string bytes;
    const int err = disk.read_up_to(path, bytes, max_description_bytes);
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

// The lock of the output folder, waited for a tenth of a second at a time so
// that `give_up` is heard; tells `waiting` once when another run holds it.
bool hold_folder(FileLayer& disk, const ScenarioFiles& folder, FolderLock& lock, const std::function<void()>& waiting,
                 const std::function<bool()>& give_up) {
    const auto until = std::chrono::steady_clock::now() + usual_folder_wait;
    for (bool told = false;; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
        try {
            hold_output_folder(folder, {disk, std::chrono::milliseconds(0), std::cerr}, lock,
                               {binary_outputs.begin(), binary_outputs.end()});
            return true;
        } catch (const FileSystemError& e) {
            if (e.error_number != folder_in_use || std::chrono::steady_clock::now() >= until) throw;
        }
        if (!told) {
            std::cerr << "in attesa che termini un'altra compilazione nella stessa cartella \"" << utf8_of(folder.folder)
                      << "\"" << std::endl;
            if (waiting) waiting();
            told = true;
        }
        if (give_up && give_up()) return false;
    }
}

}  // namespace

FilesNote put_live_files(const LiveSetup& setup, const StagedFiles& staged, const std::function<void()>& waiting,
                         const std::function<bool()>& give_up) {
    FilesNote note;
    if (!setup.out) return note;
    const fs::path& out = *setup.out;
    const std::vector<FileContent> set = staged_set(staged.files, staged.paths, out);
    if (set.empty()) return note;
    try {
        if (const int err = setup.files->create_directories(out))
            throw FileSystemError{FileAction::CreateDirectory, out, err};
        // One writer per folder, as for `compile`: a compile run into the same folder waits for this one.
        FolderLock lock;
        if (!hold_folder(*setup.files, {setup.scenario_name, setup.train_number, out}, lock, waiting, give_up)) {
            note.problem = "file binari non scritti: l'anteprima è terminata mentre attendeva la cartella \"" +
                           utf8_of(out) + "\"";
            return note;
        }
        replace_file_set(*setup.files, set);
        for (const FileContent& file : set) note.written.push_back(utf8_of(file.target));
    } catch (const FileSystemError& e) {
        note.problem = e.message();
    }
    return note;
}

LiveResult compile_live(const LiveSetup& setup, StagedFiles& staged) {
    const auto started = std::chrono::steady_clock::now();
    LiveResult result;
    RunState st;
    st.ScenarioName = setup.scenario_name;
    st.TrainNumber = setup.train_number;
    st.OutputDir = "anteprima";  // held in memory only
    st.files = &staged.files;
    try {
        DescriptionInput route = read_description(*setup.files, setup.route);
        DescriptionInput service = read_description(*setup.files, setup.service);
        result.outcome = compile_descriptions(st, std::move(route), std::move(service), true, setup.encoding);
        result.status = result.outcome.status;
    } catch (const FileSystemError& e) {
        result.outcome.diagnostics.push_back(run_problem(e.message()));
        result.status = 1;
    }
    result.drawing = decode_for_drawing(st, staged.files);
    if (result.status != 1) staged.paths = binary_paths(scenario_files(st), true);
    result.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    result.clock = local_clock_text();
    return result;
}

void take_files(LiveResult& result, FilesNote note) {
    result.written = std::move(note.written);
    if (note.problem) {
        result.outcome.diagnostics.push_back(run_problem(*note.problem));
        result.status = 1;
    }
}

LiveResult build_live(const LiveSetup& setup) {
    StagedFiles staged;
    LiveResult result = compile_live(setup, staged);
    take_files(result, put_live_files(setup, staged, {}, {}));
    return result;
}

}  // namespace sb::tool
