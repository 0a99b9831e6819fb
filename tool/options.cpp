/*
 * Builds help text and parses arguments from a CommandSpec. The constructor maps each spelling,
 * name or alias, to its canonical name and whether it takes a value. `parse` stores values under
 * the canonical name, `get` and `has` look them up, and `check` runs afterwards for stray operands
 * and required options. The help lays each entry out at the spec's column and fills in {nome} and
 * {treno}.
 */
#include "tool/options.hpp"

#include <algorithm>

namespace sb::tool {
namespace {

constexpr OptionSpec HelpOption{"--help", {}, "mostra questo aiuto", "-h"};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that contains `from`, such as
    // "\n" by "\n" plus the indent, is not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// "  --out CARTELLA   help", or the name on a line of its own when it reaches the help column;
// the alias is shown only when it is a word of its own, not the "-h" every command takes.
std::string entry(const OptionSpec& option, std::size_t column) {
    std::string text("  ");
    text.append(option.name);
    if (!option.value.empty()) text.append(" ").append(option.value);
    // Only an alias longer than two characters is listed, so "-h" never is.
    if (option.alias.size() > 2) text.append(", ").append(option.alias);
    const std::string indent(column, ' ');
    // With column 19, "  --out CARTELLA" is 16 characters and gets 3 spaces; an entry of 19 or
    // more moves its help to the next line, indented 19.
    if (text.size() < column) text.append(column - text.size(), ' ');
    else text.append("\n").append(indent);
    std::string help(option.help);
    replace_all(help, "\n", "\n" + indent);
    return text.append(help).append("\n");
}

}  // namespace

std::string options_text(const CommandSpec& command_line, const HelpDefaults& defaults) {
    std::string text;
    for (const auto& option : command_line.options) text += entry(option, command_line.column);
    // --help is always the last entry.
    text += entry(HelpOption, command_line.column);
    replace_all(text, "{nome}", defaults.name);
    replace_all(text, "{treno}", defaults.train);
    return text;
}

std::string help_text(const CommandSpec& command_line, const HelpDefaults& defaults) {
    return std::string(command_line.usage) + "Opzioni:\n" + options_text(command_line, defaults) +
           std::string(command_line.epilogue);
}

Options::Options(const CommandSpec& command_line) {
    for (const auto& option : command_line.options) {
        const bool takes_value = !option.value.empty();
        declared_[std::string(option.name)] = {takes_value, std::string(option.name)};
        // The alias maps to the option's own name, so either spelling fills the same value.
        if (!option.alias.empty()) declared_[std::string(option.alias)] = {takes_value, std::string(option.name)};
        if (option.required) required_.emplace_back(option.name);
    }
    flag("--help");
    // Every command accepts "-h" as --help, declared or not.
    declared_["-h"] = {false, "--help"};
}

Options& Options::value(std::string name) {
    declared_[name] = {true, name};
    return *this;
}

Options& Options::flag(std::string name) {
    declared_[name] = {false, name};
    return *this;
}

std::optional<std::string> Options::parse(const Args& args) {
    // Cleared first, so a second parse does not mix with the first.
    given_.clear();
    spelled_.clear();
    operands_.clear();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            operands_.insert(operands_.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        // A lone "-" or a word without a dash is an operand.
        if (arg.size() < 2 || arg[0] != '-') {
            operands_.push_back(arg);
            continue;
        }
        const std::size_t eq = arg.find('=');
        // "--out=dir" gives name "--out" and value "dir"; without '=' the whole argument is the
        // name.
        const std::string name = arg.substr(0, eq);
        const auto decl = declared_.find(name);
        if (decl == declared_.end()) return "opzione sconosciuta \"" + name + "\"";
        // The same spelling given twice is refused.
        if (std::find(spelled_.begin(), spelled_.end(), name) != spelled_.end())
            return "l'opzione " + name + " è ripetuta";
        spelled_.push_back(name);
        // The entry is created even for a switch, so `has` finds a switch given with an empty
        // value.
        std::string& given = given_[decl->second.canonical];
        if (!decl->second.takes_value) {
            if (eq != std::string::npos) return "l'opzione " + name + " non vuole un valore";
        } else if (eq != std::string::npos) {
            given = arg.substr(eq + 1);
        } else {
            // "--out --name X" is far more likely a forgotten value than a directory called "--name".
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) return "manca il valore dell'opzione " + name;
            given = args[++i];
        }
    }
    return std::nullopt;
}

// `given_` is keyed by canonical name, so this answers for the canonical spelling, whichever
// spelling was typed.
bool Options::has(std::string_view name) const { return given_.find(name) != given_.end(); }

std::optional<std::string> Options::get(std::string_view name) const {
    const auto it = given_.find(name);
    if (it == given_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> Options::check() const {
    // Only the first stray operand is named.
    if (!operands_.empty()) return "argomento inatteso \"" + operands_.front() + "\"";
    for (const auto& name : required_) {
        const auto given = get(name);
        if (!given) return "manca l'opzione " + name;
        // "--out=" parses to an empty value, refused here for a required option.
        if (given->empty()) return "il valore di " + name + " non può essere vuoto";
    }
    return std::nullopt;
}

}  // namespace sb::tool
