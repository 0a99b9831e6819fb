#include <gtest/gtest.h>


#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "content/description_content.hpp"
#include "format/document_writer.hpp"
#include "platform/encoding.hpp"
#include "tool_process.hpp"

namespace sb {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const LineList& list) {
    std::vector<std::string> lines;
    for (const Text& slot : list.slots()) {
        if (slot == EndMarker) return lines;
        lines.push_back(slot);
    }
    ADD_FAILURE() << "no end marker";
    return lines;
}

std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return h;
}

enum class Doc { Route, Service };

LineList lines_for(Doc doc) { return doc == Doc::Route ? route_description_lines() : service_description_lines(); }

struct Shape {
    Doc doc;
    std::size_t lines;
    std::size_t bytes;
    std::size_t longest;
    std::uint64_t checksum;  // FNV-1a of the bytes as shipped
};

TEST(DescriptionContent, ShippedShape) {
    const Shape shapes[] = {
        {Doc::Route, 245, 6965, 85, 0x2cf7e420248828d8ULL},
        {Doc::Service, 71, 2575, 88, 0x0ce0f1c985ebc6d3ULL},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.doc == Doc::Route ? "route" : "service");
        const LineList list = lines_for(s.doc);
        const auto lines = lines_of(list);
        const std::string bytes = document_bytes(list);
        EXPECT_EQ(lines.size(), s.lines);
        EXPECT_EQ(bytes.size(), s.bytes);
        EXPECT_EQ(fnv1a(bytes), s.checksum);
        std::size_t longest = 0;
        for (const auto& line : lines) {
            longest = std::max(longest, line.size());
            EXPECT_FALSE(line.empty());
            EXPECT_EQ(line.find('\t'), std::string::npos) << line;
        }
        EXPECT_EQ(longest, s.longest);
        EXPECT_EQ(bytes.find(EndMarker), std::string::npos);
        EXPECT_EQ(bytes.substr(bytes.size() - 8), "[fine]\r\n");
    }
}

struct ExactLine {
    Doc doc;
    int number;        // 1-based file line
    const char* text;  // UTF-8
};

TEST(DescriptionContent, ExactLines) {
    const ExactLine cases[] = {
        {Doc::Route, 1, "[generale]"},
        {Doc::Route, 2, "lunghezza percorso,    43000"},
        {Doc::Route, 3, "progressiva chilometrica uno,    0,    154200,    1"},
        {Doc::Route, 4, "progressiva chilometrica due,    29450,    95300,    0"},
        {Doc::Route, 5, "progressiva chilometrica tre,    0,    0,    0"},
        {Doc::Route, 6, "sfondo uno,    27500"},
        {Doc::Route, 7, "sfondo due,    1"},
        {Doc::Route, 8, "sfondo tre,    0"},
        {Doc::Route, 9, "ripetizione segnali 4 codici,    0    ,0"},
        {Doc::Route, 10, "[curve]"},
        {Doc::Route, 11, "curvad5,  400,  200"},
        {Doc::Route, 98, "curvad5,  41700,  100"},
        {Doc::Route, 99, "[pendenze]"},
        {Doc::Route, 100, "pendenza,  0,   -1"},
        {Doc::Route, 195, "pendenza,  41650,   0"},
        {Doc::Route, 196, "[montagne]"},
        {Doc::Route, 197, "montagna,   12350,  12750,  12"},
        {Doc::Route, 204, "[cartelli]"},
        {Doc::Route, 205, "indicatori_vmax,  30050,  75,  80,  80,  0,  ,  ,  ,  0"},
        {Doc::Route, 209, "[indicazioni]"},
        {Doc::Route, 210, "cartello_indicatore,  700,   (F)"},
        {Doc::Route, 214, "cartello_indicatore,  2300,   (Deviazione      )(Sx Agrigento    )(Dx Caltanissetta)"},
        {Doc::Route, 216, "cartello_indicatore,  4400,   (Sottovia  )(Km 149+835)"},
        {Doc::Route, 227, "cartello_indicatore,  22400,   (Ponte)"},
        {Doc::Route, 244, "cartello_indicatore,  41250,   (Scalo         )(AGRIGENTO C.le)"},
        {Doc::Route, 245, "[fine]"},
        {Doc::Service, 1, "[generale]"},
        {Doc::Service, 5, "orologio,    11              14            30 "},
        {Doc::Service, 6, "[aderenze]"},
        {Doc::Service, 7, "aderenza,   0,    100"},
        {Doc::Service, 8, "aderenza,     400,    70"},
        {Doc::Service, 40, "aderenza,   41250,   100"},
        {Doc::Service, 41, "[vel_limite]"},
        {Doc::Service, 42, "velocita,       0,    80"},
        {Doc::Service, 46, "[stazioni]"},
        {Doc::Service, 47, "stazione,       0, 12,  600,  0, 0, 0,  1,1,0,  4,1,1,    1,  11,15, 0, CANICATTì"},
        {Doc::Service, 52, "stazione,   29450, 12,  400,  0, 0, 0,  1,1,0,  4,1,1,   60,  11,50, 0, ARAGONA CALDARE"},
        {Doc::Service, 54, "stazione,   42100,  6,  300,  1, 0, 0,  1,1,0,  2,1,1,    0,  12, 5, 0, AGRIGENTO C.le"},
        {Doc::Service, 55, "[rallentamenti]"},
        {Doc::Service, 56, "rallentamento,   19900,    30,  150, 1,  1,  0"},
        {Doc::Service, 57, "[segnali]"},
        {Doc::Service, 58, "segnale,    7350,   1, 4, 1,  0, 0,    0,  0,0,0, 0"},
        {Doc::Service, 67, "segnale,   36950,   1, 5, 6,  0, 0,    0,  0,0,0, 0"},
        {Doc::Service, 69, "segnale,   40250,   2, 2, 3,  0, 0,    0,  0,0,0, 0"},
        {Doc::Service, 70, "[codici]"},
        {Doc::Service, 71, "[fine]"},
    };
    const auto route = lines_of(route_description_lines());
    const auto service = lines_of(service_description_lines());
    for (const auto& c : cases) {
        const auto& lines = c.doc == Doc::Route ? route : service;
        ASSERT_LE(static_cast<std::size_t>(c.number), lines.size());
        EXPECT_EQ(lines[static_cast<std::size_t>(c.number) - 1], w1252(c.text))
            << (c.doc == Doc::Route ? "route" : "service") << " line " << c.number;
    }
}

// The only byte above ASCII in either file is the "ì" of CANICATTì.
TEST(DescriptionContent, OnlyHighByteIsTheAccentOfTheFirstStation) {
    const std::string route = document_bytes(route_description_lines());
    EXPECT_TRUE(std::all_of(route.begin(), route.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));

    const auto service = lines_of(service_description_lines());
    std::vector<std::pair<int, unsigned char>> high;
    for (std::size_t i = 0; i < service.size(); ++i)
        for (const char c : service[i])
            if (static_cast<unsigned char>(c) >= 0x80) high.emplace_back(static_cast<int>(i) + 1, c);
    ASSERT_EQ(high.size(), 1u);
    EXPECT_EQ(high[0], std::make_pair(47, static_cast<unsigned char>(0xEC)));
}

TEST(DescriptionContent, NoStrayBlanksAtLineEnds) {
    const auto route = lines_of(route_description_lines());
    for (const auto& line : route) EXPECT_TRUE(line.front() != ' ' && line.back() != ' ') << '"' << line << '"';
    const auto service = lines_of(service_description_lines());
    for (std::size_t i = 0; i < service.size(); ++i) {
        EXPECT_NE(service[i].front(), ' ') << "service line " << i + 1;
        EXPECT_EQ(service[i].back() == ' ', i + 1 == 5) << "service line " << i + 1;
    }
}

// Entries of every section after the general one ascend strictly by their
// first number: a row slipped out of place shows up here.
TEST(DescriptionContent, SectionsAscendByPosition) {
    for (const Doc doc : {Doc::Route, Doc::Service}) {
        std::string section;
        long previous = -1;
        int entries = 0;
        for (const auto& line : lines_of(lines_for(doc))) {
            if (line.front() == '[') {
                section = line;
                previous = -1;
                continue;
            }
            if (section == "[generale]") continue;
            const long position = std::stol(line.substr(line.find(',') + 1));
            EXPECT_GT(position, previous) << section << ": " << line;
            previous = position;
            ++entries;
        }
        EXPECT_EQ(entries, doc == Doc::Route ? 88 + 96 + 7 + 4 + 35 : 34 + 4 + 8 + 1 + 12);
    }
}

// ---- scenario_tool descriptions, run as a separate process ----

using testing_tool::Outcome;
using testing_tool::slurp;

class DescriptionsCommand : public testing_tool::ToolTest {
protected:
    Outcome run(std::vector<std::string> args) const {
        args.insert(args.begin(), "descriptions");
        return tool(std::move(args));
    }

    static std::vector<std::string> names_in(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(utf8_of(entry.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DescriptionsCommand, WritesBothFilesUnderTheShippedNamesAndRewritesThemIdentically) {
    const fs::path target = dir_ / "nuova" / "cartella";  // missing: the command creates it
    const fs::path route = target / "Canicattì_ZivuzodazI_linea.txt";
    const fs::path service = target / "Canicattì_ZivuzodazI_823-.txt";

    const Outcome first = run({"--out", utf8_of(target)});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, utf8_of(route) + "\n" + utf8_of(service) + "\n");
    EXPECT_EQ(names_in(target), (std::vector<std::string>{".scenario.lock", utf8_of(service.filename()),
                                                          utf8_of(route.filename())}));
    const std::string route_bytes = slurp(route), service_bytes = slurp(service);
    EXPECT_EQ(route_bytes.size(), 6965u);
    EXPECT_EQ(service_bytes.size(), 2575u);
    EXPECT_EQ(route_bytes, document_bytes(route_description_lines()));
    EXPECT_EQ(service_bytes, document_bytes(service_description_lines()));

    const Outcome second = run({"--out", utf8_of(target)});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(slurp(route), route_bytes);
    EXPECT_EQ(slurp(service), service_bytes);
    EXPECT_EQ(names_in(target).size(), 3u);
}

TEST_F(DescriptionsCommand, OtherNamesChangeOnlyTheFileNames) {
    const Outcome r = run({"--out", utf8_of(dir_), "--name", "Prova è", "--train=17"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(dir_ / "Prova è_linea.txt"), document_bytes(route_description_lines()));
    EXPECT_EQ(slurp(dir_ / "Prova è_17-.txt"), document_bytes(service_description_lines()));
}

TEST_F(DescriptionsCommand, RejectsBadInvocationsWithoutWritingAnything) {
    const std::string out = utf8_of(dir_ / "out");
    const std::vector<std::vector<std::string>> cases = {
        {},                                     // no --out
        {"--out"},                              // no value
        {"--out", out, "--bogus"},              // unknown option
        {"--out", out, "--out", out},           // repeated
        {"--out", out, "extra"},                // stray operand
        {"--out", out, "--name", "Ω"},          // not in Windows-1252
        {"--out", out, "--train", "8/23"},      // would leave the directory
    };
    for (const auto& args : cases) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(args);
        EXPECT_NE(r.err.find("scenario_tool: "), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(fs::exists(out)) << testing::PrintToString(args);
    }
}

TEST_F(DescriptionsCommand, ReportsAFileSystemFailure) {
    const fs::path blocker = dir_ / "un_file";
    std::ofstream(blocker) << "x";
    const Outcome r = run({"--out", utf8_of(blocker / "sotto")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Impossibile creare la cartella"), std::string::npos) << r.err;
}

TEST_F(DescriptionsCommand, HelpShowsUsage) {
    const Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Uso: scenario_tool descriptions --out CARTELLA", 0), 0u) << r.out;
}

}  // namespace
}  // namespace sb
