#pragma once
// Compiling descriptions in memory and decompiling what that wrote, for the
// decompiler's tests.

#include <optional>
#include <string>

#include "model/file_names.hpp"
#include "tool/compile_session.hpp"
#include "tool/decompile.hpp"
#include "tool/memory_files.hpp"

namespace sb::test {

// status is the builder's own; plan stays nullopt when no track plan file was written, so a
// missing plan compares unequal to an empty one.
struct CompiledFiles {
    int status = 0;
    std::string dat, sim;
    std::optional<std::string> plan;
};

inline CompiledFiles compile_in_memory(const std::string& route, const std::string& service, bool plan,
                                       const Text& name = "Linea_prova", const Text& train = "4711") {
    RunState st;
    st.ScenarioName = name;
    st.TrainNumber = train;
    st.OutputDir = "memoria";
    tool::MemoryFiles files;
    // The written() lookups below use paths derived from this same RunState, so they find exactly
    // what the compile stored in `files`.
    st.files = &files;
    CompiledFiles out;
    // As the builder ends: the round trip is about the files, not the tool's advice.
    out.status =
        tool::compile_descriptions(st, {"linea", route}, {"servizio", service}, plan, tool::Encoding::Auto).builder_status;
    if (const std::string* b = files.written(output_path(st, OutputFile::SegmentFile))) out.dat = *b;
    if (const std::string* b = files.written(output_path(st, OutputFile::ScenarioFile))) out.sim = *b;
    if (const std::string* b = files.written(output_path(st, OutputFile::TrackPlanFile))) out.plan = *b;
    return out;
}

inline tool::CompiledScenario scenario_of(const CompiledFiles& files, const Text& name = "Linea_prova",
                                          const Text& train = "4711") {
    tool::CompiledScenario in;
    in.name = name;
    in.train = train;
    in.dat = files.dat;
    in.sim = files.sim;
    in.plan = files.plan;
    in.dat_name = "Linea_prova_4711.dat";
    in.sim_name = "Linea_prova_4711.sim";
    in.plan_name = "Linea_prova_linea.dat";
    return in;
}

}  // namespace sb::test
