// The longest route the reader accepts, with every kind of object, at the
// limits of zones and of station and signboard slots, compiles cleanly.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>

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

struct Compiled {
    std::unique_ptr<RunState> st = std::make_unique<RunState>(system_files());
    test::TempDir dir;
};

std::unique_ptr<Compiled> compile(const GeneratedScenario& g) {
    auto out = std::make_unique<Compiled>();
    RunState& st = *out->st;
    set_scenario_names(st);
    st.OutputDir = out->dir.path();
    MemoryDescription route("linea.txt", g.route), service("servizio.txt", g.service);
    Descriptions d{route, service};
    memorizza_percorso(st, true, d);
    return out;
}

int count_kind(const SegmentTable& t, SegmentKind kind) {
    int n = 0;
    for (const auto& r : t.records) n += r.Kind == kind;
    return n;
}

// Bytes of "_linea.dat" for a complete plan of metres 0 to M (two halves:
// two 16-bit metres, doubles up to M - 2, two empty metres).
std::uintmax_t plan_file_size(long long route_length) {
    const long long M = route_length + RunOutMetres;
    return static_cast<std::uintmax_t>(2 * (2 * 4 + 10 * (M - 3) + 2 * 2));
}

TEST(LargestRoute, CompilesWithEveryObjectInPlace) {
    const GeneratedScenario g = generate_scenario(bench::LargestRoute);
    const auto c = compile(g);
    const RunState& st = *c->st;
    ASSERT_EQ(st.ErrorCode, 0) << describe_error(st) << " at line " << st.ErrorSource.line;

    // At the reader's limits: 80 zones, 78 stations and signboards together.
    ASSERT_EQ(g.zones, MaxZones);
    ASSERT_EQ(g.stations + g.signboards, 78);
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
    EXPECT_EQ(count_kind(st.Segments, SlowdownApproach), 4 * g.slowdowns);
    EXPECT_GT(count_kind(st.Segments, ReductionPoint), 3 * g.slowdowns);
    EXPECT_EQ(st.Scenario[static_cast<std::size_t>(g.stations)].text, "LOCALITA 39");
    EXPECT_FALSE(st.Scenario[static_cast<std::size_t>(FirstSignboardSlot - g.signboards + 1)].text.empty());
    EXPECT_EQ(st.Plan.cursor, bench::LargestRoute + RunOutMetres - 1);

    EXPECT_EQ(std::filesystem::file_size(output_path(st, OutputFile::TrackPlanFile)), plan_file_size(g.route_length));
    EXPECT_EQ(std::filesystem::file_size(output_path(st, OutputFile::SegmentFile)), 15u * 20141u);
}

}  // namespace
}  // namespace sb
