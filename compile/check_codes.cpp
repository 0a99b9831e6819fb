#include "compile/check_codes.hpp"

#include <string_view>

#include "platform/encoding.hpp"
#include "compile/errore.hpp"

namespace sb {

namespace {

constexpr std::string_view Filler = "aabbccddeeffgghhiillmmnnoo";
constexpr std::size_t CheckLength = 25;

// Each byte counts with its Windows-1252 code, 0 to 255, whether or not the
// code page defines a character for it.
unsigned code_of(char c) { return static_cast<unsigned char>(c); }

}  // namespace

Text CheckText(const RunState& st) {
    Text text = lower_cp1252(st.Scenario[ServiceSlot].text + st.Scenario[SceneSlot].text);
    text += Filler;
    text.resize(CheckLength);
    return text;
}

std::int32_t codice_gara_st(const RunState& st) {
    const Text text = CheckText(st);
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < text.size(); ++i) sum += static_cast<std::int32_t>((i + 1) * code_of(text[i]));
    return sum;
}

std::int16_t codice_gara_og(const RunState& st) {
    std::int32_t sum = 0;
    for (const char c : CheckText(st)) sum += static_cast<std::int32_t>(code_of(c));
    return static_cast<std::int16_t>(sum);  // at most 25 * 255
}

void stamp_tables(RunState& st) {
    ScenarioEntry& scene = st.Scenario[SceneSlot];
    // A table too short to have record 1 has no reserved fields to check or fill.
    SegmentRecord* first = st.Segments.contains(1) ? &st.Segments[1] : nullptr;

    if (scene.Word1 != 0 || (first && first->ValueA != 0)) errore(ErroreNumber::Stamp);
    scene.Word1 = SimStamp;
    if (first) first->ValueA = DatStamp;

    if (scene.Num4 != 0 || (first && first->ValueB != 0)) errore(ErroreNumber::CheckCode);
    scene.Num4 = codice_gara_st(st);
    if (first) first->ValueB = codice_gara_og(st);
}

}  // namespace sb
