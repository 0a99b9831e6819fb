/*
 * Writes what the reader has parsed into the run's segment table and scenario slots: signboards,
 * reduction marks and stations, plus fills of the gradient, speed and adhesion profiles. The
 * placement functions check before writing and return 0 or a nonzero code for the reader to
 * report; place_station instead returns no value when a zone bound leaves 32 bits. Each fill
 * advances a Profile's cursor segment by segment toward n, writing the profile's previous value.
 * The reader calls a fill before it sets previous to the new line's value, so each stretch carries
 * the value in force before that line.
 */
#include "compile/placement.hpp"

namespace sb {

// Returns 6 when the segment is taken and 10 when the signboard slot is not at least two above the
// next station slot; with station_slot 5, slot 6 gives 10 and slot 7 is placed.
std::int32_t place_signboard(RunState& st, std::int32_t p, int slot, int station_slot, const Text& text) {
    const long long s = segment_of(p);
    if (!st.Segments.is_free(s)) return 6;
    // Stations and signboards share the slots between 1 and 80: at most 78 together.
    if (slot <= station_slot + 1) return 10;
    // Both checks come before any write, so a refused signboard leaves the segment and the
    // scenario slot as they were.
    st.Segments[s].Kind = SignboardSegment;
    st.Segments[s].ValueA = static_cast<std::int16_t>(slot);
    st.Scenario[static_cast<std::size_t>(slot)].text = text;
    return 0;
}

// A positive value gives a ReductionPoint carrying the value; zero or less gives a
// PlainReductionPoint, and ValueA is left as it was.
std::int32_t place_reduction_mark(RunState& st, std::int32_t p, std::int32_t value) {
    const long long s = nearest_div(p, SegmentLength);
    if (!st.Segments.is_free(s)) return 7;
    SegmentRecord& seg = st.Segments[s];
    seg.Kind = value > 0 ? ReductionPoint : PlainReductionPoint;
    // Passing through uint16 keeps the low 16 bits, so 40000 is stored as -25536.
    if (value > 0) seg.ValueA = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    return 0;
}

namespace {

struct Zone {
    long long start, end;
};

// Terminal and symmetric stations clear Byte3 and reach len before pos. Other stations are centred
// on pos with half the length on each side, plus one segment when Byte3 is set: pos 1000 and len
// 300 give 850 to 1150.
Zone station_zone(ScenarioEntry& r, long long pos, long long len) {
    if (is_terminal_station(r.Flag)) {
        r.Byte3 = 0;
        return {pos - len, pos + TerminalZoneOverrun};
    }
    if (is_symmetric_station(r.Flag)) {
        r.Byte3 = 0;
        return {pos - len, pos + len};
    }
    return {nearest_div(2 * pos - len, 2), nearest_div(2 * pos + len, 2) + (r.Byte3 != 0 ? SegmentLength : 0)};
}

// Approach codes 81 (next to the marker) to 84 before a station's zone end.
void station_approach_codes(SegmentTable& seg, long long end) {
    // Code 80+i goes i+1 segment lengths before the zone end; a step whose distance is one segment
    // length or less is skipped, and so is a segment outside the table.
    for (int i = 1; i <= 4; ++i) {
        // end / SegmentLength - i - 1 > 1, on the exact fraction
        const long long before = end - static_cast<long long>(SegmentLength) * (i + 1);
        if (before <= SegmentLength) continue;
        const long long s = nearest_div(before, SegmentLength);
        if (seg.contains(s)) seg[s].ApproachMark = static_cast<std::uint8_t>(80 + i);
    }
}

}  // namespace

// Reads the position from the slot's Num3, which station_line sets before calling. Approach codes
// and the marker are written before the spacing (22) and slot (10) checks, so a station refused by
// those checks has already marked the segments.
std::optional<std::int32_t> place_station(RunState& st, int slot, std::int32_t length, int signboard_slot) {
    ScenarioEntry& r = st.Scenario[static_cast<std::size_t>(slot)];
    const Zone zone = station_zone(r, r.Num3, length);
    if (!fits_long(zone.start) || !fits_long(zone.end)) return std::nullopt;
    r.Num1 = static_cast<std::int32_t>(zone.start);
    r.Num2 = static_cast<std::int32_t>(zone.end);
    if (length < LongStationLength) r.Byte4 = 0;
    if (slot == FirstStationSlot) r.Byte3 = r.Byte4 = 0;

    SegmentTable& seg = st.Segments;
    if (r.Flag < UnmarkedStationKind && !is_terminal_station(r.Flag)) station_approach_codes(seg, zone.end);
    if (r.Flag < UnmarkedStationKind) {
        // A zone ending at or before 100 gets 24 before its marker is placed, although the
        // approach codes above may already be written.
        if (zone.end <= 100) return 24;
        const long long s = nearest_div(zone.end - SegmentLength, SegmentLength);
        // A marker beyond the table is treated as any position beyond it.
        if (!seg.contains(s)) return 15;
        seg[s].Kind = StationMark;
        seg[s].ValueA = static_cast<std::int16_t>(slot);
    }
    if (slot > FirstStationSlot) {
        const long long earliest = zone.start - StationSpacing;
        if (!fits_long(earliest)) return std::nullopt;
        if (earliest < st.Scenario[static_cast<std::size_t>(slot - 1)].Num2) return 22;
    }
    if (slot + 1 >= signboard_slot) return 10;
    return 0;
}

// Stores the low 8 bits of previous + 100, so previous 30 gives 130 and previous 200 gives 44. The
// result is false only when that sum leaves 32 bits. Reaching the end of the table ends the fill
// quietly, with true.
bool fill_gradient(SegmentTable& seg, Profile& p, long long n) {
    if (n <= 0) return true;
    const long long code = p.previous + 100;
    do {
        if (!seg.contains(p.cursor)) return true;
        // The sum is 32-bit; only its store is narrowed to the low 8 bits.
        if (!fits_long(code)) return false;
        seg[p.cursor].GradientCode = static_cast<std::uint8_t>(code);
        ++p.cursor;
    } while (p.cursor < n);
    return true;
}

// Each segment gets nearest_div(previous, 5), so 120 gives 24. A step outside 0..255 returns
// false, and the segment is not written. With stop_at_last the fill ends at seg.last().
bool fill_speed(SegmentTable& seg, Profile& p, long long n, bool stop_at_last) {
    if (n <= 0) return true;
    do {
        if (stop_at_last && p.cursor >= seg.last()) return true;
        if (!seg.contains(p.cursor)) return true;
        const long long step = nearest_div(p.previous, 5);
        if (step < 0 || step > 255) return false;
        seg[p.cursor].SpeedStep = static_cast<std::uint8_t>(step);
        ++p.cursor;
    } while (p.cursor < n);
    return true;
}

// Nothing checks the range here: previous goes in as its low 8 bits, so 300 is stored as 44.
void fill_adhesion(SegmentTable& seg, Profile& p, long long n) {
    if (n <= 0) return;
    do {
        if (!seg.contains(p.cursor)) return;
        seg[p.cursor].AdhesionCode = static_cast<std::uint8_t>(p.previous);
        ++p.cursor;
    } while (p.cursor < n);
}

}  // namespace sb
