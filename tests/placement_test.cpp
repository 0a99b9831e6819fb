/*
 * Checks the placement routines against tables of cases: the rounding helpers nearest_div and
 * segment_of, the writers memo_segnale, memo_rallentamento, memo_montagna and
 * memo_indicatori_v_max, the reordering in progressive_ordina, and minimo. Each case builds a
 * fresh RunState through with_segments, calls one routine, and compares records, ErrorCode,
 * ErrorPosition and the in-out arguments with the expected values. Refusal cases copy the
 * SegmentTable before the call and use same_records to prove that nothing was written.
 * segments_of_kind lists which segments a routine marked, so extra objects show up as well as
 * wrong values.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <tuple>
#include <vector>

#include "compile/placement.hpp"

namespace sb {
namespace {

// Builds a state whose table holds n + 1 default records, so segments 0 through n can be indexed.
// The refusal tests treat n as the last valid segment: with 101, segment 101 is accepted and 102
// refused. The exists flag is set so the table counts as present.
RunState with_segments(int n) {
    RunState st;
    st.Segments.records.assign(static_cast<std::size_t>(n) + 1, SegmentRecord{});
    st.Segments.exists = true;
    return st;
}

// Indices run from 0 to last() in ascending order, so the result compares directly with sorted
// expected vectors.
std::vector<int> segments_of_kind(const RunState& st, std::uint8_t kind) {
    std::vector<int> out;
    for (int s = 0; s <= st.Segments.last(); ++s)
        if (st.Segments[s].Kind == kind) out.push_back(s);
    return out;
}

// SegmentRecord is compared field by field, so a field added to the record must be added here too
// or differences in it go unnoticed. Tables of different sizes never match.
bool same_records(const SegmentTable& a, const SegmentTable& b) {
    if (a.records.size() != b.records.size()) return false;
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        const auto& x = a.records[i];
        const auto& y = b.records[i];
        if (x.Kind != y.Kind || x.ValueA != y.ValueA || x.ValueB != y.ValueB || x.ValueC != y.ValueC ||
            x.ValueD != y.ValueD || x.SignalTime != y.SignalTime || x.ApproachMark != y.ApproachMark ||
            x.ZoneKind != y.ZoneKind || x.SpeedStep != y.SpeedStep || x.GradientCode != y.GradientCode ||
            x.AdhesionCode != y.AdhesionCode)
            return false;
    }
    return true;
}

// ---- rounding -------------------------------------------------------------

TEST(NearestDiv, RoundsHalfToEvenOnExactFractions) {
    struct Case {
        long long num, den, want;
    };
    // Quotients that land exactly on .5 go to the even neighbour: 39/2 = 19.5 gives 20, 41/2 =
    // 20.5 gives 20, -5/2 = -2.5 gives -2, and 3/-2 = -1.5 gives -2, so the sign of either operand
    // is handled. Other fractions round to nearest: 7/5 = 1.4 gives 1. The last case, 101 ×
    // 2147483647 = 216895848347 divided by 5 = 43379169669.4, needs 64-bit arithmetic throughout.
    const Case cases[] = {
        {39, 2, 20},   {41, 2, 20},   {43, 2, 22},   {-1, 2, 0},    {-3, 2, -2},  {-5, 2, -2},
        {1, 2, 0},     {3, 2, 2},     {7, 5, 1},     {8, 5, 2},     {-7, 5, -1},  {-8, 5, -2},
        {0, 50, 0},    {49, 50, 1},   {-49, 50, -1}, {3, -2, -2},   {-3, -2, 2},  {1, -2, 0},
        {101LL * INT_MAX, 5, 43379169669LL},  // beyond 32 bits
    };
    for (const auto& c : cases) EXPECT_EQ(nearest_div(c.num, c.den), c.want) << c.num << " / " << c.den;
}

TEST(NearestDiv, AgreesWithDoubleRoundingOverARange) {
    // std::nearbyint uses the current rounding mode, by default to nearest with ties to even, so
    // this ties segment_of(p) to p / 50 + 1 rounded the same way for every p from -5000 to 5000.
    // ASSERT stops at the first mismatch instead of flooding the log.
    for (long long p = -5000; p <= 5000; ++p)
        ASSERT_EQ(segment_of(p), static_cast<long long>(std::nearbyint(p / 50.0 + 1))) << p;
}

TEST(SegmentOf, MapsPositionsToSegments) {
    struct Case {
        long long p, s;
    };
    // Segment s is centred on position (s - 1) × 50. Position 25 gives 1.5 and 75 gives 2.5, both
    // rounding to 2, while 76 gives 2.52 and goes to 3. Negative positions reach segment 0 and
    // below, which the writers must refuse or skip.
    const Case cases[] = {{0, 1},    {24, 1},    {25, 2},   {74, 2},   {75, 2},   {76, 3},  {925, 20},
                          {975, 20}, {18800, 377}, {-24, 1}, {-25, 0}, {-75, 0}, {-76, -1}, {-125, -2}};
    for (const auto& c : cases) EXPECT_EQ(segment_of(c.p), c.s) << c.p;
}

// ---- memo_segnale ---------------------------------------------------------

TEST(MemoSegnale, PlacesTheShippedSignalAndItsApproachCodes) {
    // Position 18800 falls in segment 377 (18800 / 50 + 1). The approach codes go on every second
    // segment behind it, 375, 373, 371 and 369, and the expected values follow (3 × sx + dx) × 10
    // + n for n = 1 to 4: here sx = 2 and dx = 0 give 61 to 64. Marks already on the signal's own
    // segment stay, and segments 376 and 367 prove that only those four are touched.
    RunState st = with_segments(1000);
    st.Segments[377].ApproachMark = 99;
    st.Segments[377].GradientCode = 104;
    st.Segments[373].Kind = SignboardSegment;  // codes go in whatever the segment holds
    std::int32_t tempo = 0;
    memo_segnale(st, 18800, 2, 3, 1, 0, 0, 0, 0, 0, 0, tempo);
    EXPECT_EQ(st.ErrorCode, 0);
    const SegmentRecord& r = st.Segments[377];
    EXPECT_EQ(r.Kind, SignalSegment);
    EXPECT_EQ(r.ValueA, 30);
    EXPECT_EQ(r.ValueB, 10);
    EXPECT_EQ(r.ValueC, 0);
    EXPECT_EQ(r.ValueD, 6);
    EXPECT_EQ(r.SignalTime, 0);
    EXPECT_EQ(r.ApproachMark, 99);
    EXPECT_EQ(r.GradientCode, 104);
    EXPECT_EQ(st.Segments[375].ApproachMark, 61);
    EXPECT_EQ(st.Segments[373].ApproachMark, 62);
    EXPECT_EQ(st.Segments[373].Kind, SignboardSegment);
    EXPECT_EQ(st.Segments[371].ApproachMark, 63);
    EXPECT_EQ(st.Segments[369].ApproachMark, 64);
    EXPECT_EQ(st.Segments[376].ApproachMark, 0);
    EXPECT_EQ(st.Segments[367].ApproachMark, 0);
    EXPECT_EQ(segments_of_kind(st, SignalSegment), std::vector<int>{377});
}

TEST(MemoSegnale, ValueFieldsAndTime) {
    struct Case {
        std::int32_t sx, s1, d1, rapp, dx, tempo;
        std::int16_t a, d;
        std::uint8_t time;
        std::int32_t tempo_after;
    };
    // The expected fields follow ValueA = 10 × s1 + d1 and ValueD = 10 × rapp + 3 × sx + dx, cut
    // to 16 bits: s1 = 4000 gives 40000, stored as -25536, and rapp = 3277 gives 32770, stored as
    // -32766. With sx = 2 the time byte is tempo modulo 256 (300 gives 44, -1 gives 255), except
    // that a tempo from 1 to 100 is first raised to 101, both in the record and in the caller's
    // variable. A zero tempo stays zero.
    const Case cases[] = {
        {2, 3, 0, 0, 0, 0, 30, 6, 0, 0},
        {2, 1, 2, 4, 1, 1, 12, 47, 101, 101},       // 1..100 becomes 101
        {2, 0, 0, 0, 0, 100, 0, 6, 101, 101},
        {2, 0, 0, 0, 0, 101, 0, 6, 101, 101},
        {2, 0, 0, 0, 0, 300, 0, 6, 44, 300},        // modulo 256
        {2, 0, 0, 0, 0, -1, 0, 6, 255, -1},
        {1, 0, 0, 0, 0, 50, 0, 3, 0, 101},          // no time unless sx = 2, tempo still raised
        {0, 4000, 0, 0, 0, 0, -25536, 0, 0, 0},     // 40000 wraps to 16 bits
        {0, 0, 0, 3277, 0, 0, 0, -32766, 0, 0},     // 32770 wraps
    };
    for (const auto& c : cases) {
        RunState st = with_segments(100);
        std::int32_t tempo = c.tempo;
        memo_segnale(st, 2000, c.sx, c.s1, 0, 0, c.rapp, c.dx, c.d1, 0, 0, tempo);
        // Position 2000 is segment 41.
        const SegmentRecord& r = st.Segments[41];
        EXPECT_EQ(r.ValueA, c.a) << c.s1;
        EXPECT_EQ(r.ValueD, c.d) << c.rapp;
        EXPECT_EQ(r.SignalTime, c.time) << c.tempo;
        EXPECT_EQ(tempo, c.tempo_after) << c.tempo;
    }
}

TEST(MemoSegnale, ApproachCodesWrapAndLaterSignalsOverwrite) {
    RunState st = with_segments(100);
    std::int32_t tempo = 0;
    memo_segnale(st, 2000, 9, 0, 0, 0, 0, 9, 0, 0, 0, tempo);  // (27 + 9) * 10 + n
    // The byte keeps only the low eight bits: 361 becomes 105 on segment 39 and 364 becomes 108 on
    // segment 33.
    EXPECT_EQ(st.Segments[39].ApproachMark, 361 % 256);
    EXPECT_EQ(st.Segments[33].ApproachMark, 364 % 256);
    memo_segnale(st, 1900, 1, 0, 0, 0, 0, 0, 0, 0, 0, tempo);  // segment 39: codes on 37, 35, 33, 31
    EXPECT_EQ(st.Segments[39].Kind, SignalSegment);
    // The second signal, at 1900, sits on segment 39 and keeps the 105 already there, while its
    // own codes 31 to 34 replace whatever the first signal left, such as the 108 on segment 33.
    EXPECT_EQ(st.Segments[39].ApproachMark, 361 % 256);
    EXPECT_EQ(st.Segments[37].ApproachMark, 31);
    EXPECT_EQ(st.Segments[35].ApproachMark, 32);
    EXPECT_EQ(st.Segments[33].ApproachMark, 33);
    EXPECT_EQ(st.Segments[31].ApproachMark, 34);
}

TEST(MemoSegnale, ApproachCodesBeforeSegmentZeroAreSkipped) {
    struct Case {
        std::int32_t p;
        std::vector<int> coded;
    };
    // With sx = 0 and dx = 1 every code is nonzero, so the list shows exactly where codes went.
    // Position 200 is segment 5, so codes fall on 3 and 1 and the two below zero are dropped; 250
    // is segment 6 and reaches segment 0; positions 0 and -50 lie in segments 1 and 0, which leave
    // no room behind them.
    const Case cases[] = {{200, {3, 1}}, {250, {4, 2, 0}}, {0, {}}, {-50, {}}, {400, {7, 5, 3, 1}}};
    for (const auto& c : cases) {
        RunState st = with_segments(20);
        std::int32_t tempo = 0;
        memo_segnale(st, c.p, 0, 0, 0, 0, 0, 1, 0, 0, 0, tempo);
        EXPECT_EQ(st.ErrorCode, 0) << c.p;
        std::vector<int> coded;
        // Scanning from the top down yields the nearest approach segment first, matching the order
        // of the expected lists.
        for (int s = st.Segments.last(); s >= 0; --s)
            if (st.Segments[s].ApproachMark != 0) coded.push_back(s);
        EXPECT_EQ(coded, c.coded) << c.p;
    }
}

TEST(MemoSegnale, RefusesAnOccupiedOrMissingSegmentWithoutWriting) {
    struct Case {
        std::int32_t p;
        std::uint8_t kind_there;
        std::int32_t code;
    };
    // Code 16 refuses a segment already holding a signboard or reduction point, and any segment
    // outside 0 to 101; a zone marker or an empty segment can take the signal. Every argument is
    // nonzero so that a partial write would show.
    const Case cases[] = {
        {2000, SignboardSegment, 16}, {2000, ReductionPoint, 16}, {2000, ZoneMarker, 0}, {2000, NoObject, 0},
        {5000, NoObject, 0},   // segment 101 = N
        {5050, NoObject, 16},  // segment 102 is past N
        {-76, NoObject, 16},   // segment -1
    };
    for (const auto& c : cases) {
        RunState st = with_segments(101);
        st.Segments[41].Kind = c.kind_there;
        st.ErrorPosition = 777;
        const SegmentTable before = st.Segments;
        std::int32_t tempo = 5;
        memo_segnale(st, c.p, 2, 1, 1, 1, 1, 1, 1, 1, 1, tempo);
        EXPECT_EQ(st.ErrorCode, c.code) << c.p;
        // ErrorPosition is left alone by memo_segnale, whether it succeeds or refuses.
        EXPECT_EQ(st.ErrorPosition, 777);
        // A refusal must leave both the table and tempo as they were, so the raise of tempo to 101
        // happens only after the checks pass.
        if (c.code != 0) {
            EXPECT_TRUE(same_records(st.Segments, before)) << c.p;
            EXPECT_EQ(tempo, 5);
        } else {
            EXPECT_EQ(st.Segments[segment_of(c.p)].Kind, SignalSegment);
        }
    }
}

// ---- memo_rallentamento ---------------------------------------------------

TEST(MemoRallentamento, ShippedSlowdown) {
    // Start 19900 is segment 399, the end 19900 + 150 = 20050 is segment 402, and the warning
    // board sits 1200 m before the start at 18700, segment 375. With f_ta = 1 four markers follow
    // at 50 m steps further back, segments 374 to 371, numbered 1 to 4 in ValueA. Start and end
    // carry the speed 30 and the fifth argument in ValueC; the board carries the speed with ValueC
    // 0.
    RunState st = with_segments(1000);
    memo_rallentamento(st, 19900, 30, 150, 1, 1, 0);
    EXPECT_EQ(st.ErrorCode, 0);
    const auto& s = st.Segments;
    EXPECT_EQ(s[399].Kind, SlowdownStart);
    EXPECT_EQ(s[402].Kind, SlowdownEnd);
    EXPECT_EQ(s[375].Kind, SlowdownWarning);
    for (int seg : {399, 402}) {
        EXPECT_EQ(s[seg].ValueA, 30);
        EXPECT_EQ(s[seg].ValueB, 0);
        EXPECT_EQ(s[seg].ValueC, 1);
    }
    EXPECT_EQ(s[375].ValueA, 30);
    EXPECT_EQ(s[375].ValueC, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s[374 - i].Kind, SlowdownApproach);
        EXPECT_EQ(s[374 - i].ValueA, i + 1);
        EXPECT_EQ(s[374 - i].ValueB, 0);
    }
    EXPECT_EQ(s[370].Kind, NoObject);
    EXPECT_EQ(segments_of_kind(st, SlowdownApproach).size(), 4u);
}

TEST(MemoRallentamento, SecondValueGoesToEveryObjectLow16Bits) {
    RunState st = with_segments(1000);
    memo_rallentamento(st, 19900, 30, 150, 1, 1, 70000);  // 70000 - 65536 = 4464
    for (int seg : {399, 402, 375}) EXPECT_EQ(st.Segments[seg].ValueB, 4464) << seg;
    // The markers do not take the low bits of the second value: here their ValueB holds 1 to 4
    // instead.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(st.Segments[374 - i].ValueB, i + 1);
}

TEST(MemoRallentamento, RefusalsAndWhatStaysWritten) {
    struct Case {
        const char* name;
        std::int32_t p, l, f_ta;
        int occupied;  // segment holding a signboard beforehand, 0 = none
        std::int32_t code;
        std::vector<int> written;  // segments that change
    };
    // Board, start and end are all checked before anything is written, giving 17, 18 and 19; an
    // end past the table (23900 m, segment 479) also gives 19. Markers are checked only after
    // those three are written, and all four before any of them, so code 20 leaves exactly 375, 399
    // and 402 changed. Without f_ta a taken marker segment is no error. At 1500 neither board nor
    // markers are written; at 1501 the board lands at 301 m, segment 7, with markers down to
    // segment 3.
    const Case cases[] = {
        {"board taken", 19900, 150, 1, 375, 17, {}},
        {"board taken without markers", 19900, 150, 0, 375, 17, {}},
        {"start taken", 19900, 150, 1, 399, 18, {}},
        {"end taken", 19900, 150, 1, 402, 19, {}},
        {"end past the table", 19900, 4000, 1, 0, 19, {}},
        {"marker taken", 19900, 150, 1, 372, 20, {375, 399, 402}},
        {"last marker taken", 19900, 150, 1, 371, 20, {375, 399, 402}},
        {"marker taken, no markers asked", 19900, 150, 0, 372, 0, {375, 399, 402}},
        {"close to the start: no board", 1500, 150, 1, 7, 0, {31, 34}},
        {"close to the start: markers ignored", 1500, 150, 1, 5, 0, {31, 34}},
        {"just past 1500", 1501, 150, 1, 0, 0, {3, 4, 5, 6, 7, 31, 34}},
        {"start and end in one segment", 19900, 20, 0, 0, 0, {375, 399}},
        // 18775 / 50 = 375.5 and 376.5 both round to 376: the board takes the first marker's segment
        {"board and first marker coincide", 19975, 150, 1, 0, 20, {376, 400, 404}},
    };
    for (const auto& c : cases) {
        RunState st = with_segments(420);
        if (c.occupied) st.Segments[c.occupied].Kind = SignboardSegment;
        st.ErrorPosition = 777;
        const SegmentTable before = st.Segments;
        memo_rallentamento(st, c.p, 50, c.l, 2, c.f_ta, 0);
        EXPECT_EQ(st.ErrorCode, c.code) << c.name;
        EXPECT_EQ(st.ErrorPosition, 777) << c.name;
        std::vector<int> changed;
        // Each segment is wrapped in a one-record table so that same_records can compare a single
        // record; changed lists the touched segments in ascending order.
        for (int s = 0; s <= st.Segments.last(); ++s) {
            SegmentTable one, other;
            one.records = {st.Segments[s]};
            other.records = {before[s]};
            if (!same_records(one, other)) changed.push_back(s);
        }
        EXPECT_EQ(changed, c.written) << c.name;
    }
}

TEST(MemoRallentamento, OneSegmentSlowdownKeepsTheStart) {
    RunState st = with_segments(1000);
    // A length of 20 puts the end at 19920, also segment 399: only the start is kept, with its
    // speed, second value and ValueC, and no end object is written.
    memo_rallentamento(st, 19900, 40, 20, 7, 0, 3);
    const SegmentRecord& r = st.Segments[399];
    EXPECT_EQ(r.Kind, SlowdownStart);
    EXPECT_EQ(r.ValueA, 40);
    EXPECT_EQ(r.ValueB, 3);
    EXPECT_EQ(r.ValueC, 7);
    EXPECT_TRUE(segments_of_kind(st, SlowdownEnd).empty());
}

// ---- memo_montagna --------------------------------------------------------

TEST(MemoMontagna, ShippedZone) {
    RunState st = with_segments(1000);
    std::int32_t tipo = 12;
    // A type above 10 asks for zone markers and is stored minus 10, so 12 returns as 2. The zone
    // is counted in ZoneCount with its raw start and end in ZoneStart[1] and ZoneEnd[1], so these
    // tables are indexed from 1.
    memo_montagna(st, 12350, 12750, tipo);
    EXPECT_EQ(tipo, 2);
    EXPECT_EQ(st.ZoneCount, 1);
    EXPECT_EQ(st.ZoneStart[1], 12350);
    EXPECT_EQ(st.ZoneEnd[1], 12750);
    // The expected ZoneKind range is nearest_div(start, 50) to nearest_div(end, 50) - 1: 12350
    // gives 247 and 12750 gives 255 - 1 = 254, with the segments around it left at 0.
    for (int s = 240; s <= 260; ++s) EXPECT_EQ(st.Segments[s].ZoneKind, s >= 247 && s <= 254 ? 2 : 0) << s;
    EXPECT_EQ(segments_of_kind(st, ZoneMarker), (std::vector<int>{250, 254}));
}

TEST(MemoMontagna, MarkersOnlyOnEmptySegmentsAndWithTheFlag) {
    RunState st = with_segments(1000);
    st.Segments[250].Kind = SignboardSegment;
    std::int32_t tipo = 12;
    memo_montagna(st, 12350, 12750, tipo);
    // A marker that would land on an occupied segment is skipped, but that segment still gets the
    // zone type.
    EXPECT_EQ(st.Segments[250].Kind, SignboardSegment);
    EXPECT_EQ(st.Segments[250].ZoneKind, 2);
    EXPECT_EQ(segments_of_kind(st, ZoneMarker), std::vector<int>{254});

    tipo = 10;  // not above 10: no flag
    // 20000 to 21000 covers segments 400 to 419, so 405 takes type 10.
    memo_montagna(st, 20000, 21000, tipo);
    EXPECT_EQ(tipo, 10);
    EXPECT_EQ(st.Segments[405].ZoneKind, 10);
    EXPECT_EQ(segments_of_kind(st, ZoneMarker), std::vector<int>{254});
}

TEST(MemoMontagna, CloseZonesTakeType3) {
    struct Case {
        std::int32_t start, tipo, want;
        bool markers;
    };
    // The first zone ends at 2000. A second zone starting up to 150 m after that end, or
    // overlapping it, takes type 3 instead of its own; at 151 m it keeps its type. Type 14 still
    // asks for markers and becomes 4 when not close, so the marker request survives the change to
    // 3.
    const Case cases[] = {
        {2150, 1, 3, false}, {2151, 1, 1, false}, {2150, 14, 3, true}, {2151, 14, 4, true},
        {1500, 2, 3, false},  // overlapping counts as close
    };
    for (const auto& c : cases) {
        RunState st = with_segments(200);
        std::int32_t first = 1;
        memo_montagna(st, 1000, 2000, first);
        std::int32_t tipo = c.tipo;
        memo_montagna(st, c.start, 3000, tipo);
        EXPECT_EQ(tipo, c.want) << c.start << " " << c.tipo;
        EXPECT_EQ(st.Segments[55].ZoneKind, c.want);
        EXPECT_EQ(!segments_of_kind(st, ZoneMarker).empty(), c.markers);
    }
}

TEST(MemoMontagna, RangeIsClampedToTheTable) {
    RunState st = with_segments(20);
    std::int32_t tipo = 11;
    memo_montagna(st, -150, 200, tipo);  // segments -3 to 3
    for (int s = 0; s <= 3; ++s) EXPECT_EQ(st.Segments[s].ZoneKind, 1) << s;
    EXPECT_EQ(st.Segments[4].ZoneKind, 0);
    EXPECT_EQ(segments_of_kind(st, ZoneMarker), std::vector<int>{0});  // c = 4 at segment 0

    tipo = 5;
    memo_montagna(st, 900, 5000, tipo);  // segments 18 to 99
    for (int s = 18; s <= 20; ++s) EXPECT_EQ(st.Segments[s].ZoneKind, 5) << s;

    // A type beyond the byte of ZoneKind is refused, not narrowed, before anything is written.
    RunState fresh = with_segments(20);
    tipo = 300;
    EXPECT_FALSE(memo_montagna(fresh, 500, 600, tipo));
    EXPECT_TRUE(same_records(fresh.Segments, with_segments(20).Segments));
}

TEST(MemoMontagna, EmptyRangeWritesNothingButCounts) {
    RunState st = with_segments(100);
    std::int32_t tipo = 13;
    memo_montagna(st, 1000, 1000, tipo);  // 20 to 19
    EXPECT_EQ(st.ZoneCount, 1);
    EXPECT_TRUE(same_records(st.Segments, with_segments(100).Segments));
}

TEST(MemoMontagna, RefusesAnEightyFirstZone) {
    RunState st = with_segments(2000);
    // MaxZones zones of 500 m each, 1000 m apart, so none starts within 150 m of the previous end;
    // 2000 segments cover the last end at 79500 m. The count reaches 80 with the last zone stored
    // in slot 80.
    for (int z = 0; z < MaxZones; ++z) {
        std::int32_t tipo = 1;
        memo_montagna(st, z * 1000, z * 1000 + 500, tipo);
        ASSERT_EQ(st.ErrorCode, 0);
    }
    EXPECT_EQ(st.ZoneCount, 80);
    EXPECT_EQ(st.ZoneStart[80], 79000);
    const SegmentTable before = st.Segments;
    std::int32_t tipo = 12;
    // The extra zone fails with code 23 before anything changes: count, stored bounds, the
    // caller's type (12 is not reduced to 2) and every record stay as they were.
    memo_montagna(st, 90000, 91000, tipo);
    EXPECT_EQ(st.ErrorCode, 23);
    EXPECT_EQ(st.ZoneCount, 80);
    EXPECT_EQ(st.ZoneStart[80], 79000);
    EXPECT_EQ(st.ZoneEnd[80], 79500);
    EXPECT_EQ(tipo, 12);
    EXPECT_TRUE(same_records(st.Segments, before));
}

// ---- memo_indicatori_v_max ------------------------------------------------

TEST(MemoIndicatori, BoardValues) {
    struct Case {
        std::int32_t vs, vd;
        std::int16_t ss, sd;
        bool fits;
        std::int16_t a, d;
    };
    // The expected ValueA is 20 × vs + vd / 5 rounded to nearest, and ValueD is 10 × ss + sd: 75
    // and 0 give 1500, 1 and 13 give 22.6, so 23, and 0 and -13 give -2.6, so -3. A result outside
    // 16 bits makes the call return false without writing or setting ErrorCode: 1638 and 40 give
    // 32768, -1638 and -43 give -32768.6, which rounds to -32769, and 10 × 3276 + 8 is 32768 too.
    // INT_MAX must be refused as well, not wrapped into range.
    const Case cases[] = {
        {75, 0, 1, 2, true, 1500, 12},
        {1, 13, 0, 0, true, 23, 0},          // 22.6
        {1, 12, 0, 0, true, 22, 0},          // 22.4
        {0, -13, 0, 0, true, -3, 0},
        {1638, 35, 3276, 7, true, 32767, 32767},
        {1638, 40, 0, 0, false, 0, 0},       // 32768
        {-1638, -42, 0, 0, true, -32768, 0},  // -32768.4
        {-1638, -43, 0, 0, false, 0, 0},
        {0, 0, 3276, 8, false, 0, 0},
        {0, 0, -3276, -9, false, 0, 0},
        {INT_MAX, 0, 0, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        RunState st = with_segments(100);
        const SegmentTable before = st.Segments;
        const bool ok = memo_indicatori_v_max(st, 1000, c.vs, 0, 0, c.ss, c.vd, 0, 0, c.sd);
        EXPECT_EQ(ok, c.fits) << c.vs << " " << c.vd;
        EXPECT_EQ(st.ErrorCode, 0);
        if (c.fits) {
            EXPECT_EQ(st.Segments[21].Kind, SpeedBoard);
            EXPECT_EQ(st.Segments[21].ValueA, c.a) << c.vs << " " << c.vd;
            EXPECT_EQ(st.Segments[21].ValueD, c.d);
        } else {
            EXPECT_TRUE(same_records(st.Segments, before));
        }
    }
}

TEST(MemoIndicatori, EachSpeedPairGoesToItsField) {
    RunState st = with_segments(100);
    // Each speed pair lands in its own field: 20 × 60 + 5 / 5 = 1201, 20 × 70 + 10 / 5 = 1402, 20
    // × 80 + 15 / 5 = 1603.
    ASSERT_TRUE(memo_indicatori_v_max(st, 1000, 60, 70, 80, 0, 5, 10, 15, 0));
    EXPECT_EQ(st.Segments[21].ValueA, 1201);
    EXPECT_EQ(st.Segments[21].ValueB, 1402);
    EXPECT_EQ(st.Segments[21].ValueC, 1603);
}

TEST(MemoIndicatori, RefusesTakenOrMissingSegmentWith21) {
    // Position 1000 is segment 21, already holding a signal; 5050 is segment 102, beyond the
    // table's 100; -100 is segment -1. Each is refused with ErrorCode 21 and no write, yet the
    // call still returns true, so the return value speaks only of whether the values fit.
    for (const std::int32_t p : {1000, 5050, -100}) {
        RunState st = with_segments(100);
        st.Segments[21].Kind = SignalSegment;
        const SegmentTable before = st.Segments;
        EXPECT_TRUE(memo_indicatori_v_max(st, p, 60, 0, 0, 0, 0, 0, 0, 0));
        EXPECT_EQ(st.ErrorCode, 21) << p;
        EXPECT_TRUE(same_records(st.Segments, before));
    }
}

// ---- progressive_ordina ---------------------------------------------------

TEST(ProgressiveOrdina, Orders) {
    using Ref = std::array<std::int32_t, 3>;
    struct Case {
        const char* name;
        Ref t, d, u;
        Ref s81, s82, s83;
    };
    // Slots 81, 82 and 83 start as t, d and u. With distinct Num1 the three are sorted by Num1
    // from largest to smallest; ties for second place put u before d and d before t. A tie for the
    // largest, or three equal values, clears all three slots. Starts that are all zero, or that
    // add up to zero, follow their own rules, given case by case. After reordering, Num2 grows by
    // 100 in each slot whose Num3 is exactly 1; a flag of 2 is left alone.
    const Case cases[] = {
        {"shipped", {0, 0, 0}, {29450, 95300, 0}, {0, 154200, 1}, {29450, 95300, 0}, {0, 154300, 1}, {0, 0, 0}},
        {"distinct starts", {300, 1, 0}, {100, 2, 0}, {200, 3, 0}, {300, 1, 0}, {200, 3, 0}, {100, 2, 0}},
        {"tie for second: U before D", {900, 1, 0}, {100, 2, 0}, {100, 3, 0}, {900, 1, 0}, {100, 3, 0}, {100, 2, 0}},
        {"tie for second: D before T", {100, 1, 0}, {100, 2, 0}, {900, 3, 0}, {900, 3, 0}, {100, 2, 0}, {100, 1, 0}},
        {"tie for the greatest", {500, 1, 1}, {500, 2, 0}, {0, 3, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"all equal", {500, 1, 0}, {500, 2, 0}, {500, 3, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"zero starts, U set", {0, 10, 1}, {0, 20, 0}, {0, 30, 0}, {0, 30, 0}, {0, 20, 0}, {0, 110, 1}},
        {"zero starts, D set", {0, 10, 0}, {0, 20, 1}, {0, 0, 0}, {0, 120, 1}, {0, 10, 0}, {0, 0, 0}},
        {"zero starts, T set", {0, 10, 0}, {0, -5, 0}, {0, 0, 1}, {0, 10, 0}, {0, -5, 0}, {0, 100, 1}},
        {"zero starts, none set", {0, -1, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"starts summing to zero", {-100, 5, 0}, {100, 6, 0}, {0, 0, 0}, {100, 6, 0}, {-100, 5, 0}, {0, 0, 0}},
        {"flag other than 1", {300, 1, 2}, {200, 2, 1}, {100, 3, 0}, {300, 1, 2}, {200, 102, 1}, {100, 3, 0}},
    };
    for (const auto& c : cases) {
        RunState st;
        const auto put = [&](int slot, const Ref& r) {
            st.Scenario[slot].Num1 = r[0];
            st.Scenario[slot].Num2 = r[1];
            st.Scenario[slot].Num3 = r[2];
        };
        const auto get = [&](int slot) {
            return Ref{st.Scenario[slot].Num1, st.Scenario[slot].Num2, st.Scenario[slot].Num3};
        };
        put(81, c.t);
        put(82, c.d);
        put(83, c.u);
        progressive_ordina(st);
        EXPECT_EQ(get(81), c.s81) << c.name;
        EXPECT_EQ(get(82), c.s82) << c.name;
        EXPECT_EQ(get(83), c.s83) << c.name;
    }
}

// The references are reordered before any value is raised: a value that cannot take its 100
// (a read failure) leaves every slot as the reordering and the raises before it made it.
TEST(ProgressiveOrdina, AValueThatCannotTakeItsHundredLeavesTheReorderedSlots) {
    using Ref = std::array<std::int32_t, 3>;
    const struct {
        const char* name;
        Ref t, d, u;
        Ref s81, s82, s83;
    } cases[] = {
        {"first slot", {0, 0, 0}, {0, 0, 0}, {0, 2147483600, 1}, {0, 2147483600, 1}, {0, 0, 0}, {0, 0, 0}},
        {"second slot, after the first was raised", {100, 3, 0}, {300, 5, 1}, {200, 2147483600, 1},
         {300, 105, 1}, {200, 2147483600, 1}, {100, 3, 0}},
    };
    for (const auto& c : cases) {
        RunState st;
        for (const auto& [slot, r] : {std::pair{81, c.t}, std::pair{82, c.d}, std::pair{83, c.u}})
            std::tie(st.Scenario[slot].Num1, st.Scenario[slot].Num2, st.Scenario[slot].Num3) = std::tuple(r[0], r[1], r[2]);
        // Raising 2147483600 by 100 would pass INT_MAX, so the call returns false at that slot. In
        // the second case slot 81 has already been raised from 5 to 105, and slot 82 stays at its
        // reordered value, unraised.
        EXPECT_FALSE(progressive_ordina(st)) << c.name;
        const auto get = [&](int slot) {
            return Ref{st.Scenario[slot].Num1, st.Scenario[slot].Num2, st.Scenario[slot].Num3};
        };
        EXPECT_EQ(get(81), c.s81) << c.name;
        EXPECT_EQ(get(82), c.s82) << c.name;
        EXPECT_EQ(get(83), c.s83) << c.name;
    }
}

// ---- minimo ---------------------------------------------------------------

TEST(Minimo, ReturnsTheSmallerAndXOnATie) {
    // On a tie the first argument is returned, which signed zeros make visible: -0.0 and 0.0
    // compare equal, and the result keeps the sign of whichever came first. Mixed argument types,
    // such as int with int16_t or double, are accepted.
    EXPECT_EQ(minimo(3, 2), 2);
    EXPECT_EQ(minimo(2, 3), 2);
    EXPECT_EQ(minimo(180, std::int16_t{120}), 120);
    EXPECT_EQ(minimo(180, std::int16_t{270}), 180);
    EXPECT_EQ(minimo(-1, 1.5), -1);
    EXPECT_TRUE(std::signbit(minimo(-0.0, 0.0)));
    EXPECT_FALSE(std::signbit(minimo(0.0, -0.0)));
}

}  // namespace
}  // namespace sb
