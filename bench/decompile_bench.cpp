// Decompiling a compiled scenario next to compiling it, both in memory: the
// shipped scenario and the largest route, each with its track plan.
// Decompiling includes its own compile of the descriptions it writes.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "bench/large_scenario.hpp"
#include "content/description_content.hpp"
#include "content/scenario_names.hpp"
#include "model/file_names.hpp"
#include "model/run_state.hpp"
#include "tool/compile_session.hpp"
#include "tool/decompile.hpp"
#include "tool/memory_files.hpp"

namespace sb {
namespace {

struct Case {
    std::string route, service;
    tool::CompiledScenario compiled;
};

// Compiles the two descriptions as `compile` does, in memory; the files land in `into`.
int compile(const std::string& route, const std::string& service, tool::CompiledScenario& into) {
    // A fresh RunState on every call, so that nothing from an earlier compile carries over.
    // Outputs land in `files`, and the paths that `output_path` builds from `st` are the keys
    // under which they are looked up afterwards.
    RunState st;
    set_scenario_names(st);
    st.OutputDir = "memoria";
    tool::MemoryFiles files;
    st.files = &files;
    const int status =
        tool::compile_descriptions(st, {"linea", route}, {"servizio", service}, true, tool::Encoding::Auto).status;
    into.name = st.ScenarioName;
    into.train = st.TrainNumber;
    // An output that the compile did not write leaves its field of `into` untouched.
    if (const auto* b = files.written(output_path(st, OutputFile::SegmentFile))) into.dat = *b;
    if (const auto* b = files.written(output_path(st, OutputFile::ScenarioFile))) into.sim = *b;
    if (const auto* b = files.written(output_path(st, OutputFile::TrackPlanFile))) into.plan = *b;
    return status;
}

// Builds each length once and keeps it in a static map for every later benchmark. Length 0 is the
// shipped scenario; any other length is generated. The status of this setup compile is not checked
// here.
const Case& scenario(std::int32_t length) {
    static std::map<std::int32_t, std::unique_ptr<Case>> made;
    auto& c = made[length];
    if (c) return *c;
    c = std::make_unique<Case>();
    if (length == 0) {
        c->route = document_bytes(route_description_lines());
        c->service = document_bytes(service_description_lines());
    } else {
        const auto g = bench::generate_scenario(length);
        c->route = g.route;
        c->service = g.service;
    }
    compile(c->route, c->service, c->compiled);
    c->compiled.dat_name = "scenario.dat";
    c->compiled.sim_name = "scenario.sim";
    c->compiled.plan_name = "scenario_linea.dat";
    return *c;
}

// Each iteration compiles the same text into a new `out`. A nonzero status marks the benchmark as
// failed instead of timing it as a result.
void compile_case(benchmark::State& state, std::int32_t length) {
    const Case& c = scenario(length);
    for (auto _ : state) {
        tool::CompiledScenario out;
        if (compile(c.route, c.service, out) != 0) state.SkipWithError("la compilazione non è riuscita");
        benchmark::DoNotOptimize(out);
    }
}

void decompile_case(benchmark::State& state, std::int32_t length) {
    const Case& c = scenario(length);
    for (auto _ : state) {
        const tool::Decompilation d = tool::decompile(c.compiled);
        if (!d.identical()) state.SkipWithError("la decompilazione non riproduce i file");
        benchmark::DoNotOptimize(d);
    }
}

// Argument 0 picks the shipped scenario; `bench::LargestRoute` picks a generated route of that
// length.
BENCHMARK_CAPTURE(compile_case, spedito, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decompile_case, spedito, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(compile_case, 1000km, bench::LargestRoute)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decompile_case, 1000km, bench::LargestRoute)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sb

BENCHMARK_MAIN();
