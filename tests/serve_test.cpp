// The preview without the browser: the compile it runs on every save, its
// diagnostics, the state it shares with the connections, and the Host check.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "content/scenario_names.hpp"
#include "tests/tool_process.hpp"
#include "tool/live_build.hpp"
#include "tool/live_preview.hpp"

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
        {"[::1]x", false},             {"[::1", false},              {"LOCALHOST:8080", false},
        {"127.0.0.2", false},          {"0.0.0.0:8080", false},      {"user@127.0.0.1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(tool::loopback_host(c.host), c.answered) << c.host;
}

class LiveBuild : public testing_tool::ToolTest {
public:
    void SetUp() override {
        ASSERT_EQ(tool({"descriptions", "--out", "src"}).status, 0);
        fs::rename(dir_ / "src" / "Canicattì_ZivuzodazI_linea.txt", route_);
        fs::rename(dir_ / "src" / "Canicattì_ZivuzodazI_823-.txt", service_);
        RunState names;
        set_scenario_names(names);
        setup_ = {route_, service_, names.ScenarioName, names.TrainNumber, {}};
    }
    void edit(const fs::path& file, const std::string& from, const std::string& to) {
        std::string text = slurp(file);
        ASSERT_NE(text.find(from), std::string::npos) << from;
        text.replace(text.find(from), from.size(), to);
        spit(file, text);
    }

    fs::path route_ = dir_ / "linea.txt", service_ = dir_ / "servizio.txt";
    tool::LiveSetup setup_;
};

TEST_F(LiveBuild, WritesWhatCompileWritesAndNothingElse) {
    setup_.out = dir_ / "anteprima";
    const auto r = tool::build_live(setup_);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.diagnostics.empty());
    ASSERT_TRUE(r.drawing);
    EXPECT_TRUE(r.drawing->plan);
    EXPECT_EQ(r.written.size(), 3u);
    EXPECT_TRUE(std::regex_match(tool::status_line(r),
                                 std::regex("compilato alle \\d\\d:\\d\\d:\\d\\d in \\d+ ms: 0 errori, 0 avvisi")))
        << tool::status_line(r);
    ASSERT_EQ(tool({"compile", "--route", route_.string(), "--service", service_.string(), "--out", "compilati"}).status, 0);
    for (const char* name : {"Canicattì_ZivuzodazI_linea.dat", "Canicattì_ZivuzodazI_823.sim", "Canicattì_ZivuzodazI_823.dat"})
        EXPECT_EQ(slurp(dir_ / "anteprima" / name), slurp(dir_ / "compilati" / name)) << name;
    // The descriptions are the author's: read, never touched.
    EXPECT_TRUE(fs::exists(route_));
    EXPECT_TRUE(fs::exists(service_));
    const auto names = testing_tool::ToolTest::temp_.names();
    EXPECT_EQ(names, (std::vector<std::string>{"anteprima", "compilati", "linea.txt", "servizio.txt", "src"}));
}

TEST_F(LiveBuild, ReportsEachProblemAsADiagnosticWithItsPlace) {
    struct Case {
        const char* name;
        std::function<void(LiveBuild&)> spoil;
        int status, code;
        std::string file;
        int line;
        std::string source_line;
        std::optional<double> position;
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
        SetUp();
        c.spoil(*this);
        const auto r = tool::build_live(setup_);
        EXPECT_EQ(r.status, c.status);
        // Without a table the run also says so, as `compile` does.
        ASSERT_EQ(r.diagnostics.size(), c.status == 4 ? 2u : 1u);
        const auto& d = r.diagnostics.front();
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(fs::path(d.file).filename(), c.file);
        EXPECT_EQ(d.line, c.line);
        EXPECT_EQ(d.source_line, c.source_line);
        EXPECT_EQ(d.position, c.position);
        EXPECT_EQ(r.errors(), r.diagnostics.size());
        EXPECT_EQ(r.drawing.has_value(), c.status != 4);
    }
}

TEST_F(LiveBuild, ServeRefusesToWriteOverADescription) {
    fs::rename(service_, dir_ / "Canicattì_ZivuzodazI_823.sim");
    const std::string before = slurp(dir_ / "Canicattì_ZivuzodazI_823.sim");
    const Outcome r = tool({"serve", "--route", route_.string(), "--service", "Canicattì_ZivuzodazI_823.sim", "--out",
                            ".", "--no-open", "--port", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("sostituirebbe la descrizione"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir_ / "Canicattì_ZivuzodazI_823.sim"), before);
}

TEST_F(LiveBuild, ServeUsageMistakesEndAtOnceWithAReason) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"serve", "--service", "servizio.txt"}, "manca l'opzione --route"},
        {{"serve", "--route", "linea.txt", "--service", ""}, "non può essere vuoto"},
        {{"serve", "--route", "linea.txt", "--service", "servizio.txt", "--port", "porta"}, "da 0 a 65535"},
        {{"serve", "--route", "linea.txt", "--service", "servizio.txt", "--port", "70000"}, "da 0 a 65535"},
        {{"serve", "--route", "linea.txt", "--service", "servizio.txt", "in_più"}, "argomento inatteso"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome r = tool(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(LivePreview, WakesWaitersOnEveryCompileAndOnStop) {
    tool::LivePreview live;
    EXPECT_EQ(live.version(), 0u);
    EXPECT_EQ(live.status_json(), "{\"version\":0}");
    std::thread publisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tool::LiveResult r;
        r.diagnostics.push_back({tool::Severity::Error, 25, "campo \"x\"", "a.txt", 3, 2, 0, "riga\t<b>", 150.0});
        live.publish(r);
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(live.wait_change(0, std::chrono::seconds(10)), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    publisher.join();
    const std::string json = live.status_json();
    EXPECT_NE(json.find("\"errors\":1"), std::string::npos) << json;
    EXPECT_NE(json.find("\"message\":\"campo \\\"x\\\"\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"source_line\":\"riga\\t<b>\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"position\":150"), std::string::npos) << json;
    // The page draws "no drawing" rather than nothing when no table was built.
    EXPECT_NE(live.drawing_svg({}).find("Nessun disegno"), std::string::npos);

    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        live.stop();
    });
    EXPECT_EQ(live.wait_change(1, std::chrono::seconds(10)), 1u);
    EXPECT_TRUE(live.stopping());
    stopper.join();
}

}  // namespace
}  // namespace sb
