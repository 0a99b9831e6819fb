#pragma once
// The decoders behind "scenario_tool inspect" and "plot" on arbitrary bytes,
// and what must hold whatever the bytes. Shared by the fuzzer and the
// regression tests. Each of the three file kinds is tried on every input: a
// decoder may refuse the bytes with a reason, but whatever it accepts must
// encode back to exactly those bytes, and be drawn.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "model/binary_encode.hpp"
#include "tool/inspect_words.hpp"
#include "tool/plot_svg.hpp"
#include "model/binary_decode.hpp"

namespace sb::fuzz {

inline void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

// The plan file as the builder lays it out: every x element, then every y element.
inline std::string encode_plan(const DecodedPlan& plan) {
    std::string out;
    for (const auto* half : {&plan.x, &plan.y}) {
        const auto& states = half == &plan.x ? plan.x_state : plan.y_state;
        for (std::size_t m = 0; m < plan.metres(); ++m) {
            put16(out, static_cast<std::uint16_t>(states[m]));
            if (states[m] == PlanState::Int16) {
                put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>((*half)[m])));
            } else if (states[m] == PlanState::Double) {
                std::uint64_t bits = 0;
                std::memcpy(&bits, &(*half)[m], sizeof bits);
                for (int k = 0; k < 8; ++k) out += static_cast<char>((bits >> (8 * k)) & 0xFF);
            }
        }
    }
    return out;
}

// Decodes `bytes` as each kind of file; returns the property it broke, or "".
inline std::string decode_and_check(std::string_view bytes) {
    const auto segments = decode_segments(bytes);
    if (segments.ok()) {
        SegmentTable table;
        table.records = segments.table;
        table.exists = true;
        if (segment_bytes(table) != bytes) return "segmenti: la ricodifica non dà gli stessi byte";
    }

    const auto scenario = decode_scenario(bytes);
    if (scenario.ok() && scenario_bytes(scenario.table) != bytes) return "scenario: la ricodifica non dà gli stessi byte";

    const auto plan = decode_plan(bytes);
    if (plan.ok()) {
        if (encode_plan(plan.table) != bytes) return "planimetria: la ricodifica non dà gli stessi byte";
        const auto summary = summarize_plan(plan.table);
        if (summary.metres != plan.table.metres() ||
            summary.x.empty + summary.x.int16 + summary.x.doubles != summary.metres ||
            summary.y.empty + summary.y.int16 + summary.y.doubles != summary.metres || summary.points > summary.metres)
            return "planimetria: riepilogo incoerente";
    }

    // Inspect's words for every record, with the names a scenario table lends.
    const ScenarioTable* names = scenario.ok() ? &scenario.table : nullptr;
    for (std::size_t s = 0; segments.ok() && s < segments.table.size(); ++s) {
        const auto object = tool::segment_object(segments.table, s, names);
        if (segments.table[s].Kind != NoObject && object.name.empty()) return "segmenti: oggetto senza nome";
        (void)tool::segment_properties(segments.table, s);
    }
    for (std::size_t s = 0; names && s < names->size(); ++s)
        if (tool::slot_object(s, (*names)[s]).name.empty()) return "scenario: slot senza ruolo";

    // Each file reaches the drawing on its own, beside whatever the others hold.
    if (!segments.ok() && !scenario.ok() && !plan.ok()) return "";
    tool::PlotInput input;
    input.segments = segments.ok() ? segments.table : std::vector<SegmentRecord>(1);
    if (scenario.ok()) input.scenario = scenario.table;
    if (plan.ok()) input.plan = plan.table;
    const std::string svg = tool::plot_svg(input);
    if (svg.rfind("<", 0) != 0 || svg.find("</svg>") == std::string::npos) return "disegno senza documento SVG";
    return "";
}

}  // namespace sb::fuzz
