/*
 * Compiles generated scenarios straight through memorizza_percorso into a temporary folder and
 * requires each run to end with ErrorCode 0. It checks that the generator's counts match the
 * densities it is built for, and that the segment table holds each kind of object as often as the
 * generator placed it. Sizes of the track plan and segment files are compared with values derived
 * from the route length. Two further tests look at the generator alone: equal lengths give equal
 * texts, and lengths it cannot fill throw invalid_argument.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "bench/large_scenario.hpp"
#include "compile/compile_step.hpp"
#include "compile/error_messages.hpp"
#include "model/file_names.hpp"
#include "content/scenario_names.hpp"
#include "test_support.hpp"

namespace sb {
namespace {

using bench::GeneratedScenario;
using bench::generate_scenario;

// The temporary folder lives as long as the state whose OutputDir names it, so the files can still
// be measured after compile returns.
struct Compiled {
    std::unique_ptr<RunState> st = std::make_unique<RunState>();
    test::TempDir dir;
};

std::unique_ptr<Compiled> compile(const GeneratedScenario& g) {
    auto out = std::make_unique<Compiled>();
    RunState& st = *out->st;
    set_scenario_names(st);
    st.OutputDir = out->dir.path();
    MemoryDescription route("linea.txt", g.route), service("servizio.txt", g.service);
    Descriptions d{route, service};
    std::int32_t j = 1;
    memorizza_percorso(st, j, d);
    return out;
}

// Each comparison adds 1 when true and 0 when false.
int count_kind(const SegmentTable& t, SegmentKind kind) {
    int n = 0;
    for (const auto& r : t.records) n += r.Kind == kind;
    return n;
}

// Bytes of "_linea.dat" for a complete plan of metres 0 to M (two halves:
// two 16-bit metres, doubles up to M - 2, two empty metres).
std::uintmax_t plan_file_size(long long route_length) {
    // Per half (x, then y): 4 bytes for each of the two 16-bit metres, 10 bytes for each double
    // from metre 2 to M − 2 (M − 3 metres), and 2 bytes for each of the two empty metres. For M =
    // 5 this is 8 + 20 + 4 = 32 bytes, the "complete" case of the track plan bytes test.
    const long long M = route_length + RunOutMetres;
    return static_cast<std::uintmax_t>(2 * (2 * 4 + 10 * (M - 3) + 2 * 2));
}

TEST(GeneratedScenario, LargestRouteCompilesCleanlyWithEveryObjectInPlace) {
    const GeneratedScenario g = generate_scenario(bench::LargestRoute);
    const auto c = compile(g);
    const RunState& st = *c->st;
    ASSERT_EQ(st.ErrorCode, 0) << describe_error(st) << " at line " << st.ErrorSource.line;

    // The densities the benchmark claims.
    EXPECT_GE(g.curves, 4900);  // about one every 200 m
    EXPECT_EQ(g.gradients, 20000);
    EXPECT_EQ(g.zones, MaxZones);
    EXPECT_EQ(g.stations + g.signboards, 78);
    EXPECT_GE(g.signals, 1990);  // about one every 500 m
    EXPECT_EQ(g.slowdowns, 20);
    EXPECT_EQ(g.speed_boards, 100);

    // Every object was placed where the reader put it, none lost to another.
    ASSERT_EQ(st.Segments.last(), 20140);
    EXPECT_EQ(st.ZoneCount, MaxZones);
    EXPECT_EQ(count_kind(st.Segments, SignalSegment), g.signals);
    EXPECT_EQ(count_kind(st.Segments, StationMark), g.stations);
    EXPECT_EQ(count_kind(st.Segments, SpeedBoard), g.speed_boards);
    EXPECT_EQ(count_kind(st.Segments, SignboardSegment), g.signboards);
    EXPECT_EQ(count_kind(st.Segments, SlowdownStart), g.slowdowns);
    EXPECT_EQ(count_kind(st.Segments, SlowdownEnd), g.slowdowns);
    EXPECT_EQ(count_kind(st.Segments, SlowdownWarning), g.slowdowns);
    // Each slowdown is expected to add exactly four approach records, while reduction points are
    // only bounded from below.
    EXPECT_EQ(count_kind(st.Segments, SlowdownApproach), 4 * g.slowdowns);
    EXPECT_GT(count_kind(st.Segments, ReductionPoint), 3 * g.slowdowns);
    // The slot at index g.stations and the slot at FirstSignboardSlot − signboards + 1 are the far
    // ends the test expects the stations and the signboards to reach.
    EXPECT_EQ(st.Scenario[static_cast<std::size_t>(g.stations)].text, "LOCALITA 39");
    EXPECT_FALSE(st.Scenario[static_cast<std::size_t>(FirstSignboardSlot - g.signboards + 1)].text.empty());
    EXPECT_EQ(st.Plan.cursor, bench::LargestRoute + RunOutMetres - 1);

    EXPECT_EQ(std::filesystem::file_size(output_path(st, OutputFile::TrackPlanFile)), plan_file_size(g.route_length));
    EXPECT_EQ(std::filesystem::file_size(output_path(st, OutputFile::SegmentFile)), 15u * 20141u);
}

TEST(GeneratedScenario, ShorterRoutesCompileCleanlyAtTheSameDensity) {
    for (const std::int32_t length : {20000, 100000, 300000}) {
        const GeneratedScenario g = generate_scenario(length);
        const auto c = compile(g);
        const RunState& st = *c->st;
        EXPECT_EQ(st.ErrorCode, 0) << length << ": " << describe_error(st) << " at line " << st.ErrorSource.line;
        // For 20000 m: 400 gradients, curves within 10 of 100, and signals within 3 of 40.
        EXPECT_EQ(g.gradients, length / 50) << length;
        EXPECT_NEAR(g.curves, length / 200, length / 2000) << length;
        EXPECT_NEAR(g.signals, length / 500, 3) << length;
        EXPECT_EQ(count_kind(st.Segments, SignalSegment), g.signals) << length;
        EXPECT_EQ(count_kind(st.Segments, StationMark), g.stations) << length;
        EXPECT_EQ(count_kind(st.Segments, SlowdownStart), g.slowdowns) << length;
        EXPECT_EQ(std::filesystem::file_size(output_path(st, OutputFile::TrackPlanFile)), plan_file_size(length))
            << length;
    }
}

TEST(GeneratedScenario, SameLengthSameBytes) {
    const GeneratedScenario a = generate_scenario(100000), b = generate_scenario(100000);
    EXPECT_EQ(a.route, b.route);
    EXPECT_EQ(a.service, b.service);
    // A length only one step of 50 m longer must give a different route.
    EXPECT_NE(generate_scenario(100050).route, a.route);
}

TEST(GeneratedScenario, RefusesLengthsItCannotFill) {
    // 19950 is below the shortest length the test accepts, and 100025, unlike the accepted 100050,
    // is not a multiple of 50.
    EXPECT_THROW(generate_scenario(19950), std::invalid_argument);
    EXPECT_THROW(generate_scenario(bench::LargestRoute + 50), std::invalid_argument);
    EXPECT_THROW(generate_scenario(100025), std::invalid_argument);
}

}  // namespace
}  // namespace sb
