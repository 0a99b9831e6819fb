/*
 * Copies the built scenario builder into its own temporary folder, runs it, and checks its
 * effects. It must write its six outputs beside the executable whatever the working folder, give
 * identical bytes on a second run, and end with status 1 when a file cannot be replaced, with
 * older files kept and no ".tmp-" files left behind. Further tests check that document_bytes and
 * WriteDocument produce CRLF lines and fully replace older content. The last test checks that
 * errore ends the run with a RunEnd of status 3, while show_run_end prints the prompt.
 */
#include <gtest/gtest.h>

#include <utility>

#include "format/document_writer.hpp"
#include "platform/encoding.hpp"
#include "builder/form_load.hpp"
#include "compile/errore.hpp"
#include "test_support.hpp"

namespace sb {
namespace {

using test::TempDir;

// The order matters: the folder listing is compared with this list with "scenario_builder"
// appended after it.
const char* const shipped_outputs[] = {
    "Canicattì_ZivuzodazI_823.dat",
    "Canicattì_ZivuzodazI_823.sim",
    "Canicattì_ZivuzodazI_823_note.txt",
    "Canicattì_ZivuzodazI_823_rallentamenti.txt",
    "Canicattì_ZivuzodazI_823_scheda_treno.txt",
    "Canicattì_ZivuzodazI_linea.dat",
};

// A copy of the builder in its own directory: its output lands beside it.
struct BuilderCopy {
    // dir is declared before exe because exe's initializer uses it.
    TempDir dir;
    std::filesystem::path exe = dir / "scenario_builder";
    BuilderCopy() { std::filesystem::copy_file(SB_BUILDER_PATH, exe); }
    test::ProcessResult run(const std::filesystem::path& cwd) { return test::run_process({utf8_of(exe)}, cwd); }
};

TEST(Builder, WritesItsFilesBesideItselfFromAnyWorkingDirectory) {
    BuilderCopy builder;
    TempDir elsewhere;
    // The run starts from a different folder, which must stay empty, and the only thing on stderr
    // is "Attendere".
    const auto result = builder.run(elsewhere.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "Attendere\n");
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(elsewhere.names().empty());
    std::vector<std::string> expected(std::begin(shipped_outputs), std::end(shipped_outputs));
    expected.push_back("scenario_builder");
    EXPECT_EQ(builder.dir.names(), expected);
}

TEST(Builder, TwoRunsGiveIdenticalBytes) {
    BuilderCopy builder;
    ASSERT_EQ(builder.run(builder.dir.path()).status, 0);
    std::vector<std::string> first;
    for (const char* name : shipped_outputs) first.push_back(test::slurp(builder.dir / name));
    ASSERT_EQ(builder.run(builder.dir.path()).status, 0);
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(test::slurp(builder.dir / shipped_outputs[i]), first[i]) << shipped_outputs[i];
}

TEST(Builder, FailingFileEndsTheRunAndKeepsOlderFiles) {
    BuilderCopy builder;
    // A directory where the route notes go: their replacement fails even for root.
    std::filesystem::create_directory(builder.dir / "Canicattì_ZivuzodazI_823_note.txt");
    const std::string older = "vecchio ordine\r\n";
    test::spit(builder.dir / "Canicattì_ZivuzodazI_823_rallentamenti.txt", older);
    const auto result = builder.run(builder.dir.path());
    // The failure message must quote the blocked path and say it is a directory.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Impossibile sostituire \"" + utf8_of(builder.dir / "Canicattì_ZivuzodazI_823_note.txt") +
                              "\": È una directory"),
              std::string::npos)
        << result.err;
    // No later step ran; the older file and no temporary file stay.
    EXPECT_EQ(test::slurp(builder.dir / "Canicattì_ZivuzodazI_823_rallentamenti.txt"), older);
    // A failed replacement must leave no ".tmp-" file behind in the folder.
    for (const auto& name : builder.dir.names()) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    EXPECT_FALSE(std::filesystem::exists(builder.dir / "Canicattì_ZivuzodazI_823.dat"));
}

TEST(Builder, ReadOnlyDirectoryEndsTheRunWithStatusOne) {
    // Skipped where read-only folders are not enforced.
    if (const char* why = test::read_only_folders_unenforced())
        GTEST_SKIP() << why << "; covered by the directory-in-the-way case";
    BuilderCopy builder;
    const std::string older = "vecchia linea\r\n";
    test::spit(builder.dir / "Canicattì_ZivuzodazI_linea.txt", older);
    // Owner read and execute only: no new file can be created in the folder.
    std::filesystem::permissions(builder.dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const auto result = builder.run(builder.dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Permesso negato"), std::string::npos) << result.err;
    EXPECT_EQ(test::slurp(builder.dir / "Canicattì_ZivuzodazI_linea.txt"), older);
}

TEST(DocumentWriter, WritesLinesUpToTheEndMarker) {
    struct Case {
        std::vector<std::string> lines;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{"", ""}, "\r\n\r\n"},
        {{"a  ", " b"}, "a  \r\n b\r\n"},
        {{w1252("CANICATTì")}, "CANICATT\xEC\r\n"},
    };
    for (const auto& c : cases) {
        LineList list;
        for (const auto& l : c.lines) list.add(l);
        list.end();
        // Text placed in a slot past the ended list must not reach the bytes, so the writer is
        // shown to stop at the end marker. The Windows-1252 case checks that the byte 0xEC passes
        // through unchanged.
        list.slots()[c.lines.size() + 1] = "never written";
        EXPECT_EQ(document_bytes(list), c.bytes);
    }
}

TEST(DocumentWriter, ReplacesNeverAppends) {
    TempDir dir;
    RunState st(system_files());
    const auto path = dir / "doc.txt";
    // The older content is longer than what is written, so any leftover tail would show up, as
    // would a second write appending.
    test::spit(path, "a much longer older content\r\n");
    LineList list;
    list.add("x");
    list.end();
    WriteDocument(st, path, list);
    WriteDocument(st, path, list);
    EXPECT_EQ(test::slurp(path), "x\r\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"doc.txt"});
}

// `errore` only ends the run; the builder is what shows its prompt.
TEST(Errore, EndsWithStatusThreeAndTheBuilderShowsThePrompt) {
    // Each errore number has its own prompt. errore must throw RunEnd with status 3 and the
    // number, and print nothing itself; show_run_end returns that status and prints the prompt.
    for (const auto& [number, prompt] : {std::pair{ErroreNumber::Stamp, " Errore n. 1250\n"},
                                         std::pair{ErroreNumber::CheckCode, " Errore n. 1251\n"}}) {
        testing::internal::CaptureStderr();
        try {
            errore(number);
            ADD_FAILURE() << "errore returned";
        } catch (const RunEnd& end) {
            EXPECT_EQ(end.status, 3);
            EXPECT_EQ(end.errore, number);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "compile/ shows nothing itself";
            // Capture restarts here so that only show_run_end's output is compared with the prompt
            // once the catch ends.
            testing::internal::CaptureStderr();
            EXPECT_EQ(show_run_end(end, false), 3);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), prompt);
    }
}

}  // namespace
}  // namespace sb
