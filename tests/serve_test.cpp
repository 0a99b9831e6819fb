// The preview without the browser: the compile it runs on every save, its
// diagnostics, the state it shares with the connections, and the Host check.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "content/scenario_names.hpp"
#include "format/diagnostic_catalog.hpp"
#include "format/diagnostics.hpp"
#include "format/line_index.hpp"
#include "platform/encoding.hpp"
#include "tests/tool_process.hpp"
#include "tool/live_build.hpp"
#include "tool/live_preview.hpp"
#include "tool/request_head.hpp"

namespace sb {
namespace {

namespace fs = std::filesystem;
using testing_tool::Outcome;
using testing_tool::slurp;
using testing_tool::spit;

TEST(LoopbackHost, OnlyNamesOfThisMachineAreAnswered) {
    struct Case {
        const char* host;
        bool answered;
    };
    const Case cases[] = {
        {"127.0.0.1", true},           {"127.0.0.1:8080", true},     {"localhost:65535", true},
        {"[::1]:8080", true},          {"[::1]", true},              {"evil.example", false},
        {"evil.example:8080", false},  {"", false},                  {"127.0.0.1.evil.example", false},
        {"localhost.evil.example", false}, {"127.0.0.1:80x", false}, {"127.0.0.1:", false},
        {"[::1]x", false},             {"[::1", false},              {"LOCALHOST:8080", true},
        {"127.0.0.2", false},          {"0.0.0.0:8080", false},      {"user@127.0.0.1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(tool::loopback_host(c.host), c.answered) << c.host;
}

// Each test starts from the shipped descriptions, renamed to linea.txt and servizio.txt so that
// their names no longer carry the scenario name or train number; setup_ takes both from
// shipped_scenario() instead.
class LiveBuild : public testing_tool::ToolTest {
public:
    void SetUp() override {
        // The tool writes the shipped descriptions into src, and the renames below move them out,
        // so SetUp can run again later to bring back fresh copies.
        ASSERT_EQ(tool({"descriptions", "--out", "src"}).status, 0);
        fs::rename(dir_ / "src" / "Canicattì_ZivuzodazI_linea.txt", route_);
        fs::rename(dir_ / "src" / "Canicattì_ZivuzodazI_823-.txt", service_);
        const ScenarioFiles shipped = shipped_scenario();
        setup_ = {route_, service_, shipped.name, shipped.train, {}};
        setup_.files = &system_files();
    }
    // Only the first occurrence of `from` is replaced. The assertion makes a change to the shipped
    // text fail loudly instead of leaving a case unspoiled; on failure it returns from this helper
    // without writing.
    void edit(const fs::path& file, const std::string& from, const std::string& to) {
        std::string text = slurp(file);
        ASSERT_NE(text.find(from), std::string::npos) << from;
        text.replace(text.find(from), from.size(), to);
        spit(file, text);
    }

    // dir_ belongs to the base, so it is built before these paths are formed from it.
    fs::path route_ = dir_ / "linea.txt", service_ = dir_ / "servizio.txt";
    tool::LiveSetup setup_;
};

// The preview's files are compared byte for byte with a plain compile, which needs --name and
// --train because the renamed descriptions carry neither.
TEST_F(LiveBuild, WritesWhatCompileWritesAndNothingElse) {
    setup_.out = dir_ / "anteprima";
    const auto r = tool::build_live(setup_);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.diagnostics().empty());
    ASSERT_TRUE(r.drawing);
    EXPECT_TRUE(r.drawing->plan);
    // Three files are written: the route's .dat and the train's .sim and .dat, the names checked
    // below.
    EXPECT_EQ(r.written.size(), 3u);
    EXPECT_TRUE(std::regex_match(tool::status_line(r),
                                 std::regex("compilato alle \\d\\d:\\d\\d:\\d\\d in \\d+ ms: 0 errori, 0 avvisi")))
        << tool::status_line(r);
    ASSERT_EQ(tool({"compile", "--route", route_.string(), "--service", service_.string(), "--out", "compilati", "--name",
              "Canicattì_ZivuzodazI", "--train", "823"}).status, 0);
    for (const char* name : {"Canicattì_ZivuzodazI_linea.dat", "Canicattì_ZivuzodazI_823.sim", "Canicattì_ZivuzodazI_823.dat"})
        EXPECT_EQ(slurp(dir_ / "anteprima" / name), slurp(dir_ / "compilati" / name)) << name;
    // The descriptions are the author's: read, never touched.
    EXPECT_TRUE(fs::exists(route_));
    EXPECT_TRUE(fs::exists(service_));
    // Only these five entries exist at the top of the temporary folder, so the preview wrote
    // nothing outside its output folder.
    const auto names = testing_tool::ToolTest::temp_.names();
    EXPECT_EQ(names, (std::vector<std::string>{"anteprima", "compilati", "linea.txt", "servizio.txt", "src"}));
}

// Each case spoils one description and expects a single diagnostic with its code, the file's name,
// the line, that line's text and the position in the route, where there is one.
TEST_F(LiveBuild, ReportsEachProblemAsADiagnosticWithItsPlace) {
    struct Case {
        const char* name;
        std::function<void(LiveBuild&)> spoil;
        int status, code;
        std::string file;
        int line;
        std::string source_line;
        std::optional<long long> position;
    };
    const std::vector<Case> cases = {
        {"curve without class", [](LiveBuild& t) { t.edit(t.route_, "curvas4,  700,  500", "curvas,  700,  500"); }, 2,
         103, "linea.txt", 12, "curvas,  700,  500", std::nullopt},
        {"signal on an occupied segment",
         [](LiveBuild& t) { t.edit(t.service_, "segnale,   40250", "segnale,   37900"); }, 2, 16, "servizio.txt", 69,
         "segnale,   37900,   2, 2, 3,  0, 0,    0,  0,0,0, 0", 37900},
        {"route missing", [](LiveBuild& t) { fs::remove(t.route_); }, 4, 101, "linea.txt", 0, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs again so that each case starts from unspoiled descriptions; the previous case
        // may have removed the route or edited a line.
        SetUp();
        c.spoil(*this);
        const auto r = tool::build_live(setup_);
        EXPECT_EQ(r.status, c.status);
        // Only the mistake is listed and counted; how the run ended is the page's one summary.
        ASSERT_EQ(r.diagnostics().size(), 1u);
        const auto& d = r.diagnostics().front();
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(fs::path(d.file).filename(), c.file);
        EXPECT_EQ(d.line, c.line);
        EXPECT_EQ(tool::source_line(r.outcome, d), c.source_line);
        EXPECT_EQ(d.position, c.position);
        EXPECT_EQ(r.errors(), r.diagnostics().size());
        // In this table only status 4 leaves no drawing.
        EXPECT_EQ(r.drawing.has_value(), c.status != 4);
    }
}

// The page says one thing about how the build ended, consistent with what was built,
// and counts only the diagnostics it lists.
TEST_F(LiveBuild, SummarySaysWhatWasBuiltAndWhatTheDrawingShows) {
    // Each case gives the exit status, whether a drawing exists, a phrase the summary must contain
    // and how the status line must end.
    struct Case {
        const char* name;
        std::function<void(LiveBuild&)> spoil;
        int status;
        bool drawing;
        const char* says;  // empty: no summary at all
        const char* status_line_end;
    };
    const std::vector<Case> cases = {
        {"clean", [](LiveBuild&) {}, 0, true, "", "0 errori, 0 avvisi"},
        {"content error", [](LiveBuild& t) { t.edit(t.route_, "curvas4,  700,  500", "curvas,  700,  500"); }, 2, true,
         "compilato con errori: il disegno mostra i file costruiti", "1 errore, 0 avvisi"},
        {"object in the first segment",
         [](LiveBuild& t) { t.edit(t.service_, "segnale,    7350", "segnale,       0"); }, 3, false,
         "si è fermata all'errore 1250: nessun file binario, quindi nessun disegno", "1 errore, 0 avvisi"},
        {"no route length", [](LiveBuild& t) { t.edit(t.route_, "lunghezza percorso", "lunghezza"); }, 4, false,
         "Nessuna tabella dei segmenti: la descrizione della linea non è stata letta fino alla lunghezza del percorso. "
         "Nessun file binario scritto. Per questo non c'è disegno",
         "2 errori, 0 avvisi"},
        {"service is a folder",
         [](LiveBuild& t) {
             // The service becomes a folder of the same name, so reading it fails and the build
             // ends with status 1.
             fs::remove(t.service_);
             fs::create_directory(t.service_);
         },
         1, false, "Una descrizione non si è potuta leggere", "1 errore, 0 avvisi"},
        {"saved as UTF-8", [](LiveBuild& t) { spit(t.service_, to_utf8(slurp(t.service_))); }, 0, true, "",
         "0 errori, 0 avvisi, 1 nota"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left a folder at service_, and SetUp's rename cannot put a
        // file in place of a directory, so it is removed first.
        fs::remove_all(service_);
        SetUp();
        c.spoil(*this);
        const auto r = tool::build_live(setup_);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.drawing.has_value(), c.drawing);
        const std::string summary = tool::outcome_summary(r);
        // An empty `says` has '\0' as its first character, so this branch tests whether any
        // summary is expected at all.
        if (*c.says) {
            EXPECT_NE(summary.find(c.says), std::string::npos) << summary;
        } else {
            EXPECT_EQ(summary, "");
        }
        // A build without a drawing must never claim that the drawing shows something.
        if (!c.drawing) {
            EXPECT_EQ(summary.find("il disegno mostra"), std::string::npos) << summary;
        }
        const std::string line = tool::status_line(r);
        EXPECT_NE(line.find(c.status_line_end), std::string::npos) << line;
        // Notes count neither as errors nor as warnings: the UTF-8 case has one note and zero
        // errors.
        EXPECT_EQ(r.errors(), r.outcome.count(Severity::Error));
        for (const auto& d : r.diagnostics()) EXPECT_FALSE(d.code == 0 && d.message.find("Nessuna tabella") == 0);
    }
}

// The preview compiles as `compile` does: the same diagnostics, word for word
// and in the same order, and the same files in the output folder.
TEST_F(LiveBuild, ShowsWhatCompileTellsAndWritesWhatItWrites) {
    // Position stays nullopt where a diagnostic has no place along the route, as with the unknown
    // keyword or the conversion note.
    struct Expected {
        Severity severity;
        int code, line;
        std::optional<long long> position;
    };
    struct Case {
        const char* name;
        std::function<void(LiveBuild&)> spoil;
        int status;
        std::vector<Expected> diagnostics;
    };
    const std::vector<Case> cases = {
        {"errors of the tool and of the reading at once",
         [](LiveBuild& t) {
             t.edit(t.service_, "stazione,   24500", "stazone,   24500");
             t.edit(t.service_, "rallentamento,   19900,    30,  150", "rallentamento,   19900,    30,  10");
             t.edit(t.service_, "segnale,   40250", "segnale,   37900");
         },
         2,
         {{Severity::Error, UnknownKeyword, 51, std::nullopt},
          {Severity::Error, ObjectLost, 56, 19900},
          {Severity::Error, 16, 69, 37900}}},
        {"a description saved as UTF-8",
         [](LiveBuild& t) { spit(t.service_, to_utf8(slurp(t.service_))); }, 0,
         {{Severity::Note, ConvertedFromUtf8, 0, std::nullopt}}},
        {"an object in the first segment",
         [](LiveBuild& t) { t.edit(t.service_, "segnale,    7350", "segnale,       0"); }, 3,
         {{Severity::Error, 1250, 58, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Both output folders are emptied so that the name comparison sees only what this case
        // wrote.
        fs::remove_all(dir_ / "anteprima");
        fs::remove_all(dir_ / "compilati");
        c.spoil(*this);
        setup_.out = dir_ / "anteprima";
        const auto r = tool::build_live(setup_);
        const Outcome compiled =
            tool({"compile", "--route", route_.string(), "--service", service_.string(), "--out", "compilati", "--name",
              "Canicattì_ZivuzodazI", "--train", "823"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(compiled.status, c.status);
        std::string told;
        // Formatting each diagnostic with its source line must reproduce compile's stderr exactly,
        // which checks the wording and the order at once.
        for (const auto& d : r.diagnostics()) told += format_diagnostic(d, tool::source_line(r.outcome, d));
        EXPECT_EQ(told, compiled.err);
        ASSERT_EQ(r.diagnostics().size(), c.diagnostics.size()) << told;
        for (std::size_t i = 0; i < c.diagnostics.size(); ++i) {
            const auto& d = r.diagnostics()[i];
            const auto& e = c.diagnostics[i];
            EXPECT_EQ(d.severity, e.severity) << i;
            EXPECT_EQ(d.code, e.code) << i;
            EXPECT_EQ(d.line, e.line) << i;
            EXPECT_EQ(d.position, e.position) << i;
        }
        // None of these cases expects a warning, so this holds warnings() at zero.
        EXPECT_EQ(r.warnings(), std::count_if(c.diagnostics.begin(), c.diagnostics.end(),
                                              [](const Expected& e) { return e.severity == Severity::Warning; }));
        // The folder lock is left out so that only the written scenario files are compared; names
        // are converted to UTF-8 because they contain ì.
        const auto names = [](const fs::path& dir) {
            std::vector<std::string> found;
            if (fs::exists(dir))
                for (const auto& e : fs::directory_iterator(dir))
                    if (e.path().filename() != ".scenario.lock") found.push_back(utf8_of(e.path().filename()));
            std::sort(found.begin(), found.end());
            return found;
        };
        EXPECT_EQ(names(dir_ / "anteprima"), names(dir_ / "compilati"));
        for (const auto& name : names(dir_ / "compilati"))
            EXPECT_EQ(slurp(dir_ / "anteprima" / name), slurp(dir_ / "compilati" / name)) << name;
    }
}

// With --out . the train's .sim would land exactly on the renamed service description, so serve
// must end with status 1 and leave the file as it was.
TEST_F(LiveBuild, ServeRefusesToWriteOverADescription) {
    fs::rename(service_, dir_ / "Canicattì_ZivuzodazI_823.sim");
    const std::string before = slurp(dir_ / "Canicattì_ZivuzodazI_823.sim");
    const Outcome r = tool({"serve", "--route", route_.string(), "--service", "Canicattì_ZivuzodazI_823.sim", "--out",
                            ".", "--no-open", "--port", "0", "--name", "Canicattì_ZivuzodazI", "--train", "823"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("sostituirebbe la descrizione"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir_ / "Canicattì_ZivuzodazI_823.sim"), before);
}

TEST_F(LiveBuild, ServeUsageMistakesEndAtOnceWithAReason) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each mistake ends the run with status 1 before anything is served: a missing --route, an
    // empty --service, a port that is not a number or lies above 65535, a stray argument, or file
    // names that give neither the scenario name nor the train number.
    const std::vector<Case> cases = {
        {{"serve", "--service", "servizio.txt"}, "manca l'opzione --route"},
        {{"serve", "--route", "linea.txt", "--service", ""}, "non può essere vuoto"},
        {{"serve", "--route", "linea.txt", "--service", "servizio.txt", "--port", "porta"}, "da 0 a 65535"},
        {{"serve", "--route", "linea.txt", "--service", "servizio.txt", "--port", "70000"}, "da 0 a 65535"},
        {{"serve", "--route", "linea.txt", "--service", "servizio.txt", "in_più"}, "argomento inatteso"},
        {{"serve", "--route", "linea.txt", "--service", "servizio.txt"},
         "\"linea.txt\" non ha la forma NOME_linea.txt: indicare il nome dello scenario con --name"},
        {{"serve", "--route", "a_linea.txt", "--service", "servizio.txt", "--name", "b"},
         "\"servizio.txt\" non ha la forma a_NUMERO-.txt: indicare il numero del treno con --train"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome r = tool(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// A long list reaches the page cut, the errors first, with a count of the rest.
TEST(LivePreview, PageListIsBoundedAndKeepsErrorsFirst) {
    tool::LivePreview live;
    tool::LiveResult r;
    r.outcome.route_name = "a.txt";
    // Warning i sits on line i of route_text, so each one's source line resolves to "pendenzza,
    // 1".
    for (int i = 1; i <= 700; ++i) {
        r.outcome.route_text += "pendenzza, 1\r\n";
        r.outcome.diagnostics.push_back({Severity::Warning, 201, "parola", "a.txt", i, 1, 10, {}});
    }
    // The error comes last among 701 diagnostics, so finding code 25 among the 500 listed shows
    // that errors are moved to the front.
    r.outcome.diagnostics.push_back({Severity::Error, 25, "campo", "a.txt", 701, 1, 2, {}});
    // The line index is built after the text is complete, because it is built from the text handed
    // to it.
    r.outcome.route_lines = LineIndex(r.outcome.route_text);
    live.publish(r);
    const std::string json = live.status_json();
    std::size_t shown = 0;
    // Each listed diagnostic has exactly one "severity" key, so counting the keys counts the
    // listed entries: 500 of 701, leaving 201 out.
    for (std::size_t at = json.find("\"severity\""); at != std::string::npos; at = json.find("\"severity\"", at + 1))
        ++shown;
    EXPECT_EQ(shown, 500u);
    EXPECT_NE(json.find("\"errors\":1,\"warnings\":700"), std::string::npos) << json.substr(0, 300);
    EXPECT_NE(json.find("\"severity\":\"errore\",\"code\":25"), std::string::npos);
    EXPECT_NE(json.find("\"diagnostics_left_out\":201"), std::string::npos) << json.substr(json.size() - 200);
    EXPECT_NE(json.find("\"source_line\":\"pendenzza, 1\""), std::string::npos);
}

TEST(LivePreview, WakesWaitersOnEveryCompileAndOnStop) {
    tool::LivePreview live;
    EXPECT_EQ(live.version(), 0u);
    // Before any publish the status holds the version alone.
    EXPECT_EQ(live.status_json(), "{\"version\":0}");
    std::thread publisher([&] {
        // The 20 ms pause lets wait_change start waiting before the publish comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tool::LiveResult r;
        r.outcome.route_name = "a.txt";
        r.outcome.route_text = "prima\r\nriga\t<b>\r\n";
        r.outcome.diagnostics = {{Severity::Error, 25, "campo \"x\"", "a.txt", 2, 2, 5, 150},
                                 {Severity::Warning, 205, "valore", "a.txt", 1, 1, 0, {}},
                                 {Severity::Note, 301, "convertita", "a.txt", 0, 0, 0, {}}};
        live.publish(r);
    });
    const auto started = std::chrono::steady_clock::now();
    // Waiting from version 0 returns the version the publish produced, 1.
    EXPECT_EQ(live.wait_change(0, std::chrono::seconds(10)), 1u);
    // Returning well inside the 10 s limit shows the publish woke the waiter; the limit was not
    // what ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    publisher.join();
    const std::string json = live.status_json();
    // Notes are listed but counted neither as errors nor as warnings.
    EXPECT_NE(json.find("\"errors\":1,\"warnings\":1"), std::string::npos) << json;
    // Column 2 through end_column 5 gives the marks " ^~~": a space, a caret at column 2 and
    // tildes over columns 3 and 4. The tab in the source line is escaped, while <b> is passed as
    // it is.
    EXPECT_NE(json.find("\"severity\":\"errore\",\"code\":25,\"message\":\"campo \\\"x\\\"\",\"file\":\"a.txt\","
                        "\"line\":2,\"column\":2,\"end_column\":5,\"source_line\":\"riga\\t<b>\",\"marks\":\" ^~~\","
                        "\"position\":150"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"severity\":\"nota\",\"code\":301,\"message\":\"convertita\",\"file\":\"a.txt\",\"line\":null,"
                        "\"column\":null,\"end_column\":null,\"position\":null"),
              std::string::npos)
        << json;
    // The page draws "no drawing" rather than nothing when no table was built.
    EXPECT_NE(live.drawing_svg({}).find("Nessun disegno"), std::string::npos);

    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        live.stop();
    });
    // Stop wakes the waiter without a new publish, so the version returned is still 1 and
    // stopping() tells the two wakes apart.
    EXPECT_EQ(live.wait_change(1, std::chrono::seconds(10)), 1u);
    EXPECT_TRUE(live.stopping());
    stopper.join();
}

}  // namespace
}  // namespace sb
