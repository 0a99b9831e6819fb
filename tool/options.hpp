#pragma once
// A command's options: "--name VALUE" (or "--name=VALUE") and bare "--name"
// switches, declared up front so that anything else is reported as a mistake.

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/commands.hpp"

namespace sb::tool {

class Options {
public:
    // Declares an option that takes a value; `name` includes its dashes ("--out").
    Options& value(std::string name);
    // Declares a switch without a value ("--help", "-h").
    Options& flag(std::string name);

    // Reads the arguments. Returns an Italian message for the first unknown,
    // repeated or incomplete option, or nullopt when all is well. Arguments that
    // are not options, and everything after "--", are kept as operands.
    std::optional<std::string> parse(const Args& args);

    bool has(std::string_view name) const;
    // The value given for a value option, if any.
    std::optional<std::string> get(std::string_view name) const;
    const Args& operands() const { return operands_; }
    // The mistake in the operands or in `required` options (one missing or
    // given empty), as an Italian message; nullopt when there is none.
    std::optional<std::string> check(std::initializer_list<const char*> required) const;

private:
    std::map<std::string, bool, std::less<>> declared_;  // name -> takes a value
    std::map<std::string, std::string, std::less<>> given_;
    Args operands_;
};

}  // namespace sb::tool
