// The service description of a compiled scenario.

#include <algorithm>
#include <array>

#include "compile/placement.hpp"
#include "tool/decompile_parts.hpp"

namespace sb::tool::decompiling {
namespace {

std::string columns(std::string keyword, const std::vector<long long>& values, const std::vector<int>& widths) {
    for (std::size_t i = 0; i < values.size(); ++i) keyword += col(values[i], widths[i]);
    return keyword;
}

void general_section(const Tables& t, Lines& out) {
    const auto& s = t.slots;
    out.add("[generale]");
    out.add("numero vetture" + general_value(s[TrainSlot].Num3));
    out.add("percentuale massa frenata" + general_value(s[TrainSlot].Num1));
    out.add("sabbia" + general_value(s[ServiceSlot].Word1));
    out.add("orologio" + general_value(s[ServiceSlot].Word3) + general_value(s[ServiceSlot].Word4) +
            general_value(s[ServiceSlot].Word5));
}

void profile_section(const Tables& t, Lines& out, const char* header, const char* keyword, bool speed) {
    std::vector<std::uint8_t> codes;
    for (const SegmentRecord& r : t.seg) codes.push_back(speed ? r.SpeedStep : r.AdhesionCode);
    out.add(header);
    for (const ProfileLine& l : profile_lines(codes))
        out.add(columns(keyword, {l.position, speed ? l.value * 5 : l.value}, {8, 6}));
}

std::string signal_line(const Tables& t, long long s) {
    std::vector<long long> values{(s - 1) * SegmentLength};
    for (long long v : signal_fields(t, s)) values.push_back(v);
    return columns("segnale", values, {8, 4, 2, 2, 3, 2, 5, 3, 1, 1, 2});
}

// The number of station slots: from slot 1 up to the first empty one or the first signboard's.
int station_count(const Tables& t) {
    std::vector<bool> signboard(ScenarioSlots, false);
    for (const SegmentRecord& r : t.seg)
        if (r.Kind == SignboardSegment && r.ValueA > 0 && r.ValueA < ScenarioSlots) signboard[static_cast<std::size_t>(r.ValueA)] = true;
    int n = 0;
    while (FirstStationSlot + n < FirstSignboardSlot && !signboard[static_cast<std::size_t>(FirstStationSlot + n)] &&
           holds_anything(t.slots[static_cast<std::size_t>(FirstStationSlot + n)]))
        ++n;
    return n;
}

std::string station_line(const ScenarioEntry& e, int slot, Findings& findings) {
    const long long pos = e.Num3, start = e.Num1, end = e.Num2;
    long long length = 0, byte3 = e.Byte3;
    if (is_terminal_station(e.Flag) || is_symmetric_station(e.Flag)) {
        length = pos - start;
    } else {
        length = 2 * (pos - start);
        // The first station forgets its Byte3 once its zone is laid out; the zone still shows it.
        if (slot == FirstStationSlot) byte3 = end - (pos + length / 2) == SegmentLength ? 1 : 0;
    }
    long long h = 0, m = 0, sec = e.Num4;
    if (e.Num4 >= 0) {
        h = e.Num4 / 3600;
        m = e.Num4 % 3600 / 60;
        sec = e.Num4 % 60;
    }
    const auto name = text_field(e.text);
    if (!name) findings.add(slot_name(slot), "il nome della stazione comincia o finisce con spazi o contiene virgole o a "
                                             "capo, e insieme le virgolette: nessun campo di testo lo contiene");
    return columns("stazione", {pos, e.Flag, length, e.Tag, e.Byte4, byte3, e.Word1, e.Word2, e.Byte1, e.Word3, e.Word4,
                                e.Word5, e.Byte2, h, m, sec},
                   {8, 3, 5, 3, 2, 2, 3, 1, 1, 3, 1, 1, 5, 4, 2, 2}) +
           ", " + name.value_or("");
}

void station_section(const Tables& t, Lines& out, Findings& findings) {
    out.add("[stazioni]");
    const int count = station_count(t);
    for (int i = 0; i < count; ++i) {
        const int slot = FirstStationSlot + i;
        // A signal the station's marker was put over comes first, as it was read first.
        for (long long s = 0; s <= t.last(); ++s)
            if (t.at(s).Kind == StationMark && t.at(s).ValueA == slot && hides_object(t.at(s)) && hidden_signal(t, s))
                out.add(signal_line(t, s));
        out.add(station_line(t.slots[static_cast<std::size_t>(slot)], slot, findings));
    }
}

bool same_values(const SegmentRecord& a, const SegmentRecord& b) {
    return a.ValueA == b.ValueA && a.ValueB == b.ValueB && a.ValueC == b.ValueC;
}

// Position, length and approach flag of the slowdown starting in segment S and ending in E.
std::array<long long, 3> slowdown_place(const Tables& t, long long S, long long E) {
    const SegmentRecord& r = t.at(S);
    const bool warned = t.kind(S - 24) == SlowdownWarning && t.at(S - 24).ValueA == r.ValueA;
    const auto markers_at = [&](long long a) {
        for (long long i = 0; i <= 3; ++i)
            if (t.kind(a - i) != SlowdownApproach || t.at(a - i).ValueA != i + 1) return false;
        return true;
    };
    // A position halfway between two segments rounds to the even one: the markers then stand one further back.
    long long a = -1;
    if (warned && markers_at(S - 25)) a = S - 25;
    else if (warned && markers_at(S - 26)) a = S - 26;
    long long p = (S - 1) * SegmentLength;
    for (long long c = p - 25; c <= p + 25; ++c) {
        if (segment_of(c) != S || (c > 1500) != warned) continue;
        if (a >= 0 && nearest_div(c - 1200, SegmentLength) != a) continue;
        p = c;
        if (c == (S - 1) * SegmentLength) break;
    }
    long long l = (E - 1) * SegmentLength - p;
    for (long long c = l - 25; c <= l + 25 && segment_of(p + l) != E; ++c)
        if (segment_of(p + c) == E) l = c;
    return {p, l, a >= 0 ? 1 : 0};
}

void slowdown_section(const Tables& t, Lines& out) {
    out.add("[rallentamenti]");
    std::vector<bool> paired(t.seg.size(), false);
    for (long long s = 0; s <= t.last(); ++s) {
        const SegmentRecord& r = t.at(s);
        if (r.Kind != SlowdownStart) continue;
        // The end is the first unpaired one after the start with the same values; none: both in one segment.
        long long e = s;
        for (long long c = s + 1; c <= t.last(); ++c)
            if (t.at(c).Kind == SlowdownEnd && !paired[static_cast<std::size_t>(c)] && same_values(t.at(c), r)) {
                e = c;
                paired[static_cast<std::size_t>(c)] = true;
                break;
            }
        const auto [p, l, f_ta] = slowdown_place(t, s, e);
        out.add(columns("rallentamento", {p, r.ValueA, l, r.ValueC, f_ta, r.ValueB}, {8, 6, 5, 2, 3, 3}));
    }
}

void signal_section(const Tables& t, Lines& out) {
    out.add("[segnali]");
    for (long long s = 0; s <= t.last(); ++s)
        if (t.at(s).Kind == SignalSegment) out.add(signal_line(t, s));
}

void mark_section(const Tables& t, const std::set<long long>& marks, Lines& out) {
    if (marks.empty()) return;
    out.add("[abbattimenti]");
    for (const long long s : marks) {
        const SegmentRecord& r = t.at(s);
        // A value of 0 or less marks without a value; the low 16 bits of a larger one are kept.
        const long long value = r.Kind == PlainReductionPoint ? 0 : r.ValueA > 0 ? r.ValueA : r.ValueA + 65536LL;
        out.add(columns("abbattimento", {s * SegmentLength, value}, {8, 6}));
    }
}

}  // namespace

std::string service_text(const Tables& t, const CompiledScenario& in, const std::set<long long>& marks,
                         Findings& findings) {
    Lines out;
    out.add(source_comment(in, false));
    general_section(t, out);
    profile_section(t, out, "[aderenze]", "aderenza", false);
    profile_section(t, out, "[vel_limite]", "velocita", true);
    station_section(t, out, findings);
    slowdown_section(t, out);
    signal_section(t, out);
    mark_section(t, marks, out);
    out.add("[codici]");
    out.add("[fine]");
    return out.text();
}

}  // namespace sb::tool::decompiling
