#include "tool/options.hpp"

namespace sb::tool {

Options& Options::value(std::string name) {
    declared_[std::move(name)] = true;
    return *this;
}

Options& Options::flag(std::string name) {
    declared_[std::move(name)] = false;
    return *this;
}

std::optional<std::string> Options::parse(const Args& args) {
    given_.clear();
    operands_.clear();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            operands_.insert(operands_.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            operands_.push_back(arg);
            continue;
        }
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const auto decl = declared_.find(name);
        if (decl == declared_.end()) return "opzione sconosciuta \"" + name + "\"";
        if (given_.count(name)) return "l'opzione " + name + " è ripetuta";
        const bool takes_value = decl->second;
        if (!takes_value) {
            if (eq != std::string::npos) return "l'opzione " + name + " non vuole un valore";
            given_[name];
        } else if (eq != std::string::npos) {
            given_[name] = arg.substr(eq + 1);
        } else {
            // "--out --name X" is far more likely a forgotten value than a directory called "--name".
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) return "manca il valore dell'opzione " + name;
            given_[name] = args[++i];
        }
    }
    return std::nullopt;
}

bool Options::has(std::string_view name) const { return given_.find(name) != given_.end(); }

std::optional<std::string> Options::get(std::string_view name) const {
    const auto it = given_.find(name);
    if (it == given_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> Options::check(std::initializer_list<const char*> required) const {
    if (!operands_.empty()) return "argomento inatteso \"" + operands_.front() + "\"";
    for (const char* name : required) {
        const auto given = get(name);
        if (!given) return std::string("manca l'opzione ") + name;
        if (given->empty()) return std::string("il valore di ") + name + " non può essere vuoto";
    }
    return std::nullopt;
}

}  // namespace sb::tool
