// The decoders behind "scenario_tool inspect" on arbitrary bytes: each of the
// three file kinds is tried on every input. A decoder may refuse the bytes
// with a reason; whatever it accepts must encode back to exactly those bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "compile/binary_files.hpp"
#include "tool/scenario_files.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

// The plan file as the builder lays it out: every x element, then every y element.
std::string encode_plan(const sb::tool::DecodedPlan& plan) {
    std::string out;
    for (const auto* half : {&plan.x, &plan.y}) {
        const auto& states = half == &plan.x ? plan.x_state : plan.y_state;
        for (std::size_t m = 0; m < plan.metres(); ++m) {
            put16(out, static_cast<std::uint16_t>(states[m]));
            if (states[m] == sb::tool::PlanState::Int16) {
                put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>((*half)[m])));
            } else if (states[m] == sb::tool::PlanState::Double) {
                std::uint64_t bits = 0;
                std::memcpy(&bits, &(*half)[m], sizeof bits);
                for (int k = 0; k < 8; ++k) out += static_cast<char>((bits >> (8 * k)) & 0xFF);
            }
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const auto segments = sb::tool::decode_segments(bytes);
    if (segments.ok()) {
        sb::SegmentTable table;
        table.records = segments.table;
        table.exists = true;
        check(sb::segment_bytes(table) == bytes);
    } else {
        check(!segments.error.empty());
    }

    const auto scenario = sb::tool::decode_scenario(bytes);
    if (scenario.ok()) check(sb::scenario_bytes(scenario.table) == bytes);

    const auto plan = sb::tool::decode_plan(bytes);
    if (plan.ok()) {
        check(encode_plan(plan.table) == bytes);
        const auto summary = sb::tool::summarize_plan(plan.table);
        check(summary.metres == plan.table.metres());
        check(summary.x.empty + summary.x.int16 + summary.x.doubles == summary.metres);
        check(summary.points <= summary.metres);
    }
    return 0;
}
