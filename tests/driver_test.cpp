/*
 * Checks that to_cp1252 and to_utf8 from driver/encoding.hpp round-trip the scenario name, with ì
 * becoming the single byte 0xEC.
 */
#include <gtest/gtest.h>

#include "driver/encoding.hpp"

namespace sb {
namespace {

TEST(Encoding, RoundTripsTheScenarioName) {
    const auto name = to_cp1252("Canicattì_ZivuzodazI");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->size(), 20u);
    EXPECT_EQ(static_cast<unsigned char>((*name)[8]), 0xEC);
    EXPECT_EQ(to_utf8(*name), "Canicattì_ZivuzodazI");
}

}  // namespace
}  // namespace sb
