#include <gtest/gtest.h>

#include <string>

#include "tool/options.hpp"

namespace sb::tool {
namespace {

Options declared() {
    Options o;
    o.value("--out").value("--name").flag("--help");
    return o;
}

TEST(Options, ReadsValuesSwitchesAndOperands) {
    Options o = declared();
    ASSERT_EQ(o.parse({"a", "--out", "dir", "--name=x=y", "-", "--help", "--", "--out", "b"}), std::nullopt);
    EXPECT_EQ(o.get("--out"), "dir");
    EXPECT_EQ(o.get("--name"), "x=y");
    EXPECT_TRUE(o.has("--help"));
    EXPECT_EQ(o.operands(), (Args{"a", "-", "--out", "b"}));

    ASSERT_EQ(o.parse({"--out="}), std::nullopt);  // a second parse starts afresh
    EXPECT_EQ(o.get("--out"), "");
    EXPECT_FALSE(o.has("--name"));
    EXPECT_TRUE(o.operands().empty());
}

TEST(Options, ReportsMistakes) {
    const struct {
        Args args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "opzione sconosciuta \"--bogus\""},
        {{"--bogus=1"}, "opzione sconosciuta \"--bogus\""},
        {{"-o", "x"}, "opzione sconosciuta \"-o\""},
        {{"--out"}, "manca il valore dell'opzione --out"},
        {{"--out", "--help"}, "manca il valore dell'opzione --out"},
        {{"--out", "a", "--out=b"}, "l'opzione --out è ripetuta"},
        {{"--help=yes"}, "l'opzione --help non vuole un valore"},
    };
    for (const auto& c : cases) {
        Options o = declared();
        EXPECT_EQ(o.parse(c.args), std::optional<std::string>(c.message)) << testing::PrintToString(c.args);
    }
}

}  // namespace
}  // namespace sb::tool
