/*
 * Tests conversion between UTF-8 and code page 1252: to_cp1252 gives an empty optional for
 * characters the page lacks and for malformed UTF-8, to_utf8 shows undefined bytes as U+FFFD,
 * w1252 throws, and lower_cp1252 lowers accented capitals.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/encoding.hpp"

namespace sb {
namespace {

TEST(Encoding, RoundTripsTheScenarioName) {
    const auto name = to_cp1252("Canicattì_ZivuzodazI");
    ASSERT_TRUE(name);
    // ì takes two bytes in the 21-byte UTF-8 name but only one here, 0xEC at index 8.
    EXPECT_EQ(name->size(), 20u);
    EXPECT_EQ(static_cast<unsigned char>((*name)[8]), 0xEC);
    EXPECT_EQ(to_utf8(*name), "Canicattì_ZivuzodazI");
}

TEST(Encoding, ConvertsBothWaysAndRefusesWhatItCannotHold) {
    struct Case {
        std::string utf8;
        std::optional<std::string> cp1252;
    };
    const std::vector<Case> cases = {
        {"°àèìòù", "\xB0\xE0\xE8\xEC\xF2\xF9"},
        {"€‚Š", "\x80\x82\x8A"},
        {"plain ASCII", "plain ASCII"},
        {"Ω", std::nullopt},           // outside the code page
        {"\xC3", std::nullopt},        // truncated sequence
        {"\xC0\xAF", std::nullopt},    // overlong
        {"\xED\xA0\x80", std::nullopt},  // surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_cp1252(c.utf8), c.cp1252) << c.utf8;
        if (c.cp1252) {
            EXPECT_EQ(to_utf8(*c.cp1252), c.utf8);
        }
    }
    EXPECT_EQ(to_utf8("\x81"), "\xEF\xBF\xBD");  // undefined byte shows as U+FFFD
    EXPECT_THROW(w1252("Ω"), std::logic_error);
}

TEST(Encoding, LowerCaseInTheCodePage) {
    // × stays as it is, while Ÿ lowers to ÿ.
    EXPECT_EQ(lower_cp1252(w1252("CANICATTÌ_ÀÉ×Ÿ")), w1252("canicattì_àé×ÿ"));
}

}  // namespace
}  // namespace sb
