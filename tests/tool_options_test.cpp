// Every command's options, as its help lists them, the manual shows them and the command takes them.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tool/commands.hpp"
#include "tool_process.hpp"

namespace sb::testing_tool {
namespace {

using tool::commands;

struct Listed {
    std::vector<std::string> spellings;  // the name and its alias
    bool takes_value = false;
};

// The options a help text lists: "  --name VALUE", "  --a, --b", one entry a line.
std::vector<Listed> listed_options(const std::string& help) {
    static const std::regex entry(R"(^  (--[a-z-]+)( [A-Z][A-Z.]*)?(, (--[a-z-]+))?)", std::regex::multiline);
    std::vector<Listed> found;
    for (std::sregex_iterator it(help.begin(), help.end(), entry), end; it != end; ++it) {
        Listed option{{(*it)[1]}, (*it)[2].matched};
        if ((*it)[4].matched) option.spellings.push_back((*it)[4]);
        found.push_back(option);
    }
    return found;
}

class CommandOptions : public ToolTest {};

TEST_F(CommandOptions, EveryCommandAcceptsEveryOptionItsHelpLists) {
    for (const auto& command : commands()) {
        const std::string name(command.name);
        const Outcome help = tool({name, "--help"});
        ASSERT_EQ(help.status, 0) << name;
        const auto options = listed_options(help.out);
        ASSERT_GE(options.size(), 2u) << name << ":\n" << help.out;
        for (const auto& option : options) {
            for (const auto& spelling : option.spellings) {
                if (spelling == "--help") continue;
                // An operand the command cannot take, so that no command does any work: the
                // mistake it reports is that operand, never the option before it.
                std::vector<std::string> args{name, spelling};
                if (option.takes_value) args.push_back("1");
                args.insert(args.end(), {"uno.dat", "in-piu"});
                const Outcome run = tool(args);
                EXPECT_EQ(run.status, 1) << name << " " << spelling;
                EXPECT_NE((run.out + run.err).find("argomento inatteso"), std::string::npos)
                    << name << " " << spelling << ":\n" << run.out << run.err;
            }
        }
    }
}

// A wrong value is refused by the command in its own words: the option reaches the code that uses it.
TEST_F(CommandOptions, EachCommandReadsTheValuesOfItsOptions) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"descriptions", "--out", "d", "--name", "a/b"}, "il nome dello scenario \"a/b\" non può contenere \"/\""},
        {{"descriptions", "--out", "d", "--train", ""}, "il numero del treno non può essere vuoto"},
        {{"compile", "--route", "r", "--service", "s", "--out", "d", "--encoding", "latin-1"},
         "codifica sconosciuta \"latin-1\""},
        {{"inspect", "uno.dat", "--kind", "bin"}, "tipo \"bin\" sconosciuto"},
        {{"inspect", "uno.sim", "--solo-oggetti"}, "--solo-oggetti vale solo per il file dei segmenti"},
        {{"plot", "--dir", "d", "--out", "p.svg", "--da", "dodici"}, "il valore di --da deve essere un numero di km"},
        {{"plot", "--dir", "d", "--out", "p.svg", "--da", "5", "--a", "2"}, "il km di --da deve essere minore"},
        {{"serve", "--route", "r", "--service", "s", "--encoding", "latin-1"}, "codifica sconosciuta \"latin-1\""},
        {{"serve", "--route", "r", "--service", "s", "--encoding", "utf-8", "--port", "70000"},
         "la porta deve essere un numero da 0 a 65535"},
        {{"serve", "--route", "r", "--service", "s", "--out", ""}, "il valore di --out non può essere vuoto"},
    };
    for (const auto& c : cases) {
        const Outcome run = tool(c.args);
        EXPECT_EQ(run.status, 1) << testing::PrintToString(c.args);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << testing::PrintToString(c.args) << ":\n" << run.err;
    }
}

// The manual shows each command's options as the command's help does, under a marker of its own.
TEST(CommandOptionsInManual, ManualListsTheDeclaredOptions) {
    const std::string manual = test::slurp(std::filesystem::path(SB_SOURCE_DIR) / "docs" / "manuale.md");
    for (const auto& command : commands()) {
        const std::string marker = "<!-- opzioni " + std::string(command.name) + " -->\n```\n";
        const auto at = manual.find(marker);
        ASSERT_NE(at, std::string::npos) << "docs/manuale.md has no option list for " << command.name;
        const auto start = at + marker.size();
        const std::string shown = manual.substr(start, manual.find("```", start) - start);
        EXPECT_EQ(shown, tool::options_text(command.command_line, tool::help_defaults())) << command.name;
    }
}

}  // namespace
}  // namespace sb::testing_tool
