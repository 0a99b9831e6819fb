// Which scenario a command means: names from the descriptions' file names, and the compiled scenario in a folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/encoding.hpp"
#include "tests/test_support.hpp"
#include "tool/scenario_discovery.hpp"

namespace sb::tool {
namespace {

// Route names take the form <name>_linea.txt, with the suffix in any case, and service names the
// form <name>_<train>-.txt, where the train may hold blanks and underscores. The service prefix
// must equal the name taken from the route or given with --name; otherwise the refusal points to
// --train. An empty name points to --name. Given options take precedence, yet a given name still
// lets the train come from a matching service.
TEST(DescriptionNames, FollowTheBuildersConventionOrNameTheOptionToGive) {
    const struct {
        const char* route;
        const char* service;
        std::optional<const char*> name, train;
        // An empty want_name marks a case that must be refused; the loop tests it with
        // *c.want_name.
        const char* want_name;  // UTF-8; empty when refused
        const char* want_train;
        const char* refusal;  // part of the message when refused
    } cases[] = {
        {"dir/cuneo_limone_linea.txt", "dir/cuneo_limone_4321-.txt", {}, {}, "cuneo_limone", "4321", ""},
        {"Canicattì_Linea.TXT", "Canicattì_823-.TXT", {}, {}, "Canicattì", "823", ""},
        {"a_linea.txt", "a_R 12_b-.txt", {}, {}, "a", "R 12_b", ""},
        {"route.txt", "cuneo_4321-.txt", {}, {}, "", "", "con --name"},
        {"_linea.txt", "_1-.txt", {}, {}, "", "", "con --name"},
        {"cuneo_linea.txt", "servizio.txt", {}, {}, "", "", "forma cuneo_NUMERO-.txt: indicare il numero del treno con --train"},
        {"cuneo_linea.txt", "altro_4321-.txt", {}, {}, "", "", "con --train"},
        {"cuneo_linea.txt", "cuneo_-.txt", {}, {}, "", "", "con --train"},
        {"route.txt", "service.txt", "mio", "7", "mio", "7", ""},
        {"cuneo_linea.txt", "cuneo_4321-.txt", "mio", {}, "mio", "4321", ""},
        {"route.txt", "mio_12-.txt", "mio", {}, "mio", "12", ""},
        {"cuneo_linea.txt", "x.txt", {}, "9", "cuneo", "9", ""},
        {"città€ĳ_linea.txt", "città€ĳ_1-.txt", {}, {}, "", "", "Windows-1252"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.route) + " + " + c.service);
        // Options are converted from UTF-8 with w1252, as command-line values would be, before the
        // call.
        std::optional<Text> name, train;
        if (c.name) name = w1252(*c.name);
        if (c.train) train = w1252(*c.train);
        ScenarioId id;
        // The call returns nullopt and fills id on success, or returns a refusal message
        // otherwise.
        const auto refused = names_from_descriptions(path_from_utf8(c.route), path_from_utf8(c.service), name, train, id);
        if (*c.want_name) {
            EXPECT_EQ(refused, std::nullopt);
            EXPECT_EQ(to_utf8(id.name), c.want_name);
            EXPECT_EQ(to_utf8(id.train), c.want_train);
        } else {
            ASSERT_TRUE(refused);
            EXPECT_NE(refused->find(c.refusal), std::string::npos) << *refused;
        }
    }
}

// Writes placeholder files into a temporary folder. found renders each discovered scenario as
// name|train, adding |plan when one exists, and checks that every path it reports exists.
class FolderScan : public ::testing::Test {
protected:
    void files(const std::vector<std::string>& names) {
        for (const auto& n : names) test::spit(temp_ / n, "x");
    }
    std::vector<std::string> found() const {
        std::vector<std::string> out;
        for (const auto& s : find_scenarios(temp_.path())) {
            out.push_back(to_utf8(s.id.name) + "|" + to_utf8(s.id.train) + (s.plan ? "|plan" : ""));
            EXPECT_TRUE(fs::exists(s.segments) && fs::exists(s.scenario));
            if (s.plan) {
                EXPECT_TRUE(fs::exists(*s.plan));
            }
        }
        return out;
    }
    test::TempDir temp_;
};

TEST_F(FolderScan, FindsEachSegmentTableWithItsScenarioTable) {
    // A scenario is a .dat and a .sim sharing a stem. A matching <name>_linea.dat supplies the
    // plan and fixes where the name ends; without one, the stem splits at its last underscore.
    // Files lacking a partner, an underscore or a name do not count, and neither do the plan files
    // themselves or text files.
    files({"cuneo_limone_4321.dat", "cuneo_limone_4321.sim", "cuneo_limone_linea.dat",  // split by its plan
           "Canicattì_ZivuzodazI_823.dat", "Canicattì_ZivuzodazI_823.sim",           // no plan: last underscore
           "solo_1.dat", "solo_2.sim", "senza.dat", "senza.sim", "_9.dat", "_9.sim",   // not scenarios
           "x_linea.dat", "x_linea.sim", "note.txt"});
    // A directory with a .dat name is not taken as a table.
    fs::create_directory(temp_ / "cartella_1.dat");
    EXPECT_EQ(found(), (std::vector<std::string>{"Canicattì_ZivuzodazI|823", "cuneo_limone|4321|plan"}));
}

TEST_F(FolderScan, TheLongestNameWithAPlanWinsTheSplit) {
    // Both a_linea.dat and a_b_linea.dat match the stem a_b_c; the longer prefix wins, which
    // leaves c as the train.
    files({"a_b_c.dat", "a_b_c.sim", "a_linea.dat", "a_b_linea.dat"});
    EXPECT_EQ(found(), (std::vector<std::string>{"a_b|c|plan"}));
}

TEST_F(FolderScan, ChoosesTheOneScenarioOrListsTheCandidates) {
    const auto choose = [&](std::optional<const char*> name, std::optional<const char*> train) {
        return choose_scenario(temp_.path(), name ? std::optional<Text>(w1252(*name)) : std::nullopt,
                               train ? std::optional<Text>(w1252(*train)) : std::nullopt);
    };
    // An empty folder yields no scenario and a message saying so.
    auto none = choose({}, {});
    EXPECT_FALSE(none.found);
    EXPECT_NE(none.problem.find("nessuno scenario compilato"), std::string::npos) << none.problem;

    // Files accumulate in the same folder, so the later calls see one scenario and then three.
    files({"cuneo_4321.dat", "cuneo_4321.sim"});
    auto one = choose({}, {});
    ASSERT_TRUE(one.found);
    EXPECT_EQ(one.found->id, (ScenarioId{"cuneo", "4321"}));

    files({"cuneo_55.dat", "cuneo_55.sim", "città_1.dat", "città_1.sim"});
    const auto several = choose({}, {});
    EXPECT_FALSE(several.found);
    // Each candidate is listed as a ready --name/--train pair, written in UTF-8 in the message.
    EXPECT_NE(several.problem.find("ci sono 3 scenari: indicare quale con --name e --train:\n"
                                   "  --name \"citt\xC3\xA0\" --train \"1\"\n"
                                   "  --name \"cuneo\" --train \"4321\"\n"
                                   "  --name \"cuneo\" --train \"55\""),
              std::string::npos)
        << several.problem;
    // A name alone narrows the choice to the two cuneo scenarios and is still ambiguous. Name plus
    // train, or a train shared by no other scenario, picks exactly one.
    EXPECT_NE(choose("cuneo", {}).problem.find("ci sono 2 scenari"), std::string::npos);
    ASSERT_TRUE(choose("cuneo", "55").found);
    ASSERT_TRUE(choose({}, "1").found);
    EXPECT_EQ(choose({}, "1").found->id.name, w1252("città"));
    // When nothing matches, the message lists all candidates.
    const auto missing = choose("roma", {});
    EXPECT_NE(missing.problem.find("nessuno scenario ha il nome e il numero del treno indicati; ci sono:\n  --name"),
              std::string::npos)
        << missing.problem;
    // A folder that does not exist is reported as such instead of as empty.
    EXPECT_NE(choose_scenario(temp_ / "manca", {}, {}).problem.find("non esiste"), std::string::npos);
}

}  // namespace
}  // namespace sb::tool
