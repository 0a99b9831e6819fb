// Generated description pairs go compile -> decompile -> compile: a clean
// build must come back byte for byte, a build with errors either does or is
// refused; and decompiling the round trip's output gives the same text.

#include <gtest/gtest.h>

#include <sstream>

#include "decompile_support.hpp"
#include "description_generator.hpp"

namespace sb::test {
namespace {

constexpr std::uint32_t PairsPerShard = 1000;

class DecompileProperty : public ::testing::TestWithParam<std::uint32_t> {};

// Compiles the pair of `seed`, decompiles it and compiles the result again;
// counts clean builds and identical round trips.
void round_trip(std::uint32_t seed, int& clean, int& identical) {
    const DescriptionPair pair = generate_descriptions(seed);
    const bool plan = seed % 4 != 0;
    const CompiledFiles built = compile_in_memory(pair.route, pair.service, plan);
    if (built.status != 0 && built.status != 2) return;  // nothing written
    clean += built.status == 0;
    const tool::Decompilation d = tool::decompile(scenario_of(built));
    if (!d.identical()) {
        std::ostringstream why;
        for (const auto& p : d.problems) why << p.where << ": " << p.what << '\n';
        EXPECT_EQ(built.status, 2) << "seed " << seed << ": a clean build was refused\n" << why.str();
        return;
    }
    ++identical;
    const CompiledFiles again = compile_in_memory(d.route, d.service, plan);
    // The rules' own errors (11 to 13) come with the tables, whatever wrote them.
    ASSERT_TRUE(again.status == 0 || again.status == 2) << "seed " << seed;
    ASSERT_TRUE(again.dat == built.dat && again.sim == built.sim && again.plan == built.plan) << "seed " << seed;
    const tool::Decompilation twice = tool::decompile(scenario_of(again));
    ASSERT_EQ(twice.route, d.route) << "seed " << seed;
    ASSERT_EQ(twice.service, d.service) << "seed " << seed;
}

TEST_P(DecompileProperty, CompiledPairsComeBackIdenticalOrAreRefusedAfterErrors) {
    int clean = 0, identical = 0;
    for (std::uint32_t i = 0; i < PairsPerShard; ++i) round_trip(GetParam() * PairsPerShard + i, clean, identical);
    // The generator must keep producing mostly clean builds, or the test proves little.
    EXPECT_GT(clean, static_cast<int>(PairsPerShard) / 2);
    EXPECT_GE(identical, clean);
}

// Seeds outside the CI range that once were refused although they built clean.
TEST(DecompilePropertySeeds, OnceRefusedCleanBuildsComeBackIdentical) {
    for (const std::uint32_t seed : {21866u, 22244u}) {
        int clean = 0, identical = 0;
        round_trip(seed, clean, identical);
        EXPECT_EQ(clean, 1) << "seed " << seed;
        EXPECT_EQ(identical, 1) << "seed " << seed;
    }
}

// Ten shards of a thousand pairs: CTest runs them side by side.
INSTANTIATE_TEST_SUITE_P(Shards, DecompileProperty, ::testing::Range<std::uint32_t>(0, 10));

}  // namespace
}  // namespace sb::test
