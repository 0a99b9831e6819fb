// What the live preview does between a save and the page: compile the two
// descriptions in memory and decode the tables, draw the SVG the page asks
// for, and write the status JSON. For the shipped route and the largest one.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <memory>
#include <string>

#include "bench/large_scenario.hpp"
#include "content/description_content.hpp"
#include "model/file_names.hpp"
#include "content/scenario_names.hpp"
#include "format/diagnostics.hpp"
#include "model/run_state.hpp"
#include "tool/live_build.hpp"
#include "tool/live_preview.hpp"

namespace sb {
namespace {

namespace fs = std::filesystem;

// The two descriptions of one case in a directory of their own.
struct Descriptions {
    // The directory that holds the descriptions, and the setup that `tool::build_live` reads them
    // through.
    fs::path dir;
    tool::LiveSetup setup;
};

// Binary mode, so the CR LF line ends pass through unchanged.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Built once per length and then reused. Length 0 writes the shipped descriptions through
// `dati_linea` and `dati_treno` and takes its paths from `output_path`. Other lengths write the
// generated text to linea.txt and servizio.txt and borrow the shipped scenario's name and train.
// The directory under the temp path is fixed per length and is not removed afterwards.
const Descriptions& descriptions(std::int32_t length) {
    static std::map<std::int32_t, std::unique_ptr<Descriptions>> made;
    auto& d = made[length];
    if (d) return *d;
    d = std::make_unique<Descriptions>();
    d->dir = fs::temp_directory_path() / ("sb_preview_bench_" + std::to_string(length));
    fs::create_directories(d->dir);
    if (length == 0) {
        RunState st(system_files());
        set_scenario_names(st);
        st.OutputDir = d->dir;
        dati_linea(st);
        dati_treno(st);
        d->setup = {output_path(st, OutputFile::RouteDescription), output_path(st, OutputFile::ServiceDescription),
                    st.ScenarioName, st.TrainNumber, {}};
        d->setup.files = &system_files();
        return *d;
    }
    const auto g = bench::generate_scenario(length);
    write(d->dir / "linea.txt", g.route);
    write(d->dir / "servizio.txt", g.service);
    const ScenarioFiles shipped = shipped_scenario();
    d->setup = {d->dir / "linea.txt", d->dir / "servizio.txt", shipped.name, shipped.train, {}};
    d->setup.files = &system_files();
    return *d;
}

// Only 0 and LargestRoute are registered, so any nonzero length is named "1000km".
const char* name_of(std::int32_t length) { return length == 0 ? "spedito" : "1000km"; }

// Each iteration reads both files and compiles them again. A nonzero status fails the benchmark.
void compile(benchmark::State& state, std::int32_t length) {
    const auto& d = descriptions(length);
    for (auto _ : state) {
        auto r = tool::build_live(d.setup);
        if (r.status != 0) state.SkipWithError("la compilazione non è riuscita");
        benchmark::DoNotOptimize(r);
    }
}

// The whole path of one save: compile, publish, the status JSON, the drawing of the view.
void save_to_page(benchmark::State& state, std::int32_t length, std::optional<double> window) {
    const auto& d = descriptions(length);
    tool::LivePreview live;
    tool::PlotView view;
    if (window) {
        // The view starts at the middle of the route: 1000000 with a 2000 m window covers
        // 500000..502000.
        view.from = length / 2.0;
        view.to = length / 2.0 + *window;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        live.publish(tool::build_live(d.setup));
        const std::string json = live.status_json();
        const std::string svg = live.drawing_svg(view);
        bytes = json.size() + svg.size();
    }
    // The byte count comes from the last iteration only.
    state.counters["bytes"] = static_cast<double>(bytes);
}

// Only the drawing: what a wheel notch or a drag costs.
void drawing(benchmark::State& state, std::int32_t length, std::optional<double> window) {
    const auto& d = descriptions(length);
    tool::LivePreview live;
    // Published once, outside the loop, so that only `drawing_svg` is timed.
    live.publish(tool::build_live(d.setup));
    tool::PlotView view;
    if (window) {
        // Length 0 uses 43000 in its place, so a 2 km window covers 21500..23500.
        view.from = (length ? length : 43000) / 2.0;
        view.to = *view.from + *window;
    }
    for (auto _ : state) benchmark::DoNotOptimize(live.drawing_svg(view));
}

// The shipped descriptions with `warnings` lines the reader warns about: the
// cost of the diagnostics alone, for the page and for `compile`'s text.
const tool::LiveSetup& with_warnings(int warnings) {
    // Reuses the shipped case's setup and directory, changing only the route path. Each count gets
    // its own file.
    static std::map<int, std::unique_ptr<tool::LiveSetup>> made;
    auto& setup = made[warnings];
    if (setup) return *setup;
    const auto& shipped = descriptions(0);
    setup = std::make_unique<tool::LiveSetup>(shipped.setup);
    std::ifstream in(shipped.setup.route, std::ios::binary);
    std::string route((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string added;
    for (int i = 0; i < warnings; ++i) added += "pendenzza,  350,   5\r\n";
    // The lines go just before the last "[fine]", so they stay inside the document.
    route.insert(route.rfind("[fine]"), added);
    setup->route = shipped.dir / ("linea_" + std::to_string(warnings) + "_avvisi.txt");
    write(setup->route, route);
    return *setup;
}

// Each iteration compiles, publishes, formats every diagnostic with its source line, and builds
// the status JSON. The warning count reported is the one from the last iteration.
void diagnostics(benchmark::State& state) {
    const auto& setup = with_warnings(static_cast<int>(state.range(0)));
    tool::LivePreview live;
    std::size_t warnings = 0;
    for (auto _ : state) {
        live.publish(tool::build_live(setup));
        const auto r = live.current();
        std::string text;
        for (const auto& d : r->diagnostics()) text += format_diagnostic(d, tool::source_line(r->outcome, d));
        benchmark::DoNotOptimize(live.status_json());
        warnings = r->warnings();
    }
    state.counters["avvisi"] = static_cast<double>(warnings);
}

void register_all() {
    // 10000 and 20000 added lines of warnings.
    benchmark::RegisterBenchmark("Anteprima/diagnostica", diagnostics)
        ->Arg(10000)
        ->Arg(20000)
        ->Unit(benchmark::kMillisecond);
    // Four benchmarks per length: compile, save to page, the whole drawing, and a 2 km drawing.
    for (const std::int32_t length : {0, bench::LargestRoute}) {
        const std::string n = name_of(length);
        benchmark::RegisterBenchmark(("Anteprima/compila/" + n).c_str(), compile, length)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Anteprima/salvataggio_pagina/" + n).c_str(), save_to_page, length, std::nullopt)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Anteprima/disegno_intero/" + n).c_str(), drawing, length, std::nullopt)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Anteprima/disegno_2km/" + n).c_str(), drawing, length, 2000.0)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace
}  // namespace sb

int main(int argc, char** argv) {
    // Flags are parsed first, the benchmarks registered at runtime afterwards, and then run.
    benchmark::Initialize(&argc, argv);
    sb::register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
