/*
 * Tests post_processing, which walks the segment table in a RunState and adds ReductionPoint
 * records ahead of slowdown starts, along slow slowdowns, before the first signal after a slowdown
 * and before signals that precede a warning board. Each case builds a fresh table with
 * with_segments, marks segments with put, runs post_processing once and compares the
 * ReductionPoint map from points with the expected one. Segments marked SignboardSegment are
 * occupied and push a point one segment back. When no free segment is found, ErrorCode and
 * ErrorPosition are checked as well.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "compile/compile_step.hpp"
#include "compile/placement.hpp"

namespace sb {
namespace {

// Allocates n + 1 default records so that indices 0 through n are valid, and sets exists on the
// table.
RunState with_segments(int n) {
    RunState st;
    st.Segments.records.assign(static_cast<std::size_t>(n) + 1, SegmentRecord{});
    st.Segments.exists = true;
    return st;
}

// Overwrites only Kind and ValueA, so a later call on the same segment replaces the earlier kind.
void put(RunState& st, int s, std::uint8_t kind, std::int16_t a = 0) {
    st.Segments[s].Kind = kind;
    st.Segments[s].ValueA = a;
}

// Reduction points from `from` on, with their values.
std::map<int, int> points(const RunState& st, int from = 0) {
    // Keys come out sorted, so the comparison ignores the order in which points were placed.
    // Passing 31 drops the points placed ahead of a start at 30.
    std::map<int, int> out;
    for (int s = from; s <= st.Segments.last(); ++s)
        if (st.Segments[s].Kind == ReductionPoint) out[s] = st.Segments[s].ValueA;
    return out;
}

// Every freshly placed point is expected to carry the value 180.
std::map<int, int> at180(std::initializer_list<int> segments) {
    std::map<int, int> out;
    for (int s : segments) out[s] = 180;
    return out;
}

// A segment to preset before the run, used either to occupy it or to seed an existing
// ReductionPoint with a chosen value.
struct Placed {
    int s;
    std::uint8_t kind;
    std::int16_t a;
};

// The three expected points match those produced by a start placed directly at 399 in the next
// test.
TEST(PostProcessing, ShippedSlowdown) {
    RunState st = with_segments(1000);
    memo_rallentamento(st, 19900, 30, 150, 1, 1, 0);
    post_processing(st);
    EXPECT_EQ(st.ErrorCode, 0);
    EXPECT_EQ(points(st), at180({381, 388, 394}));
}

TEST(PostProcessing, WindowsAheadOfAStart) {
    struct Case {
        int start;
        std::vector<int> taken;
        std::map<int, int> want;
        std::int32_t code;
    };
    // Points are aimed at start − 18, − 11 and − 5, which gives 381, 388 and 394 for a start at
    // 399. Each target can slide back up to two segments. When all three are taken, the point is
    // dropped and code 12 is raised. Targets below 3 are skipped without error: a start at 13
    // gives only 8, because 13 − 11 = 2 is skipped, while a start at 14 gives both 3 and 9.
    const Case cases[] = {
        {399, {}, at180({381, 388, 394}), 0},
        {399, {394}, at180({381, 388, 393}), 0},
        {399, {394, 393}, at180({381, 388, 392}), 0},
        {399, {394, 393, 392}, at180({381, 388}), 12},
        {399, {381, 380, 379}, at180({388, 394}), 12},
        {7, {}, {}, 0},
        {8, {}, at180({3}), 0},
        {13, {}, at180({8}), 0},
        {14, {}, at180({3, 9}), 0},
        {20, {}, at180({9, 15}), 0},
        {21, {}, at180({3, 10, 16}), 0},
    };
    for (const auto& c : cases) {
        RunState st = with_segments(1000);
        put(st, c.start, SlowdownStart, 120);  // fast: no points along it
        put(st, c.start + 2, SlowdownEnd, 120);
        for (int s : c.taken) put(st, s, SignboardSegment);
        post_processing(st);
        EXPECT_EQ(points(st), c.want) << c.start;
        EXPECT_EQ(st.ErrorCode, c.code) << c.start;
        if (c.code) {
            // The error position is the start segment times 50.
            EXPECT_EQ(st.ErrorPosition, c.start * 50);
        }
    }
}

TEST(PostProcessing, PointsAlongASlowSlowdown) {
    struct Case {
        const char* name;
        int n;
        std::int16_t speed;
        int end;  // 0 = no end follows
        std::vector<int> taken;
        std::map<int, int> want;  // points after the start
        std::int32_t code, position;
    };
    // From a start at 30 with speed below 110, points fall every 8 segments (38, 46, 54) while
    // they stay before the end. If 38 is taken, 37 is used and the spacing continues from there
    // (45, 53). If 37 is also taken, the point moves forward to 39. With 37 to 39 all taken, code
    // 13 is raised at 38 × 50 = 1900. When there is no end, the scan stops at N.
    const Case cases[] = {
        {"speed 110", 100, 110, 60, {}, {}, 0, 0},
        {"speed 109", 100, 109, 60, {}, at180({38, 46, 54}), 0, 0},
        {"end 7 after the start", 100, 109, 37, {}, {}, 0, 0},
        {"end 8 after the start", 100, 109, 38, {}, at180({37}), 0, 0},
        {"m = 8 taken", 100, 50, 60, {38}, at180({37, 45, 53}), 0, 0},
        {"m = 8 and one back taken", 100, 50, 60, {38, 37}, at180({39, 47, 55}), 0, 0},
        {"no room", 100, 50, 60, {37, 38, 39}, {}, 13, 1900},
        {"no end: scan stops at N", 60, 50, 0, {}, at180({38, 46, 54}), 0, 0},
        {"no end, no room at N", 38, 50, 0, {37, 38}, {}, 13, 1900},
    };
    for (const auto& c : cases) {
        RunState st = with_segments(c.n);
        put(st, 30, SlowdownStart, c.speed);
        if (c.end) put(st, c.end, SlowdownEnd, c.speed);
        for (int s : c.taken) put(st, s, SignboardSegment);
        post_processing(st);
        EXPECT_EQ(points(st, 31), c.want) << c.name;
        EXPECT_EQ(st.ErrorCode, c.code) << c.name;
        if (c.code) {
            EXPECT_EQ(st.ErrorPosition, c.position) << c.name;
        }
    }
}

TEST(PostProcessing, PointBeforeTheFirstSignalAfterASlowdown) {
    struct Case {
        const char* name;
        int n;
        std::int16_t speed;
        int end;  // 0 = no end follows
        std::vector<int> signals, taken;
        std::map<int, int> want;  // points after the start
        std::int32_t code;
    };
    // The point goes one segment before the first signal lying up to 12 segments past the end. A
    // signal at 52 with the end at 40 yields 51, but a signal at 53 yields nothing. When the
    // segment before the signal is the end itself, as with a signal at 41, the point lands at 39.
    // With both fallbacks taken, code 13 is raised at the end segment times 50.
    const Case cases[] = {
        {"12 after the end", 100, 120, 40, {52}, {}, at180({51}), 0},
        {"13 after the end", 100, 120, 40, {53}, {}, {}, 0},
        {"only the first signal", 100, 120, 40, {45, 50}, {}, at180({44}), 0},
        {"just after the end", 100, 120, 40, {41}, {}, at180({39}), 0},
        {"one back", 100, 120, 40, {45}, {44}, at180({43}), 0},
        {"no room", 100, 120, 40, {45}, {44, 43}, {}, 13},
        {"after rule 3", 100, 50, 40, {45}, {}, at180({38, 44}), 0},
        {"fast, no end, signal at N", 50, 120, 0, {50}, {}, at180({49}), 0},
        {"slow, no end, signal at N", 50, 50, 0, {50}, {}, at180({38, 46, 49}), 0},
    };
    for (const auto& c : cases) {
        RunState st = with_segments(c.n);
        put(st, 30, SlowdownStart, c.speed);
        if (c.end) put(st, c.end, SlowdownEnd, c.speed);
        for (int s : c.signals) put(st, s, SignalSegment);
        for (int s : c.taken) put(st, s, SignboardSegment);
        post_processing(st);
        EXPECT_EQ(points(st, 31), c.want) << c.name;
        EXPECT_EQ(st.ErrorCode, c.code) << c.name;
        if (c.code) {
            EXPECT_EQ(st.ErrorPosition, c.end * 50) << c.name;
        }
    }
}

TEST(PostProcessing, SignalsBeforeAWarningBoard) {
    struct Case {
        const char* name;
        std::vector<int> boards, signals;
        std::vector<Placed> before;
        std::map<int, int> want;
        std::int32_t code, position;
    };
    // For a board at 30, any signal within 20 segments back (here 10 to 29) gets a point just
    // before it. An existing point at or below 180 is kept as is, while 270 is lowered to 180. A
    // free segment is preferred over capping, so a free 23 beats capping 24. Code 11 is raised at
    // signal × 50, for example 25 × 50 = 1250. Three boards sharing signal 100 end up with two
    // points, 99 and 98.
    const Case cases[] = {
        {"free", {30}, {25}, {}, at180({24}), 0, 0},
        {"one back", {30}, {25}, {{24, SignboardSegment, 0}}, at180({23}), 0, 0},
        {"cap keeps 120", {30}, {25}, {{24, ReductionPoint, 120}, {23, SignboardSegment, 0}}, {{24, 120}}, 0, 0},
        {"cap lowers 270", {30}, {25}, {{24, ReductionPoint, 270}, {23, SignboardSegment, 0}}, {{24, 180}}, 0, 0},
        {"cap two back", {30}, {25}, {{24, SignboardSegment, 0}, {23, ReductionPoint, 270}}, {{23, 180}}, 0, 0},
        {"free preferred to a cap", {30}, {25}, {{24, ReductionPoint, 270}}, {{23, 180}, {24, 270}}, 0, 0},
        {"no room", {30}, {25}, {{24, SignboardSegment, 0}, {23, SignboardSegment, 0}}, {}, 11, 1250},
        {"20 segments back", {30}, {29, 10}, {}, at180({9, 28}), 0, 0},
        {"21 segments back", {30}, {9}, {}, {}, 0, 0},
        {"board in 3", {3}, {2, 1}, {}, {}, 0, 0},
        {"board in 4", {4}, {3}, {}, at180({2}), 0, 0},
        {"board in 4, no room", {4}, {3}, {{2, SignboardSegment, 0}, {1, SignboardSegment, 0}}, {}, 11, 150},
        {"three boards, one signal", {105, 110, 115}, {100}, {}, at180({98, 99}), 0, 0},
        {"three boards, capped", {105, 110, 115}, {100}, {{99, ReductionPoint, 270}}, {{98, 180}, {99, 180}}, 0, 0},
    };
    for (const auto& c : cases) {
        RunState st = with_segments(200);
        for (int s : c.boards) put(st, s, SlowdownWarning, 30);
        for (int s : c.signals) put(st, s, SignalSegment, 11);
        for (const auto& p : c.before) put(st, p.s, p.kind, p.a);
        post_processing(st);
        EXPECT_EQ(points(st), c.want) << c.name;
        EXPECT_EQ(st.ErrorCode, c.code) << c.name;
        if (c.code) {
            EXPECT_EQ(st.ErrorPosition, c.position) << c.name;
        }
    }
}

TEST(PostProcessing, LastTwoSegmentsAreNeverVisited) {
    struct Case {
        int at;
        std::uint8_t kind;
        std::map<int, int> want;
    };
    // With N = 50, marks at 49 or 50 are ignored, while a start at 48 gives 48 − 18, 48 − 11 and
    // 48 − 5.
    const Case cases[] = {
        {49, SlowdownStart, {}},
        {50, SlowdownStart, {}},
        {48, SlowdownStart, at180({30, 37, 43})},
        {49, SlowdownWarning, {}},
        {48, SlowdownWarning, at180({44})},
    };
    for (const auto& c : cases) {
        RunState st = with_segments(50);
        put(st, c.at, c.kind, 120);
        put(st, 45, SignalSegment, 11);
        post_processing(st);
        EXPECT_EQ(points(st), c.want) << c.at;
    }
}

TEST(PostProcessing, LaterSegmentsSeeEarlierPoints) {
    RunState st = with_segments(100);
    // The end at 45 leaves room for just one point along this start, at 38, since 46 lies past it.
    put(st, 30, SlowdownStart, 50);
    put(st, 43, SlowdownStart, 120);
    put(st, 45, SlowdownEnd, 50);
    post_processing(st);
    // 12, 19, 25, 38 for the first start; the second finds 38 and 25 taken.
    EXPECT_EQ(points(st), at180({12, 19, 24, 25, 32, 37, 38}));
}

TEST(PostProcessing, KeepsTheLastErrorAndLeavesOthersAlone) {
    RunState st = with_segments(100);
    set_error(st, 15, 123456);
    // With no marks, an error set before the run is left untouched.
    post_processing(st);
    EXPECT_EQ(st.ErrorCode, 15);
    EXPECT_EQ(st.ErrorPosition, 123456);

    put(st, 30, SlowdownStart, 120);
    put(st, 32, SlowdownEnd, 120);
    for (int s : {25, 24, 23}) put(st, s, SignboardSegment);
    put(st, 60, SlowdownWarning, 30);
    put(st, 55, SignalSegment, 11);
    put(st, 54, SignboardSegment);
    put(st, 53, SignboardSegment);
    // The window at 25 is full, raising code 12 at 30 × 50. Later, the signal at 55 has 54 and 53
    // taken, raising code 11. Only the code-11 error from segment 55 remains afterwards.
    post_processing(st);
    EXPECT_EQ(st.ErrorCode, 11);
    EXPECT_EQ(st.ErrorPosition, 55 * 50);
}

TEST(PostProcessing, TinyTablesAreLeftAlone) {
    for (int n : {0, 1, 2}) {
        RunState st = with_segments(n);
        // Every segment is a start, yet no point appears, because the last two segments are
        // skipped and all targets fall below 3.
        for (int s = 0; s <= n; ++s) put(st, s, SlowdownStart, 10);
        post_processing(st);
        EXPECT_TRUE(points(st).empty());
    }
}

}  // namespace
}  // namespace sb
