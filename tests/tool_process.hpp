#pragma once
// Runs scenario_tool as a separate process inside a private temporary directory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace sb::testing_tool {

namespace fs = std::filesystem;

using Outcome = test::ProcessResult;  // status -1 when killed by a signal
using test::slurp;
using test::spit;

// The tool's output with every path separator a slash: a path it joins itself
// has the system's separator (a backslash on Windows, doubled in JSON).
inline std::string with_slashes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i] == '\\' ? '/' : text[i];
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
    }
    return out;
}

class ToolTest : public ::testing::Test {
protected:
    // Runs "scenario_tool ARGS..." with the temporary directory as working directory.
    Outcome tool(std::vector<std::string> args) const {
        args.insert(args.begin(), SB_TOOL_PATH);
        return test::run_process(std::move(args), dir_);
    }

    test::TempDir temp_;
    fs::path dir_ = temp_.path();
};

}  // namespace sb::testing_tool
