/*
 * Checks the built-in description line lists, then runs the descriptions command of scenario_tool
 * as a separate process. The lists must ascend by position within each section and hold a fixed
 * number of entries. The command must write both files from those lists under names built from
 * --name and --train, rewrite them identically, produce a minimal pair that compiles without any
 * diagnostic and matches the reference document, and reject bad invocations with status 1 while
 * writing nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/description_content.hpp"
#include "format/document_writer.hpp"
#include "platform/encoding.hpp"
#include "tool_process.hpp"

namespace sb {
namespace {

namespace fs = std::filesystem;

// Collects slots up to EndMarker and ignores any after it; a list without the marker fails the
// test but still returns every slot.
std::vector<std::string> lines_of(const LineList& list) {
    std::vector<std::string> lines;
    for (const Text& slot : list.slots()) {
        if (slot == EndMarker) return lines;
        lines.push_back(slot);
    }
    ADD_FAILURE() << "no end marker";
    return lines;
}

enum class Doc { Route, Service };

// Chooses which built-in list a loop iteration checks.
LineList lines_for(Doc doc) { return doc == Doc::Route ? route_description_lines() : service_description_lines(); }

// Entries of every section after the general one ascend strictly by their
// first number: a row slipped out of place shows up here.
TEST(DescriptionContent, SectionsAscendByPosition) {
    for (const Doc doc : {Doc::Route, Doc::Service}) {
        std::string section;
        long previous = -1;
        int entries = 0;
        for (const auto& line : lines_of(lines_for(doc))) {
            // A header starts a new section and resets previous to -1, so each section's first
            // position only has to be non-negative.
            if (line.front() == '[') {
                section = line;
                previous = -1;
                continue;
            }
            // Lines of the general section carry values, not positions, so they are not checked.
            if (section == "[generale]") continue;
            // The position is the number after the first comma: for "pendenza, 100, 5" stol reads
            // " 100, 5", skips the space and stops at the comma, giving 100.
            const long position = std::stol(line.substr(line.find(',') + 1));
            EXPECT_GT(position, previous) << section << ": " << line;
            previous = position;
            ++entries;
        }
        // Per-section counts summed: 230 entries in the route list and 59 in the service list.
        EXPECT_EQ(entries, doc == Doc::Route ? 88 + 96 + 7 + 4 + 35 : 34 + 4 + 8 + 1 + 12);
    }
}

// ---- scenario_tool descriptions, run as a separate process ----

using testing_tool::Outcome;
using testing_tool::slurp;

class DescriptionsCommand : public testing_tool::ToolTest {
protected:
    // Every call runs the "descriptions" subcommand with the given options.
    Outcome run(std::vector<std::string> args) const {
        args.insert(args.begin(), "descriptions");
        return tool(std::move(args));
    }
};

TEST_F(DescriptionsCommand, WritesBothFilesUnderTheShippedNamesAndRewritesThemIdentically) {
    const fs::path target = dir_ / "nuova" / "cartella";  // missing: the command creates it
    const fs::path route = target / "Canicattì_ZivuzodazI_linea.txt";
    const fs::path service = target / "Canicattì_ZivuzodazI_823-.txt";

    const Outcome first = run({"--out", utf8_of(target)});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, utf8_of(route) + "\n" + utf8_of(service) + "\n");
    // Exactly these two files and nothing else appear in the created folder.
    EXPECT_EQ(test::names_in(target), (std::vector<std::string>{utf8_of(service.filename()), utf8_of(route.filename())}));
    const std::string route_bytes = slurp(route), service_bytes = slurp(service);
    // The written bytes come from the built-in lists alone; the chosen names only affect the file
    // names.
    EXPECT_EQ(route_bytes, document_bytes(route_description_lines()));
    EXPECT_EQ(service_bytes, document_bytes(service_description_lines()));

    // A second run over existing files must succeed, leave the same bytes and add no file.
    const Outcome second = run({"--out", utf8_of(target)});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(slurp(route), route_bytes);
    EXPECT_EQ(slurp(service), service_bytes);
    EXPECT_EQ(test::names_in(target).size(), 2u);
}

TEST_F(DescriptionsCommand, OtherNamesChangeOnlyTheFileNames) {
    // Both option spellings are accepted: "--name" with a separate value and "--train=17" with an
    // equals sign.
    const Outcome r = run({"--out", utf8_of(dir_), "--name", "Prova è", "--train=17"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(dir_ / "Prova è_linea.txt"), document_bytes(route_description_lines()));
    EXPECT_EQ(slurp(dir_ / "Prova è_17-.txt"), document_bytes(service_description_lines()));
}

// The minimal pair is a starting point: it compiles without a single diagnostic, under
// the names it was written with, and the reference shows exactly what the command writes.
TEST_F(DescriptionsCommand, MinimalPairCompilesCleanlyAndIsTheOneTheReferenceShows) {
    // --minimo writes minimo_linea.txt and minimo_1-.txt into the relative folder "lavoro".
    const Outcome written = run({"--minimo", "--out", "lavoro"});
    ASSERT_EQ(written.status, 0) << written.err;
    const Outcome compiled =
        tool({"compile", "--route", "lavoro/minimo_linea.txt", "--service", "lavoro/minimo_1-.txt", "--out", "out"});
    EXPECT_EQ(compiled.status, 0);
    EXPECT_EQ(compiled.err, "");
    EXPECT_EQ(test::names_in(dir_ / "out"),
              (std::vector<std::string>{"minimo_1.dat", "minimo_1.sim", "minimo_linea.dat"}));

    const std::string reference = slurp(fs::path(SB_SOURCE_DIR) / "docs" / "formato-descrizioni.md");
    // The reference marks each block with an HTML comment; the block runs from the fence after it
    // to the next fence.
    for (const auto& [marker, file] : {std::pair{"linea", "minimo_linea.txt"}, std::pair{"servizio", "minimo_1-.txt"}}) {
        SCOPED_TRACE(file);
        const std::string start = std::string("<!-- coppia minima: ") + marker + " -->\n```\n";
        const auto at = reference.find(start);
        ASSERT_NE(at, std::string::npos);
        const auto from = at + start.size();
        std::string bytes = slurp(dir_ / "lavoro" / file);
        // The written file ends lines in CR LF while the reference block has bare LF, so the CRs
        // are dropped before comparing.
        std::erase(bytes, '\r');
        EXPECT_EQ(reference.substr(from, reference.find("```", from) - from), bytes);
    }
}

TEST_F(DescriptionsCommand, RejectsBadInvocationsWithoutWritingAnything) {
    const std::string out = utf8_of(dir_ / "out");
    // Each invocation is wrong in one way only; the comments give which.
    const std::vector<std::vector<std::string>> cases = {
        {},                                     // no --out
        {"--out"},                              // no value
        {"--out", out, "--bogus"},              // unknown option
        {"--out", out, "--out", out},           // repeated
        {"--out", out, "extra"},                // stray operand
        {"--out", out, "--name", "Ω"},          // not in Windows-1252
        {"--out", out, "--train", "8/23"},      // would leave the directory
    };
    // Every rejection gives status 1, a message prefixed "scenario_tool: ", nothing on standard
    // output and no output folder.
    for (const auto& args : cases) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(args);
        EXPECT_NE(r.err.find("scenario_tool: "), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(fs::exists(out)) << testing::PrintToString(args);
    }
}

TEST_F(DescriptionsCommand, ReportsAFileSystemFailure) {
    // A regular file in the way makes it impossible to create a folder beneath it.
    const fs::path blocker = dir_ / "un_file";
    std::ofstream(blocker) << "x";
    const Outcome r = run({"--out", utf8_of(blocker / "sotto")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Impossibile creare la cartella"), std::string::npos) << r.err;
}

TEST_F(DescriptionsCommand, HelpShowsUsage) {
    const Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    // rfind at 0 checks that the help text starts with the usage line.
    EXPECT_EQ(r.out.rfind("Uso: scenario_tool descriptions --out CARTELLA", 0), 0u) << r.out;
}

}  // namespace
}  // namespace sb
