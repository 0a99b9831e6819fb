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
