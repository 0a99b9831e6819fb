/*
 * Tests the command-line parser `Options`, declared either by hand through the chained `value()`
 * and `flag()` or from a `CommandSpec` table. `parse()` reads an argument list and returns
 * `std::nullopt` on success or the Italian message of its first mistake. `get`, `has`, `help` and
 * `operands` then read the result, and `check()` reports required, empty or unexpected arguments
 * afterwards. `help_text` draws the usage screen from the same table.
 */
#include <gtest/gtest.h>

#include <string>

#include "tool/options.hpp"

namespace sb::tool {
namespace {

// `--out` and `--name` take a value and `--help` is a switch. The calls chain, so one expression
// declares all three.
Options declared() {
    Options o;
    o.value("--out").value("--name").flag("--help");
    return o;
}

TEST(Options, ReadsValuesSwitchesAndOperands) {
    Options o = declared();
    // "--name=x=y" splits at the first '=' only, a lone "-" is an operand, and "--" ends the
    // options, so the "--out" after it is an operand too.
    ASSERT_EQ(o.parse({"a", "--out", "dir", "--name=x=y", "-", "--help", "--", "--out", "b"}), std::nullopt);
    EXPECT_EQ(o.get("--out"), "dir");
    EXPECT_EQ(o.get("--name"), "x=y");
    EXPECT_TRUE(o.has("--help"));
    EXPECT_EQ(o.operands(), (Args{"a", "-", "--out", "b"}));

    ASSERT_EQ(o.parse({"--out="}), std::nullopt);  // a second parse starts afresh
    EXPECT_EQ(o.get("--out"), "");
    EXPECT_FALSE(o.has("--name"));
    EXPECT_TRUE(o.operands().empty());
}

TEST(Options, ReportsMistakes) {
    const struct {
        Args args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "opzione sconosciuta \"--bogus\""},
        {{"--bogus=1"}, "opzione sconosciuta \"--bogus\""},
        {{"-o", "x"}, "opzione sconosciuta \"-o\""},
        {{"--out"}, "manca il valore dell'opzione --out"},
        {{"--out", "--help"}, "manca il valore dell'opzione --out"},
        {{"--out", "a", "--out=b"}, "l'opzione --out è ripetuta"},
        {{"--help=yes"}, "l'opzione --help non vuole un valore"},
    };
    for (const auto& c : cases) {
        // A fresh parser for each case, so one case's values cannot turn another's into a repeat.
        Options o = declared();
        EXPECT_EQ(o.parse(c.args), std::optional<std::string>(c.message)) << testing::PrintToString(c.args);
    }
}

// The entries are name, value placeholder, help text, alias and whether the option is required. An
// empty placeholder makes a switch, and a newline in the help splits it over two lines.
constexpr OptionSpec sample_options[] = {
    {"--route", "FILE", "descrizione della linea (obbligatoria)", {}, true},
    NameOption,
    {"--encoding", "CODIFICA", "prima riga\nseconda riga"},
    {"--avvisi", {}, "un avviso conta come errore", "--warnings"},
};
// 17 is the column where help text starts: "  --route FILE" is 14 characters and is padded to 17.
// "  --encoding CODIFICA" is 21, so its text moves to the next lines, indented by 17 spaces.
const CommandSpec sample{"Uso: prova\n\n", sample_options, "\nFine.\n", 17};

TEST(OptionSpecs, OneDeclarationDrivesTheParser) {
    Options o(sample);
    // `-h` and `--help` are understood although the table declares neither.
    ASSERT_EQ(o.parse({"--route=r", "--warnings", "-h"}), std::nullopt);
    EXPECT_EQ(o.get("--route"), "r");
    EXPECT_TRUE(o.has("--avvisi")) << "an alias counts as its option";
    EXPECT_TRUE(o.help()) << "-h is --help";
    // Both spellings at once were always accepted; the same spelling twice was not.
    EXPECT_EQ(o.parse({"--avvisi", "--warnings"}), std::nullopt);
    EXPECT_EQ(o.parse({"--warnings", "--warnings"}), "l'opzione --warnings è ripetuta");

    const struct {
        Args args;
        std::optional<std::string> mistake;
    } cases[] = {
        {{"--route", "r"}, std::nullopt},
        {{}, "manca l'opzione --route"},
        {{"--route="}, "il valore di --route non può essere vuoto"},
        {{"--route", "r", "x"}, "argomento inatteso \"x\""},
    };
    // `check()` judges the arguments the last `parse()` read, so each case parses first.
    for (const auto& c : cases) {
        ASSERT_EQ(o.parse(c.args), std::nullopt);
        EXPECT_EQ(o.check(), c.mistake) << testing::PrintToString(c.args);
    }
}

TEST(OptionSpecs, HelpListsEveryOptionInItsColumn) {
    // The first value fills the default named in the `NameOption` line, and a `--help` line is
    // added after the declared options.
    EXPECT_EQ(help_text(sample, {"Nome_di_prova", "42"}),
              "Uso: prova\n\n"
              "Opzioni:\n"
              "  --route FILE   descrizione della linea (obbligatoria)\n"
              "  --name NOME    nome dello scenario (predefinito: Nome_di_prova)\n"
              "  --encoding CODIFICA\n"
              "                 prima riga\n"
              "                 seconda riga\n"
              "  --avvisi, --warnings\n"
              "                 un avviso conta come errore\n"
              "  --help         mostra questo aiuto\n"
              "\nFine.\n");
}

}  // namespace
}  // namespace sb::tool
