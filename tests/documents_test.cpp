// The train number names the three documents and changes nothing inside them;
// their bytes are pinned by the golden test.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "content/companion_documents.hpp"
#include "platform/encoding.hpp"
#include "test_support.hpp"

namespace sb {
namespace {

// Sets up a fresh run state with the scenario name converted to code page 1252 by w1252, then has
// the three document writers put their files into dir.
void write_all_three(const std::filesystem::path& dir, const char* train) {
    auto st = std::make_unique<RunState>(system_files());
    st->ScenarioName = w1252("Canicattì_ZivuzodazI");
    st->TrainNumber = train;
    st->OutputDir = dir;
    dati_note(*st);
    dati_rallentamenti(*st);
    dati_scheda(*st);
}

// Two runs that differ only in the train number must give the same three documents, under names
// that differ only in that number.
TEST(DocumentsFiles, TrainNumberChangesOnlyTheFileNames) {
    test::TempDir usual;
    test::TempDir other;
    write_all_three(usual.path(), "823");
    write_all_three(other.path(), "4711");

    const std::vector<std::string> expected_usual = {"Canicattì_ZivuzodazI_823_note.txt",
                                                     "Canicattì_ZivuzodazI_823_rallentamenti.txt",
                                                     "Canicattì_ZivuzodazI_823_scheda_treno.txt"};
    const std::vector<std::string> expected_other = {"Canicattì_ZivuzodazI_4711_note.txt",
                                                     "Canicattì_ZivuzodazI_4711_rallentamenti.txt",
                                                     "Canicattì_ZivuzodazI_4711_scheda_treno.txt"};
    ASSERT_EQ(usual.names(), expected_usual);
    ASSERT_EQ(other.names(), expected_other);

    // Pairs each suffix with the function that gives the lines of its document, so one loop checks
    // all three.
    const struct {
        const char* suffix;
        LineList (*lines)();
    } files[] = {{"_note.txt", route_notes_lines},
                 {"_rallentamenti.txt", slowdown_order_lines},
                 {"_scheda_treno.txt", timetable_sheet_lines}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.suffix);
        // The name holds ì, so the path is built from UTF-8 through path_from_utf8.
        const std::string written = test::slurp(usual.path() / path_from_utf8(std::string("Canicattì_ZivuzodazI_823") + f.suffix));
        EXPECT_EQ(written, document_bytes(f.lines()));
        // Equal bytes in the 4711 file show that the train number reached only the file name.
        EXPECT_EQ(test::slurp(other.path() / path_from_utf8(std::string("Canicattì_ZivuzodazI_4711") + f.suffix)), written);
    }
}

}  // namespace
}  // namespace sb
