#include "tool/live_build.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "compile/compile_step.hpp"
#include "format/description_source.hpp"
#include "model/binary_decode.hpp"
#include "model/file_names.hpp"
#include "model/run_state.hpp"
#include "platform/file_layer.hpp"
#include "platform/session.hpp"
#include "tool/memory_files.hpp"

namespace sb::tool {
namespace {

// A problem with a file rather than with its content.
Diagnostic file_problem(const std::string& message, const std::string& file = {}) {
    Diagnostic d;
    d.message = message;
    d.file = file;
    return d;
}

// The description's bytes, nothing when it is missing (the compile reports that
// as its own error), or the reason it cannot be read.
std::optional<std::string> read_description(const fs::path& path, std::vector<Diagnostic>& problems) {
    std::string bytes;
    const int err = system_files().read_all(path, bytes);
    if (err == ENOENT) return std::nullopt;
    if (err != 0) {
        problems.push_back(file_problem(FileSystemError{FileAction::Read, path, err}.message(), path.string()));
        return std::nullopt;
    }
    return bytes;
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
    std::vector<std::pair<fs::path, std::string>> set;
    for (const auto which : {OutputFile::TrackPlanFile, OutputFile::ScenarioFile, OutputFile::SegmentFile}) {
        const fs::path path = output_path(st, which);
        if (const std::string* bytes = files.written(path)) set.emplace_back(out / path.filename(), *bytes);
    }
    if (set.empty()) return;
    try {
        if (const int err = system_files().create_directories(out))
            throw FileSystemError{FileAction::CreateDirectory, out, err};
        replace_file_set(system_files(), set);
        for (const auto& [path, bytes] : set) result.written.push_back(path.string());
    } catch (const FileSystemError& e) {
        result.diagnostics.push_back(file_problem(e.message()));
        result.status = 1;
    }
}

}  // namespace

std::size_t LiveResult::errors() const {
    return static_cast<std::size_t>(std::count_if(diagnostics.begin(), diagnostics.end(),
                                                  [](const Diagnostic& d) { return d.severity == Severity::Error; }));
}

std::size_t LiveResult::warnings() const { return diagnostics.size() - errors(); }

LiveResult build_live(const LiveSetup& setup) {
    const auto started = std::chrono::steady_clock::now();
    LiveResult result;
    const auto route_bytes = read_description(setup.route, result.diagnostics);
    const auto service_bytes = read_description(setup.service, result.diagnostics);

    RunState st;
    st.ScenarioName = setup.scenario_name;
    st.TrainNumber = setup.train_number;
    st.OutputDir = "anteprima";  // held in memory only
    MemoryFiles files;
    st.files = &files;
    MemoryDescription route(setup.route.string(), route_bytes);
    MemoryDescription service(setup.service.string(), service_bytes);
    Descriptions descriptions{route, service};
    std::optional<RunEnd> ended;
    try {
        std::int32_t j = 1;
        memorizza_percorso(st, j, descriptions);
        result.status = st.ErrorCode == 0 ? 0 : 2;
    } catch (const RunEnd& end) {
        ended = end;
        result.status = end.status;
    } catch (const FileSystemError& e) {
        result.diagnostics.push_back(file_problem(e.message()));
        result.status = 1;
    }
    const auto found = diagnostics_of_run(st, {setup.route.string(), route_bytes.value_or("")},
                                          {setup.service.string(), service_bytes.value_or("")}, ended);
    result.diagnostics.insert(result.diagnostics.end(), found.begin(), found.end());
    if (!result.diagnostics.empty() && result.status == 0) result.status = 1;
    result.drawing = decode_for_drawing(st, files);
    if (setup.out) write_out(st, files, *setup.out, result);
    result.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    result.clock = local_clock_text();
    return result;
}

}  // namespace sb::tool
