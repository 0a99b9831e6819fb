// The eight files of the shipped run, byte for byte against the copies in
// tests/golden: the two descriptions the run writes and deletes again, the
// three documents and the three binary files. A changed letter anywhere fails.
// After a deliberate change, copy the new files over the golden ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "builder/form_load.hpp"
#include "content/scenario_names.hpp"
#include "faulty_files.hpp"
#include "model/file_names.hpp"
#include "test_support.hpp"

namespace sb {
namespace {

namespace fs = std::filesystem;

struct Golden {
    OutputFile file;
    const char* copy;  // in tests/golden
    bool kept;         // still on disk when the run ends
};

const Golden goldens[] = {
    {OutputFile::RouteDescription, "linea.txt", false},
    {OutputFile::ServiceDescription, "823-.txt", false},
    {OutputFile::RouteNotes, "823_note.txt", true},
    {OutputFile::SlowdownOrder, "823_rallentamenti.txt", true},
    {OutputFile::TimetableSheet, "823_scheda_treno.txt", true},
    {OutputFile::TrackPlanFile, "linea.dat", true},
    {OutputFile::ScenarioFile, "823.sim", true},
    {OutputFile::SegmentFile, "823.dat", true},
};

std::string golden_bytes(const Golden& g) {
    const fs::path path = fs::path(SB_SOURCE_DIR) / "tests" / "golden" / g.copy;
    if (!fs::exists(path)) throw std::runtime_error("missing golden copy " + path.string());
    return test::slurp(path);
}

// A message that fits on a screen even for the megabyte of the track plan.
testing::AssertionResult same_bytes(const std::string& written, const std::string& golden) {
    if (written == golden) return testing::AssertionSuccess();
    const auto at = std::mismatch(written.begin(), written.end(), golden.begin(), golden.end());
    const auto offset = static_cast<std::size_t>(at.first - written.begin());
    const auto around = [&](const std::string& s) {
        const std::size_t from = offset < 20 ? 0 : offset - 20;
        return testing::PrintToString(s.substr(from, 40));
    };
    return testing::AssertionFailure() << written.size() << " bytes written, " << golden.size()
                                       << " in the golden copy; first difference at byte " << offset
                                       << "\n  written: " << around(written) << "\n  golden:  " << around(golden);
}

fs::path shipped_path(const fs::path& dir, OutputFile file) {
    return output_path(shipped_scenario(dir), file);
}

// In process, so that the files the run deletes are seen as it wrote them.
TEST(Golden, EveryFileOfTheRunAsWritten) {
    test::TempDir dir;
    test::FaultyFiles recording;  // injects nothing; remembers what each rename put in place
    RunState st(recording);
    st.OutputDir = dir.path();
    testing::internal::CaptureStderr();
    const int status = run_builder(st, false);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0) << err;
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.copy);
        const fs::path path = shipped_path(dir.path(), g.file);
        const std::string* written = recording.meant_for(path);
        ASSERT_NE(written, nullptr);
        EXPECT_TRUE(same_bytes(*written, golden_bytes(g)));
        EXPECT_EQ(fs::exists(path), g.kept);
    }
}

// The program as shipped, run from its own directory.
TEST(Golden, TheBuilderLeavesTheKeptFilesBesideItself) {
    test::TempDir dir;
    const fs::path exe = dir / "scenario_builder";
    fs::copy_file(SB_BUILDER_PATH, exe);
    const test::ProcessResult run = test::run_process({exe.string()}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.copy);
        const fs::path path = shipped_path(dir.path(), g.file);
        ASSERT_EQ(fs::exists(path), g.kept);
        if (g.kept) {
            EXPECT_TRUE(same_bytes(test::slurp(path), golden_bytes(g)));
        }
    }
}

// A golden copy refreshed from a faulty run must not slip through: every text
// file is Windows-1252 with CR LF after each line, the last one included.
TEST(Golden, TextCopiesAreWindows1252WithCrLf) {
    for (const Golden& g : goldens) {
        if (fs::path(g.copy).extension() != ".txt") continue;
        SCOPED_TRACE(g.copy);
        const std::string bytes = golden_bytes(g);
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const bool cr = bytes[i] == '\r', lf = bytes[i] == '\n';
            if (cr) {
                EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "lone CR at byte " << i;
            }
            if (lf) {
                EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "lone LF at byte " << i;
            }
            // UTF-8 would show as a lead byte followed by a continuation byte.
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c >= 0xC2 && c <= 0xF4 && i + 1 < bytes.size()) {
                const auto next = static_cast<unsigned char>(bytes[i + 1]);
                EXPECT_FALSE(next >= 0x80 && next <= 0xBF) << "UTF-8 at byte " << i;
            }
        }
    }
}

}  // namespace
}  // namespace sb
