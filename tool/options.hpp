#pragma once
// A command's options: "--name VALUE" (or "--name=VALUE") and bare "--name"
// switches, declared once per command in a `CommandSpec`: that one declaration
// drives the parser, the `--help` text and the option lists of the manual.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sb::tool {

using Args = std::vector<std::string>;

// One option: its spelling with dashes, the word shown for its value (empty for a
// switch), its Italian help (further lines after '\n', indented under the first),
// another accepted spelling listed beside it, and whether the command needs it.
struct OptionSpec {
    std::string_view name;
    std::string_view value = {};
    std::string_view help = {};
    std::string_view alias = {};
    bool required = false;
};

// A command's whole command line: its help text is `usage`, "Opzioni:", one entry per
// option (and --help), then `epilogue`; `column` is where the help of each entry starts.
struct CommandSpec {
    std::string_view usage;
    std::span<const OptionSpec> options;
    std::string_view epilogue = {};
    std::size_t column = 19;
};

// Options every command that names its files shares; "{nome}" and "{treno}" in a help
// line stand for the defaults, filled in by `help_text`.
inline constexpr OptionSpec NameOption{"--name", "NOME", "nome dello scenario (predefinito: {nome})"};
inline constexpr OptionSpec TrainOption{"--train", "NUMERO", "numero del treno (predefinito: {treno})"};
// The same for the commands that compile a pair of descriptions: taken from their file names.
inline constexpr OptionSpec DescribedNameOption{"--name", "NOME",
                                                "nome dello scenario (predefinito: NOME della descrizione\n"
                                                "della linea NOME_linea.txt)"};
inline constexpr OptionSpec DescribedTrainOption{"--train", "NUMERO",
                                                 "numero del treno (predefinito: NUMERO della descrizione\n"
                                                 "del servizio NOME_NUMERO-.txt)"};
// The same for the commands that read a compiled scenario from a folder.
inline constexpr OptionSpec FolderNameOption{"--name", "NOME",
                                             "nome dello scenario nella cartella (predefinito: quello\n"
                                             "dell'unico scenario compilato che contiene)"};
inline constexpr OptionSpec FolderTrainOption{"--train", "NUMERO",
                                              "numero del treno dello scenario nella cartella\n"
                                              "(predefinito: quello dell'unico scenario compilato)"};

// The defaults shown in help lines, UTF-8.
struct HelpDefaults {
    std::string name;
    std::string train;
};

// The option entries of the help text, --help last, each line ending in '\n'.
std::string options_text(const CommandSpec& command_line, const HelpDefaults& defaults);
// The whole help text of the command.
std::string help_text(const CommandSpec& command_line, const HelpDefaults& defaults);

class Options {
public:
    Options() = default;
    // Declares every option of `command_line`, with "--help" and "-h".
    explicit Options(const CommandSpec& command_line);

    // Declares an option that takes a value; `name` includes its dashes ("--out").
    Options& value(std::string name);
    // Declares a switch without a value ("--help", "-h").
    Options& flag(std::string name);

    // Reads the arguments. Returns an Italian message for the first unknown,
    // repeated or incomplete option, or nullopt when all is well. Arguments that
    // are not options, and everything after "--", are kept as operands.
    std::optional<std::string> parse(const Args& args);

    // An alias counts as its option.
    bool has(std::string_view name) const;
    // The value given for a value option, if any.
    std::optional<std::string> get(std::string_view name) const;
    bool help() const { return has("--help"); }
    const Args& operands() const { return operands_; }
    // The mistake in the operands or in the options the declaration marks as
    // required (one missing or given empty), as an Italian message; nullopt when there is none.
    std::optional<std::string> check() const;

private:
    struct Declared {
        bool takes_value;
        std::string canonical;
    };
    std::map<std::string, Declared, std::less<>> declared_;
    std::map<std::string, std::string, std::less<>> given_;  // by canonical name
    std::vector<std::string> spelled_;                         // as given, to refuse a repetition
    std::vector<std::string> required_;
    Args operands_;
};

}  // namespace sb::tool
