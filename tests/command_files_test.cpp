// Each command reads and writes only through the file layer its program hands it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faulty_files.hpp"
#include "platform/encoding.hpp"
#include "tool/commands.hpp"
#include "tool/live_build.hpp"
#include "tool_process.hpp"

namespace sb::testing_tool {
namespace {

// Each test starts from description files written into src and compiled into out, so the commands
// have real inputs; an ASSERT failing in SetUp stops the test before its body runs.
class CommandFiles : public ToolTest {
protected:
    void SetUp() override {
        ASSERT_EQ(tool({"descriptions", "--out", "src"}).status, 0);
        ASSERT_EQ(tool({"compile", "--route", route(), "--service", service(), "--out", "out"}).status, 0);
    }
    std::string at(const std::string& name) const { return utf8_of(dir_ / path_from_utf8(name)); }
    std::string route() const { return at("src/Canicattì_ZivuzodazI_linea.txt"); }
    std::string service() const { return at("src/Canicattì_ZivuzodazI_823-.txt"); }

    // Runs the command in process on `files`; its status and standard error.
    static Outcome run(int (*command)(const tool::Args&, FileLayer&), const tool::Args& args, FileLayer& files) {
        // Standard output is captured only to keep it off the test log, and is thrown away.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = command(args, files);
        testing::internal::GetCapturedStdout();
        return Outcome{status, "", testing::internal::GetCapturedStderr()};
    }
};

TEST_F(CommandFiles, EveryCommandReadsThroughItsLayer) {
    const struct {
        const char* name;
        int (*command)(const tool::Args&, FileLayer&);
        tool::Args args;
    } cases[] = {
        {"inspect", tool::cmd_inspect, {at("out/Canicattì_ZivuzodazI_823.dat")}},
        {"plot", tool::cmd_plot, {"--dir", at("out"), "--out", at("disegno.svg")}},
        {"compile", tool::cmd_compile, {"--route", route(), "--service", service(), "--out", at("altro")}},
        {"decompile", tool::cmd_decompile, {"--dir", at("out"), "--out", at("ricavate")}},
    };
    for (const auto& c : cases) {
        test::FaultyFiles files;
        // Every case gets a fresh layer whose reads fail with EIO; the command must report
        // "Impossibile leggere" and end with 1, and the layer's read count shows the failed read
        // went through it, not straight to disk.
        files.fail_from(test::Op::Read, 1, EIO);
        const Outcome r = run(c.command, c.args, files);
        EXPECT_EQ(r.status, 1) << c.name << ":\n" << r.err;
        EXPECT_NE(r.err.find("Impossibile leggere"), std::string::npos) << c.name << ":\n" << r.err;
        EXPECT_GT(files.operations(test::Op::Read), 0) << c.name;
    }
}

TEST_F(CommandFiles, PlotWritesItsDrawingThroughItsLayer) {
    test::FaultyFiles files;
    // Only opens fail here, with ENOSPC, so the drawing cannot be written; the file missing on
    // disk shows the command wrote nothing past its layer.
    files.fail_from(test::Op::Open, 1, ENOSPC);
    const Outcome r = run(tool::cmd_plot, {"--dir", at("out"), "--out", at("disegno.svg")}, files);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Impossibile scrivere"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "disegno.svg"));
}

TEST_F(CommandFiles, ThePreviewReadsAndWritesThroughItsLayer) {
    tool::LiveSetup setup{path_from_utf8(route()), path_from_utf8(service()), {}, {}, dir_ / "anteprima"};
    setup.scenario_name = "Prova";
    setup.train_number = "1";
    test::FaultyFiles files;
    setup.files = &files;
    // build_live reports through its diagnostics rather than standard error, and the first one
    // must carry the read failure.
    files.fail_from(test::Op::Read, 1, EIO);
    const tool::LiveResult unread = tool::build_live(setup);
    EXPECT_EQ(unread.status, 1);
    ASSERT_FALSE(unread.diagnostics().empty());
    EXPECT_NE(unread.diagnostics().front().message.find("Impossibile leggere"), std::string::npos);

    test::FaultyFiles full;
    setup.files = &full;
    // This second layer fails opens instead, so the sources can be read but nothing written:
    // written stays empty and no Prova_1.dat appears in the output folder.
    full.fail_from(test::Op::Open, 1, ENOSPC);
    testing::internal::CaptureStderr();
    const tool::LiveResult unwritten = tool::build_live(setup);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(unwritten.status, 1);
    EXPECT_TRUE(unwritten.written.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "anteprima" / "Prova_1.dat"));
}

}  // namespace
}  // namespace sb::testing_tool
