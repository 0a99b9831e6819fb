// The service description of a compiled scenario.

#include <algorithm>
#include <array>
#include <map>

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

void slowdown_section(const Tables& t, Lines& out);

// Stations and signals both write approach codes, and a later line overwrites
// an earlier one's: the codes left in the table give the order of the lines.
struct Writer {
    int station_slot;  // 0 for a signal
    long long segment;  // the signal's segment, or the station's marker
    std::vector<std::pair<long long, std::uint8_t>> codes;  // segment, code
};

std::vector<Writer> mark_writers(const Tables& t, int stations) {
    std::vector<Writer> writers;
    for (int i = 0; i < stations; ++i) {
        const int slot = FirstStationSlot + i;
        const ScenarioEntry& e = t.slots[static_cast<std::size_t>(slot)];
        Writer w{slot, nearest_div(e.Num2 - SegmentLength, SegmentLength), {}};
        if (e.Flag < UnmarkedStationKind && !is_terminal_station(e.Flag))
            for (int k = 1; k <= 4; ++k) {
                const long long before = static_cast<long long>(e.Num2) - SegmentLength * (k + 1LL);
                const long long s = nearest_div(before, SegmentLength);
                if (before > SegmentLength && t.has(s)) w.codes.push_back({s, static_cast<std::uint8_t>(80 + k)});
            }
        writers.push_back(w);
    }
    for (long long s = 0; s <= t.last(); ++s) {
        const SegmentRecord& r = t.at(s);
        const bool hidden = r.Kind == StationMark && hides_object(r) && hidden_signal(t, s);
        if (r.Kind != SignalSegment && !hidden) continue;
        Writer w{0, s, {}};
        const long long q = signal_indication(t, s);
        for (long long k = 1; k <= 4 && s - 2 * k >= 0; ++k) w.codes.push_back({s - 2 * k, static_cast<std::uint8_t>(q * 10 + k)});
        writers.push_back(w);
    }
    return writers;
}

// The writers in an order that leaves the codes the table holds: stations in
// slot order, a signal under a marker before its station, otherwise stations
// first and signals in route order.
std::vector<std::size_t> writing_order(const Tables& t, const std::vector<Writer>& w) {
    const std::size_t n = w.size();
    std::vector<std::vector<std::size_t>> after(n);
    std::vector<int> waiting(n, 0);
    const auto edge = [&](std::size_t first, std::size_t then) {
        after[first].push_back(then);
        ++waiting[then];
    };
    std::map<long long, std::vector<std::size_t>> at;
    std::map<int, std::size_t> station_writer;
    for (std::size_t i = 0; i < n; ++i) {
        for (const auto& [s, code] : w[i].codes) at[s].push_back(i);
        if (w[i].station_slot) station_writer[w[i].station_slot] = i;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (w[i].station_slot && station_writer.count(w[i].station_slot + 1)) edge(i, station_writer[w[i].station_slot + 1]);
        if (w[i].station_slot || t.at(w[i].segment).Kind != StationMark) continue;
        if (const auto found = station_writer.find(t.at(w[i].segment).ValueA); found != station_writer.end())
            edge(i, found->second);
    }
    for (const auto& [s, list] : at) {
        const std::uint8_t seen = t.at(s).ApproachMark;
        const auto code_of = [&, s = s](std::size_t i) {
            for (const auto& [c, v] : w[i].codes)
                if (c == s) return v;
            return std::uint8_t{0};
        };
        for (const std::size_t last : list)
            if (code_of(last) == seen)
                for (const std::size_t other : list)
                    if (code_of(other) != seen) edge(other, last);
    }
    std::vector<std::size_t> order;
    std::set<std::size_t> ready;
    for (std::size_t i = 0; i < n; ++i)
        if (waiting[i] == 0) ready.insert(i);
    std::vector<bool> done(n, false);
    while (order.size() < n) {
        // A cycle cannot be honoured: the first writer not yet placed breaks it.
        std::size_t next = 0;
        if (!ready.empty()) next = *ready.begin();
        else while (done[next]) ++next;
        ready.erase(next);
        done[next] = true;
        order.push_back(next);
        for (const std::size_t a : after[next])
            if (--waiting[a] == 0 && !done[a]) ready.insert(a);
    }
    return order;
}

// Stations with the signals that must come before them, then the other signals.
void station_and_signal_sections(const Tables& t, Lines& out, Findings& findings) {
    const int stations = station_count(t);
    const std::vector<Writer> writers = mark_writers(t, stations);
    const std::vector<std::size_t> order = writing_order(t, writers);
    std::size_t last_station = 0;
    for (std::size_t k = 0; k < order.size(); ++k)
        if (writers[order[k]].station_slot) last_station = k + 1;
    out.add("[stazioni]");
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k == last_station) {
            slowdown_section(t, out);
            out.add("[segnali]");
        }
        const Writer& w = writers[order[k]];
        out.add(w.station_slot ? station_line(t.slots[static_cast<std::size_t>(w.station_slot)], w.station_slot, findings)
                               : signal_line(t, w.segment));
    }
    if (last_station == order.size()) {
        slowdown_section(t, out);
        out.add("[segnali]");
    }
}

bool warned(const Tables& t, long long S) {
    const SegmentRecord& r = t.at(S);
    return t.kind(S - 24) == SlowdownWarning && t.at(S - 24).ValueA == r.ValueA && t.at(S - 24).ValueB == r.ValueB;
}

// The four approach markers of the slowdown starting in S, from segment a back.
bool markers_at(const Tables& t, long long S, long long a) {
    for (long long i = 0; i <= 3; ++i)
        if (t.kind(a - i) != SlowdownApproach || t.at(a - i).ValueA != i + 1 ||
            t.at(a - i).ValueB != (t.at(S).ValueB != 0 ? i + 1 : 0))
            return false;
    return true;
}

// Position and length of the slowdown starting in S and ending in E, with its markers from a (-1: none).
std::array<long long, 2> slowdown_place(const Tables& t, long long S, long long E, long long a) {
    const bool board = warned(t, S);
    long long p = (S - 1) * SegmentLength;
    for (long long c = p - 25; c <= p + 25; ++c) {
        if (segment_of(c) != S || (c > 1500) != board) continue;
        if (a >= 0 && nearest_div(c - 1200, SegmentLength) != a) continue;
        p = c;
        if (c == (S - 1) * SegmentLength) break;
    }
    long long l = (E - 1) * SegmentLength - p;
    for (long long c = l - 25; c <= l + 25 && segment_of(p + l) != E; ++c)
        if (segment_of(p + c) == E) l = c;
    return {p, l};
}

// Where each start's markers begin: 25 segments back, or 26 when its position
// was halfway between two segments (it rounds to the even one), unless a start
// one segment back owns those.
std::map<long long, long long> marker_starts(const Tables& t) {
    std::map<long long, long long> first;
    std::set<long long> claimed;
    for (long long s = 0; s <= t.last(); ++s)
        if (t.kind(s) == SlowdownStart && warned(t, s) && markers_at(t, s, s - 25)) {
            first[s] = s - 25;
            claimed.insert(s - 25);
        }
    for (long long s = 0; s <= t.last(); ++s)
        if (t.kind(s) == SlowdownStart && !first.count(s) && warned(t, s) && !claimed.count(s - 26) &&
            markers_at(t, s, s - 26))
            first[s] = s - 26;
    return first;
}

void slowdown_section(const Tables& t, Lines& out) {
    out.add("[rallentamenti]");
    const auto markers = marker_starts(t);
    // Unpaired ends by their values, each set in route order.
    std::map<std::array<std::int16_t, 3>, std::set<long long>> ends;
    for (long long s = 0; s <= t.last(); ++s)
        if (t.at(s).Kind == SlowdownEnd) ends[{t.at(s).ValueA, t.at(s).ValueB, t.at(s).ValueC}].insert(s);
    for (long long s = 0; s <= t.last(); ++s) {
        const SegmentRecord& r = t.at(s);
        if (r.Kind != SlowdownStart) continue;
        // The end is the first unpaired one from the segment before the start on (a short slowdown's
        // end may round to it) with the same values; none: both fell into one segment.
        long long e = s;
        auto& same = ends[{r.ValueA, r.ValueB, r.ValueC}];
        if (const auto it = same.lower_bound(s - 1); it != same.end()) {
            e = *it;
            same.erase(it);
        }
        const auto found = markers.find(s);
        const long long a = found == markers.end() ? -1 : found->second;
        const auto [p, l] = slowdown_place(t, s, e, a);
        out.add(columns("rallentamento", {p, r.ValueA, l, r.ValueC, a >= 0 ? 1 : 0, r.ValueB}, {8, 6, 5, 2, 3, 3}));
    }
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
    station_and_signal_sections(t, out, findings);
    mark_section(t, marks, out);
    out.add("[codici]");
    out.add("[fine]");
    return out.text();
}

}  // namespace sb::tool::decompiling
