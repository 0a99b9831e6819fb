#pragma once
// The decompiler on arbitrary binary files, and what must hold whatever they
// are: no crash, and descriptions handed out only when they compile, as
// `compile` compiles them, to exactly those files. Shared by the fuzzer and
// the regression tests.
//
// An input is one flag byte (1: a track plan follows), the lengths of the
// segment and scenario files as three bytes each (little-endian, cut to what
// is there), then the segment file, the scenario file and, after them, the plan.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/file_names.hpp"
#include "tool/compile_session.hpp"
#include "tool/decompile.hpp"
#include "tool/memory_files.hpp"

namespace sb::fuzz {

inline constexpr const char* kDecompileName = "Linea_prova";
inline constexpr const char* kDecompileTrain = "4711";

inline std::string frame_scenario(const std::string& dat, const std::string& sim, const std::optional<std::string>& plan) {
    std::string out(1, plan ? '\1' : '\0');
    for (const std::size_t n : {dat.size(), sim.size()})
        for (int k = 0; k < 3; ++k) out += static_cast<char>((n >> (8 * k)) & 0xFF);
    return out + dat + sim + plan.value_or("");
}

inline tool::CompiledScenario unframe_scenario(std::string_view input) {
    tool::CompiledScenario in;
    in.name = kDecompileName;
    in.train = kDecompileTrain;
    in.dat_name = "Linea_prova_4711.dat";
    in.sim_name = "Linea_prova_4711.sim";
    in.plan_name = "Linea_prova_linea.dat";
    if (input.size() < 7) return in;
    const auto length = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(input[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(input[at + 1])) << 8 |
               static_cast<std::size_t>(static_cast<unsigned char>(input[at + 2])) << 16;
    };
    const bool plan = (input[0] & 1) != 0;
    const std::size_t dat = length(1), sim = length(4);
    std::string_view rest = input.substr(7);
    in.dat = std::string(rest.substr(0, dat));
    rest.remove_prefix(std::min(dat, rest.size()));
    in.sim = std::string(rest.substr(0, sim));
    rest.remove_prefix(std::min(sim, rest.size()));
    if (plan) in.plan = std::string(rest);
    return in;
}

// Decompiles `input`; returns the property it broke, or "".
inline std::string decompile_and_check(std::string_view input) {
    const tool::CompiledScenario in = unframe_scenario(input);
    const tool::Decompilation d = tool::decompile(in);
    if (!d.identical()) return d.problems.empty() ? "rifiutato senza un motivo" : "";
    RunState st;
    st.ScenarioName = in.name;
    st.TrainNumber = in.train;
    st.OutputDir = "fuzz-output";
    tool::MemoryFiles files;
    st.files = &files;
    tool::compile_descriptions(st, {"linea", d.route}, {"servizio", d.service}, in.plan.has_value(),
                               tool::Encoding::Auto);
    const std::string* dat = files.written(output_path(st, OutputFile::SegmentFile));
    const std::string* sim = files.written(output_path(st, OutputFile::ScenarioFile));
    const std::string* plan = files.written(output_path(st, OutputFile::TrackPlanFile));
    if (!dat || !sim || *dat != in.dat || *sim != in.sim) return "descrizioni date per buone che compilano in altri byte";
    if (in.plan.has_value() != (plan != nullptr) || (plan && *plan != *in.plan))
        return "descrizioni date per buone la cui planimetria è diversa";
    return "";
}

}  // namespace sb::fuzz
