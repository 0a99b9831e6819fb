// What a route author is told: every mistake of a description, each at its
// line and column, in one run; nothing at all for the shipped descriptions;
// and the binary files exactly as a run that tells nothing would write them.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "compile/compile_step.hpp"
#include "content/description_content.hpp"
#include "content/scenario_names.hpp"
#include "format/diagnostic_catalog.hpp"
#include "format/diagnostics.hpp"
#include "model/file_names.hpp"
#include "platform/encoding.hpp"
#include "test_support.hpp"
#include "tool/compile_session.hpp"

namespace sb {
namespace {

using Seen = std::tuple<Severity, int, std::string, int, int>;  // severity, code, file, line, column

// Short names for the severities in the expected tuples below.
const Severity E = Severity::Error, W = Severity::Warning, N = Severity::Note;
// The file names every compile in this test reports diagnostics against.
const std::string L = "linea.txt", S = "servizio.txt";

std::string route_with(const std::string& features) {
    return "[generale]\r\nlunghezza percorso, 43000\r\n[curve]\r\n" + features + "[fine]\r\n";
}
std::string service_with(const std::string& lines) { return "[generale]\r\n" + lines + "[fine]\r\n"; }

// A station line without its name; cases add ", A" or a name, or leave it off to show what
// happens.
const std::string station = "stazione, 1000, 22, 400, 0,0,0, 0,0,0, 4,1,1, 0, 0,0,0";

struct Compiled {
    tool::CompileOutcome outcome;
    std::vector<std::string> binaries;
};

// Read in a fixed order (track plan, scenario, segment) so that two runs compare element by
// element.
std::vector<std::string> binaries_in(const RunState& st) {
    std::vector<std::string> out;
    for (OutputFile f : {OutputFile::TrackPlanFile, OutputFile::ScenarioFile, OutputFile::SegmentFile})
        out.push_back(test::slurp(output_path(st, f)));
    return out;
}

// Writes real files to a temporary folder; the binaries are read only when a track plan is
// produced, so they stay empty without one.
Compiled compile(const std::string& route, const std::string& service, bool plan = true) {
    test::TempDir dir;
    RunState st(system_files());
    set_scenario_names(st);
    st.OutputDir = dir.path();
    Compiled c;
    c.outcome = tool::compile_descriptions(st, {L, route}, {S, service}, plan, tool::Encoding::Auto);
    if (plan) c.binaries = binaries_in(st);
    return c;
}

// The builder's own compile step, told nothing: what the binary files must stay.
std::vector<std::string> plain_binaries(const std::string& route, const std::string& service) {
    test::TempDir dir;
    RunState st(system_files());
    set_scenario_names(st);
    st.OutputDir = dir.path();
    // Feeds the builder's step directly, bypassing the tool's diagnostics.
    MemoryDescription r(L, route), s(S, service);
    Descriptions d{r, s};
    try {
        // A RunEnd from a failing description is caught so that the files written before the stop
        // are still compared.
        memorizza_percorso(st, true, d);
    } catch (const RunEnd&) {
    }
    return binaries_in(st);
}

// Reduces each diagnostic to severity, code, file, line and column, leaving out message text and
// route position.
std::vector<Seen> seen(const tool::CompileOutcome& outcome) {
    std::vector<Seen> out;
    for (const Diagnostic& d : outcome.diagnostics) out.emplace_back(d.severity, d.code, d.file, d.line, d.column);
    return out;
}

struct Case {
    const char* mistake;
    std::string route, service;
    std::vector<Seen> expected;
};

std::vector<Case> cases() {
    const std::string plain_route = route_with(""), plain_service = service_with("velocita, 0, 80\r\n");
    return {
        {"misspelled station keyword", plain_route, service_with(station + ", A\r\n").replace(12, 9, "stazone,"),
         {{E, UnknownKeyword, S, 2, 1}}},
        {"misspelled signal keyword", plain_route, service_with("segnal, 1000, 2,4,1,0,0,0,0,0,0,0\r\n"),
         {{E, UnknownKeyword, S, 2, 1}}},
        {"misspelled gradient keyword", route_with("pendenzza, 100, 5\r\n"), plain_service,
         {{E, UnknownKeyword, L, 4, 1}}},
        {"comment line read as data", route_with("// pendenza, 100, 5\r\n"), plain_service,
         {{E, CommentWithKeyword, L, 4, 1}}},
        {"misspelled section header", route_with("[pendenz]\r\n"), plain_service, {{W, UnknownSection, L, 4, 1}}},
        {"misspelled general header", "[generle]\r\nlunghezza percorso, 43000\r\n[fine]\r\n", plain_service,
         {{E, 102, L, 0, 0}, {W, UnknownSection, L, 1, 1}}},
        {"third comment in a row read as data", route_with("-- a --\r\n-- b --\r\n-- pendenza vecchia, 100, 5\r\n"),
         plain_service, {{E, CommentWithKeyword, L, 6, 1}}},
        {"service line in the route", route_with("velocita, 0, 80\r\n"), plain_service,
         {{E, LineOfAnotherSection, L, 4, 1}}},
        {"general line after the general section", route_with("sfondo uno, 5\r\n"), plain_service,
         {{E, LineOfAnotherSection, L, 4, 1}}},
        {"station without its name takes the next line", plain_route,
         service_with(station + "\r\nstazione, 5000, 22, 400, 0,0,0, 0,0,0, 4,1,1, 0, 0,0,0, B\r\n"),
         {{E, KeywordAsText, S, 2, 55}}},
        {"gradient beyond a byte", route_with("pendenza, 100, 200\r\n"), plain_service,
         {{E, ValueStoredAsAnother, L, 4, 16}}},
        {"adhesion beyond a byte", plain_route, service_with("aderenza, 0, 300\r\n"),
         {{E, ValueStoredAsAnother, S, 2, 14}}},
        {"time 25:70", plain_route, service_with("orologio, 25, 70, 0\r\n"),
         {{W, TimeOutOfDay, S, 2, 11}, {W, TimeOutOfDay, S, 2, 15}}},
        {"decimal comma", plain_route, service_with("velocita, 0, 80,5\r\n"), {{E, DecimalComma, S, 2, 17}}},
        {"position beyond the route end", route_with("pendenza, 45000, 5\r\n"), plain_service,
         {{W, BeyondRouteEnd, L, 4, 11}}},
        {"slowdown within one segment", plain_route, service_with("rallentamento, 19900, 30, 20, 1, 1, 0\r\n"),
         {{E, ObjectLost, S, 2, 27}}},
        {"signal whose approach codes replace another's", plain_route,
         service_with("segnale, 2000, 2,4,1,0,0,0,0,0,0,0\r\nsegnale, 2200, 1,4,1,0,0,0,0,0,0,0\r\n"),
         {{W, ApproachCodeReplaced, S, 3, 10}}},
        {"signal on a signal", plain_route,
         service_with("segnale, 1000, 2,4,1,0,0,0,0,0,0,0\r\nsegnale, 1020, 2,4,1,0,0,0,0,0,0,0\r\n"),
         {{E, 16, S, 3, 10}}},
        {"no room for a reduction point, told at the slowdown", plain_route,
         service_with("abbattimento, 19600, 5\r\nabbattimento, 19650, 5\r\nabbattimento, 19700, 5\r\n"
                      "rallentamento, 19900, 30, 150, 1, 1, 0\r\n"),
         {{E, 12, S, 5, 16}}},
        {"speed beyond a byte, told at its line", plain_route,
         service_with("velocita, 0, 1400\r\nvelocita, 500, 80\r\n"), {{E, 25, S, 2, 14}}},
        {"a failure at the end of the route still lets the service be read",
         route_with("pendenza, 0, 2147483600\r\n"), service_with("orologio, 25, 0, 0\r\n"),
         {{E, 25, L, 4, 14}, {W, TimeOutOfDay, S, 2, 11}}},
        {"UTF-8 description", plain_route, service_with(station + ", PATERNÒ\r\n"), {{N, ConvertedFromUtf8, S, 0, 0}}},
        {"UTF-8 character beyond Windows-1252", plain_route, service_with(station + ", PATERNŐ\r\n"),
         {{N, ConvertedFromUtf8, S, 0, 0}, {E, EncodingError, S, 2, 63}}},
        {"five mistakes at once", route_with("pendenzza, 100, 5\r\ncurvad, 400, 200\r\n"),
         service_with("aderenza, 0, 300\r\nstazione, 9175, 22, 400, 0,0,0, 0,0,0, 4,1,1, 0, 0,0,0, A\r\n"
                      "segnale, 20000, 2,4,1,0,0,0,0,0,0,0\r\nsegnale, 20010, 2,4,1,0,0,0,0,0,0,0\r\n"),
         {{E, UnknownKeyword, L, 4, 1},
          {E, 103, L, 5, 1},
          {E, ValueStoredAsAnother, S, 2, 14},
          {E, 8, S, 3, 11},
          {E, 16, S, 5, 10}}},
    };
}

// The whole list, in order, must match, so every mistake of a case is reported in a single run.
TEST(Diagnostics, EachMistakeAtItsLineAndColumnAndEveryOneInOneRun) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.mistake);
        const Compiled compiled = compile(c.route, c.service);
        EXPECT_EQ(seen(compiled.outcome), c.expected);
    }
}

// The route position the preview scrolls to: kept where the line or the rule
// names one, and nowhere else.
TEST(Diagnostics, APositionWhereTheMistakeHasOne) {
    using Positions = std::vector<std::optional<long long>>;
    // Cases not listed here expect no position for any of their diagnostics.
    const std::map<std::string, Positions> positions = {
        {"position beyond the route end", {45000}},
        {"slowdown within one segment", {19900}},
        {"signal whose approach codes replace another's", {2200}},
        {"signal on a signal", {1020}},
        // A rule names the position as ErrorPosition holds it: the end of the slowdown's segment.
        {"no room for a reduction point, told at the slowdown", {19950}},
        {"five mistakes at once", {std::nullopt, std::nullopt, std::nullopt, 9175, 20010}},
    };
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.mistake);
        const auto found = positions.find(c.mistake);
        // For "time 25:70", with two diagnostics, this expects two empty positions.
        const Positions expected = found != positions.end() ? found->second : Positions(c.expected.size());
        Positions told;
        for (const Diagnostic& d : compile(c.route, c.service).outcome.diagnostics) told.push_back(d.position);
        EXPECT_EQ(told, expected);
    }
}

TEST(Diagnostics, TheBinaryFilesAreThoseOfARunThatTellsNothing) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.mistake);
        // The plain builder accepts only Windows-1252, so a UTF-8 service is converted first, as
        // the tool does.
        const auto converted = looks_like_utf8(c.service) ? to_cp1252(c.service) : std::optional<std::string>(c.service);
        if (!converted) continue;  // a character the plain run could not be given
        // Diagnostics must never change output: even with errors reported, the files equal those
        // of the plain run.
        EXPECT_EQ(compile(c.route, c.service).binaries, plain_binaries(c.route, *converted));
    }
}

TEST(Diagnostics, EveryStationBeyondTheSlotsIsTold) {
    std::string stations;
    for (int i = 0; i < 100; ++i)
        stations += "stazione, " + std::to_string(1000 + i * 400) + ", 25, 0, 0,0,0, 0,0,0, 4,1,1, 0, 0,0,0, S\r\n";
    const Compiled compiled = compile(route_with(""), service_with(stations));
    std::vector<int> told;
    for (const Diagnostic& d : compiled.outcome.diagnostics)
        if (d.code == 10) told.push_back(d.line);
    ASSERT_EQ(told.size(), 22u);  // 78 slots, then one error per station
    EXPECT_EQ(told.front(), 2 + 78);
    EXPECT_EQ(told.back(), 2 + 99);
}

TEST(Diagnostics, TheShippedDescriptionsTellNothing) {
    // With and without a track plan, any diagnostic at all fails the test and is shown formatted.
    for (const bool plan : {true, false}) {
        const Compiled compiled =
            compile(document_bytes(route_description_lines()), document_bytes(service_description_lines()), plan);
        EXPECT_EQ(compiled.outcome.status, 0);
        for (const Diagnostic& d : compiled.outcome.diagnostics) ADD_FAILURE() << format_diagnostic(d);
    }
}

TEST(Diagnostics, AUtf8CopyOfTheShippedDescriptionsGivesTheSameFilesAndOneNoteEach) {
    const std::string route = document_bytes(route_description_lines());
    const std::string service = document_bytes(service_description_lines());
    const Compiled shipped = compile(route, service);
    // Only the route carries a byte order mark; both files are converted and noted once each, and
    // the binaries stay identical.
    const Compiled utf8 = compile("\xEF\xBB\xBF" + to_utf8(route), to_utf8(service));
    EXPECT_EQ(utf8.binaries, shipped.binaries);
    EXPECT_EQ(seen(utf8.outcome), (std::vector<Seen>{{N, ConvertedFromUtf8, L, 0, 0}, {N, ConvertedFromUtf8, S, 0, 0}}));
}

TEST(Diagnostics, FormatterShowsTheLineAndMarksTheField) {
    // The route position is the preview's; the text form leaves it out.
    Diagnostic d{Severity::Warning, 205, "il valore 200 non entra", "linea.txt", 4, 16, 19, 12000};
    // Column 16 to end column 19 puts 15 spaces before "^~~", covering the three characters of
    // "200".
    EXPECT_EQ(format_diagnostic(d, "pendenza, 100, 200"),
              "linea.txt:4:16: avviso 205: il valore 200 non entra\npendenza, 100, 200\n               ^~~\n");
    // Without a line number, only the file name prefixes the message.
    EXPECT_EQ(format_diagnostic(Diagnostic{Severity::Note, 301, "convertita", "s.txt", 0, 0, 0, {}}),
              "s.txt: nota 301: convertita\n");
    // Without a file either, only the severity and the message remain.
    EXPECT_EQ(format_diagnostic(Diagnostic{Severity::Error, 0, "manca l'opzione --route", "", 0, 0, 0, {}}),
              "errore: manca l'opzione --route\n");
}

// A line of megabytes is shown as a window around the field, the caret still under it.
TEST(Diagnostics, ALongLineIsShownAroundTheField) {
    // A 10009-character line with the misspelled keyword in the middle.
    const std::string line = std::string(5000, 'a') + "pendenzza" + std::string(5000, 'b');
    struct Window {
        int column, end_column;
        std::string_view field;
    };
    // The windows cover the middle field, a field spanning the whole line, and one near the end;
    // each must show the field at the caret within 406 characters.
    for (const Window c : {Window{5001, 5010, "pendenzza"}, Window{1, 10001, "aaa"}, Window{10005, 10010, "bbbbb"}}) {
        const QuotedLine q = quote_line({Severity::Error, 201, "x", "l.txt", 1, c.column, c.end_column, {}}, line);
        EXPECT_LE(q.text.size(), 406u);
        const std::size_t caret = q.marks.find('^');
        EXPECT_EQ(q.text.substr(caret, c.field.size()), c.field) << c.column;
        EXPECT_LE(q.marks.size(), q.text.size());
    }
}

}  // namespace
}  // namespace sb
