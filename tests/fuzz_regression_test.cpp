// The fuzzers' checks in the ordinary test suite: over the committed seeds,
// and over every input that once found a fault (fuzz/regressions/<target>/,
// each named after what it found), so that a fixed fault stays fixed.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fuzz/compile_check.hpp"
#include "fuzz/decompile_check.hpp"
#include "fuzz/inspect_check.hpp"
#include "test_support.hpp"

namespace sb {
namespace {

namespace fs = std::filesystem;

// Runs `check` on every file of the target's seeds and findings; returns how many.
int replay(const std::string& target, const std::function<std::string(std::string_view)>& check) {
    int inputs = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(SB_SOURCE_DIR) / "fuzz" / kind / target;
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            ++inputs;
            testing::internal::CaptureStderr();
            const std::string broken = check(test::slurp(entry.path()));
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(broken, "") << entry.path();
        }
    }
    return inputs;
}

TEST(FuzzRegression, CompileInputs) { EXPECT_GT(replay("compile", fuzz::compile_and_check), 0); }

TEST(FuzzRegression, InspectInputs) { EXPECT_GT(replay("inspect", fuzz::decode_and_check), 0); }

TEST(FuzzRegression, DecompileInputs) { EXPECT_GT(replay("decompile", fuzz::decompile_and_check), 0); }

}  // namespace
}  // namespace sb
