// The route description of a compiled scenario.

#include <algorithm>
#include <array>
#include <map>

#include "compile/placement.hpp"
#include "model/run_state.hpp"
#include "tool/decompile_parts.hpp"

namespace sb::tool::decompiling {
namespace {

// One kilometre reference as it was written: its start, its kilometre value with the 100 that a
// flag of 1 adds taken back off, and the flag.
struct Reference {
    std::int32_t start, km, flag;
};

// The three references as written ("tre", "due", "uno") that the reader's
// reordering turns into slots 81 to 83; nullopt when no order does.
std::optional<std::array<Reference, 3>> written_references(const Tables& t) {
    std::array<Reference, 3> stored{};
    for (int i = 0; i < 3; ++i) {
        const ScenarioEntry& e = t.slots[static_cast<std::size_t>(KmReferenceTre + i)];
        // A flag of 1 raised the value by 100.
        stored[static_cast<std::size_t>(i)] = {e.Num1, e.Num3 == 1 ? static_cast<std::int32_t>(e.Num2 - 100LL) : e.Num2, e.Num3};
    }
    // Tries every order of the three stored references. Each order is written into a scratch state
    // the way three read lines would leave it, and progressive_ordina reorders it. The first order
    // whose result equals the table's slots field for field is returned.
    std::array<int, 3> order{0, 1, 2};
    do {
        RunState scratch;
        std::array<Reference, 3> written{};
        for (int i = 0; i < 3; ++i) {
            written[static_cast<std::size_t>(i)] = stored[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
            ScenarioEntry& e = scratch.Scenario[static_cast<std::size_t>(KmReferenceTre + i)];
            e.Num1 = written[static_cast<std::size_t>(i)].start;
            e.Num2 = written[static_cast<std::size_t>(i)].km;
            e.Num3 = written[static_cast<std::size_t>(i)].flag;
        }
        // In a do-while, `continue` jumps to the loop condition, so an order that
        // progressive_ordina refuses still moves on to the next permutation.
        if (!progressive_ordina(scratch)) continue;
        bool same = true;
        for (int i = KmReferenceTre; i <= KmReferenceUno; ++i) {
            const ScenarioEntry &a = scratch.Scenario[static_cast<std::size_t>(i)], &b = t.slots[static_cast<std::size_t>(i)];
            same = same && a.Num1 == b.Num1 && a.Num2 == b.Num2 && a.Num3 == b.Num3;
        }
        if (same) return written;
    } while (std::next_permutation(order.begin(), order.end()));
    return std::nullopt;
}

void general_section(const Tables& t, Lines& out, Findings& findings) {
    const auto& s = t.slots;
    out.add("[generale]");
    out.add("lunghezza percorso" + general_value(s[TrainSlot].Num2));
    const auto refs = written_references(t);
    if (!refs)
        findings.add("slot 81-83", "progressive chilometriche in un ordine che la lettura di tre righe non lascia mai");
    const char* names[3] = {"tre", "due", "uno"};
    // refs holds the references in "tre", "due", "uno" order, so counting down writes "uno" first.
    // When no order matched, zeros are written and the finding above records it.
    for (int i = 2; i >= 0; --i) {
        const Reference r = refs ? (*refs)[static_cast<std::size_t>(i)] : Reference{0, 0, 0};
        out.add(std::string("progressiva chilometrica ") + names[i] + general_value(r.start) + general_value(r.km) +
                general_value(r.flag));
    }
    // The background lines take SceneSlot's Num1, Num3 and Num2, in that order.
    out.add("sfondo uno" + general_value(s[SceneSlot].Num1));
    out.add("sfondo due" + general_value(s[SceneSlot].Num3));
    out.add("sfondo tre" + general_value(s[SceneSlot].Num2));
    const ScenarioEntry& rep = s[ServiceSlot];
    // The end 0 stores no codes whatever the keyword says; otherwise the keyword gives 4 or 9.
    const bool nine = rep.Num3 == 9;
    // Accepted cases are end 0 with Num3 0, or a nonzero end with Num3 4 or 9. Any other Num3 is
    // reported but still written as "4 codici", as is the 0 case.
    if (!(rep.Num2 == 0 ? rep.Num3 == 0 : rep.Num3 == 4 || nine))
        findings.add(slot_name(ServiceSlot), "Num3 " + std::to_string(rep.Num3) +
                                                 ": la ripetizione dei segnali ha 4 o 9 codici, 0 solo con la fine a 0");
    out.add(std::string("ripetizione segnali ") + (nine ? "9" : "4") + " codici" + general_value(rep.Num1) +
            general_value(rep.Num2));
}

void curve_section(const Tables& t, Lines& out, Findings& findings) {
    if (!t.plan) return;
    out.add("[curve]");
    // The plan's runs are measured against the route length, the same TrainSlot Num2 the general
    // section writes.
    for (const Curve& c : curves_from_plan(*t.plan, t.slots[TrainSlot].Num2, findings))
        out.add(std::string("curva") + (c.left ? 's' : 'd') + c.digit + col(c.start, 7) + col(c.length, 6));
}

void gradient_section(const Tables& t, Lines& out) {
    std::vector<std::uint8_t> codes;
    for (const SegmentRecord& r : t.seg) codes.push_back(r.GradientCode);
    out.add("[pendenze]");
    // Gradient codes are stored 100 above the written value: code 103 is written as 3, and code 95
    // as -5.
    for (const ProfileLine& l : profile_lines(codes)) out.add("pendenza" + col(l.position, 7) + col(l.value - 100, 5));
}

// A run of segments of one ZoneKind. `marked` is set when markers stand every fourth segment from
// `first`.
struct Zone {
    long long first, last;
    bool marked;
    std::uint8_t kind;
};

// Splits the segments of one zone kind into zones where the spacing of the
// markers (every fourth segment from a zone's start) breaks.
void split_run(const Tables& t, long long a, long long b, std::vector<Zone>& zones) {
    const std::uint8_t v = t.at(a).ZoneKind;
    long long pos = a;
    while (pos <= b) {
        long long r = pos;
        while (r <= b && t.kind(r) != ZoneMarker) ++r;
        if (r > b) {
            zones.push_back({pos, b, false, v});
            return;
        }
        // The earliest start whose markers before r all stand on occupied segments.
        long long start = std::max(pos, r - 3);
        for (long long st = r - 3; st >= pos; st -= 4) {
            bool occupied = true;
            for (long long m = st + 3; m < r; m += 4) occupied = occupied && t.kind(m) != NoObject;
            if (!occupied) break;
            start = st;
        }
        // The segments before the marked start become an unmarked zone of their own.
        if (start > pos) zones.push_back({pos, start - 1, false, v});
        long long end = start;
        // The marked zone ends before the first segment that breaks the pattern: an empty segment
        // where a marker belongs, or a marker anywhere else. From start 13, segments 16, 20 and 24
        // must be occupied.
        for (long long s = start; s <= b; ++s) {
            const bool expected = (s - start + 1) % 4 == 0;
            if ((expected && t.kind(s) == NoObject) || (!expected && t.kind(s) == ZoneMarker)) break;
            end = s;
        }
        zones.push_back({start, end, true, v});
        pos = end + 1;
    }
}

void zone_section(const Tables& t, Lines& out, Findings& findings) {
    std::vector<Zone> zones;
    // Groups consecutive segments of equal ZoneKind; kind 0 writes no zone.
    for (long long s = 0; s <= t.last();) {
        const std::uint8_t v = t.at(s).ZoneKind;
        long long e = s;
        while (e < t.last() && t.at(e + 1).ZoneKind == v) ++e;
        if (v != 0) split_run(t, s, e, zones);
        s = e + 1;
    }
    if (zones.size() > static_cast<std::size_t>(MaxZones))
        findings.add("zone di montagna", std::to_string(zones.size()) + " zone: una descrizione ne contiene al più " +
                                             std::to_string(MaxZones));
    std::vector<std::array<long long, 3>> lines;
    for (const Zone& z : zones)
        lines.push_back({z.first * SegmentLength, (z.last + 1) * SegmentLength,
                         z.marked || z.kind > 10 ? z.kind + 10LL : z.kind});
    // A zone 150 m or less after the one before takes type 3: narrow the gap where the
    // rounding to segments allows it.
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (zones[i].kind != 3 && lines[i][0] - lines[i - 1][1] <= 150) {
            // The zone's start moves 24 m later and the previous zone's end 24 m earlier, so a 100
            // m gap becomes 148 m.
            lines[i][0] += 24;
            lines[i - 1][1] -= 24;
        }
    out.add("[montagne]");
    for (const auto& l : lines) out.add("montagna" + col(l[0], 8) + col(l[1], 7) + col(l[2], 4));
}

// The speed boards, with those a station marker covers, by segment.
std::map<long long, SegmentRecord> speed_boards(const Tables& t) {
    std::map<long long, SegmentRecord> boards;
    for (long long s = 0; s <= t.last(); ++s) {
        const SegmentRecord& r = t.at(s);
        if (r.Kind == SpeedBoard) boards[s] = r;
        // A board under a station marker is listed at the marker's segment, unless its codes point
        // to a hidden signal.
        if (hides_object(r) && !hidden_signal(t, s)) {
            SegmentRecord lost = r;
            lost.ValueA = 0;  // the marker's slot number took its place
            boards[s] = lost;
        }
    }
    return boards;
}

void speed_board_section(const Tables& t, Lines& out) {
    out.add("[cartelli]");
    const auto speeds = [](long long value, std::string& left, std::string& right) {
        // Each value packs two speeds as 20 × vs + vd / 5. For example, 67 gives vs 3 and vd 35.
        // floor_div keeps vd between 0 and 95 for negative values: -3 gives vs -1 and vd 85.
        const long long vs = floor_div(value, 20), vd = (value - 20 * vs) * 5;
        left = col(vs, 4);
        // A zero right speed leaves its column empty.
        right = vd == 0 ? ",  " : col(vd, 4);
    };
    for (const auto& [s, r] : speed_boards(t)) {
        std::string l[3], rgt[3];
        speeds(r.ValueA, l[0], rgt[0]);
        speeds(r.ValueB, l[1], rgt[1]);
        speeds(r.ValueC, l[2], rgt[2]);
        // ValueD splits by 10 in the same way: 47 gives 4 for the left column and 7 for the right.
        const long long sx = floor_div(r.ValueD, 10);
        out.add("indicatori_vmax" + col((s - 1) * SegmentLength, 7) + l[0] + l[1] + l[2] + col(sx, 3) + rgt[0] + rgt[1] +
                rgt[2] + col(r.ValueD - 10 * sx, 3));
    }
}

void signboard_section(const Tables& t, Lines& out, Findings& findings) {
    std::map<int, long long> segment_of_slot;
    std::vector<long long> covered;  // station markers free to stand over a signboard
    const auto boards = speed_boards(t);
    // Scanning from the end, a slot named by several segments keeps the lowest one. `covered` ends
    // with the lowest marker, so free markers are handed out in route order.
    for (long long s = t.last(); s >= 0; --s) {
        const SegmentRecord& r = t.at(s);
        if (r.Kind == SignboardSegment) segment_of_slot[r.ValueA] = s;
        if (r.Kind == StationMark && !hides_object(r)) covered.push_back(s);
    }
    // Slots from 80 down to the lowest one a segment names, or further while texts go on.
    int lowest = FirstSignboardSlot + 1;
    for (const auto& [slot, s] : segment_of_slot)
        if (slot > FirstStationSlot && slot <= FirstSignboardSlot) lowest = std::min(lowest, slot);
    while (lowest - 1 > FirstStationSlot && !t.slots[static_cast<std::size_t>(lowest - 1)].text.empty()) --lowest;
    out.add("[indicazioni]");
    // Slots are written from FirstSignboardSlot down to `lowest`; when lowest stays at
    // FirstSignboardSlot + 1, the section has no lines.
    for (int slot = FirstSignboardSlot; slot >= lowest; --slot) {
        long long s = 0;
        if (const auto found = segment_of_slot.find(slot); found != segment_of_slot.end()) {
            s = found->second;
        } else if (!covered.empty()) {
            s = covered.back();  // a station marker took its segment later
            covered.pop_back();
        } else {
            findings.add(slot_name(slot), "testo di un cartello indicatore che nessun segmento mostra");
        }
        const auto text = text_field(t.slots[static_cast<std::size_t>(slot)].text);
        if (!text) findings.add(slot_name(slot), "il testo comincia o finisce con spazi o contiene virgole o a capo, "
                                                 "e insieme le virgolette: nessun campo di testo lo contiene");
        // A text that no field syntax holds is written as an empty field, after its finding.
        out.add("cartello_indicatore" + col((s - 1) * SegmentLength, 7) + ",   " + text.value_or(""));
    }
}

}  // namespace

// Sections are written in a fixed order. Only the general, curve, zone and signboard sections
// report findings.
std::string route_text(const Tables& t, const CompiledScenario& in, Findings& findings) {
    Lines out;
    out.add(source_comment(in, true));
    if (!t.plan)
        out.add("- senza curve: la cartella non ha la planimetria (_linea.dat); compilare con --no-plan");
    general_section(t, out, findings);
    curve_section(t, out, findings);
    gradient_section(t, out);
    zone_section(t, out, findings);
    speed_board_section(t, out);
    signboard_section(t, out, findings);
    out.add("[fine]");
    return out.text();
}

}  // namespace sb::tool::decompiling
