/*
 * Checks a scenario name and a train number given on the command line and converts them to
 * Windows-1252. `take_name` checks one value, and `given_names` applies it to --name and --train.
 * `names_for_descriptions` passes whatever was given to `names_from_descriptions`, which fills the
 * gaps from the description files.
 */
#include "tool/names.hpp"

#include <tuple>

#include "platform/encoding.hpp"

namespace sb::tool {

std::optional<std::string> take_name(const std::optional<std::string>& utf8, const std::string& what, Text& target) {
    if (!utf8) return std::nullopt;
    // Checks run in order: empty, control characters, '/', then encoding; the first that fails
    // gives the message and leaves `target` untouched.
    if (utf8->empty()) return what + " non può essere vuoto";
    // A newline would split the one-path-per-line output; no control character belongs in a file name.
    for (const char c : *utf8)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return what + " non può contenere caratteri di controllo (a capo, tabulazione e simili)";
    if (utf8->find('/') != std::string::npos) return what + " \"" + *utf8 + "\" non può contenere \"/\"";
    const auto text = to_cp1252(*utf8);
    // A character outside Windows-1252 cannot be written into the tables' names.
    if (!text) return what + " \"" + *utf8 + "\" contiene caratteri non rappresentabili in Windows-1252";
    target = *text;
    return std::nullopt;
}

}  // namespace sb::tool

namespace sb::tool {

std::optional<std::string> given_names(const Options& options, std::optional<Text>& name, std::optional<Text>& train) {
    // The first bad value returns at once and the second option is not read; an option not given
    // leaves its target as nullopt.
    for (auto [option, what, target] : {std::tuple{"--name", "il nome dello scenario", &name},
                                        std::tuple{"--train", "il numero del treno", &train}}) {
        const auto value = options.get(option);
        if (!value) continue;
        Text text;
        if (auto bad = take_name(value, what, text)) return bad;
        *target = text;
    }
    return std::nullopt;
}

std::optional<std::string> names_for_descriptions(const Options& options, const std::filesystem::path& route,
                                                  const std::filesystem::path& service, ScenarioId& out) {
    std::optional<Text> name, train;
    if (auto bad = given_names(options, name, train)) return bad;
    return names_from_descriptions(route, service, name, train, out);
}

}  // namespace sb::tool
