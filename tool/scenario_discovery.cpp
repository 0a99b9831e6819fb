/*
 * Finds compiled scenarios in a folder and works out scenario names and train numbers from file
 * names. find_scenarios lists the folder once into a sorted set. It keeps each NAME_TRAIN.dat that
 * has a NAME_TRAIN.sim beside it, splits the stem using any NAME_linea.dat it finds, and attaches
 * that plan when present. choose_scenario filters those results by the name and train given on the
 * command line, and returns either the single match or a message listing the candidates.
 * names_from_descriptions derives the same pair from the names of the route and service
 * description files, unless options supply them.
 */
#include "tool/scenario_discovery.hpp"

#include <algorithm>
#include <set>
#include <system_error>
#include <tuple>

#include "platform/encoding.hpp"
#include "tool/names.hpp"

namespace sb::tool {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view plan_suffix = "_linea.dat";

// Compares byte by byte through lower_cp1252, so ".DAT" style case differences in the suffix still
// match.
bool ends_with_nocase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return lower_cp1252(a) == lower_cp1252(b); });
}

// The files of a folder by their UTF-8 names, whatever kind (the reader says what is wrong with a
// FIFO or a device); empty when it cannot be listed.
std::set<std::string> file_names(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    // Iteration stops at the first listing error. Entries whose directory check fails are still
    // kept, since is_directory then reports false.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_directory(ec)) names.insert(utf8_of(it->path().filename()));
    return names;
}

// NAME and TRAIN of a stem NAME_TRAIN: the longest NAME whose track plan is there, else the last underscore.
std::optional<std::pair<std::string, std::string>> split_stem(const std::string& stem,
                                                             const std::set<std::string>& names) {
    const auto last = stem.rfind('_');
    if (last == std::string::npos || last == 0 || last + 1 == stem.size()) return std::nullopt;
    // Tries underscores from the last one leftward, so the longest NAME with a plan file wins. For
    // example, for "A_B_7", a present "A_B_linea.dat" gives ("A_B", "7"). Otherwise a present
    // "A_linea.dat" gives ("A", "B_7"). With neither, the fallback is ("A_B", "7"). Stems with no
    // underscore, or with one at the start or end, are rejected.
    for (auto cut = last; cut != std::string::npos && cut > 0; cut = stem.rfind('_', cut - 1))
        if (cut + 1 < stem.size() && names.count(stem.substr(0, cut) + std::string(plan_suffix)))
            return std::pair{stem.substr(0, cut), stem.substr(cut + 1)};
    return std::pair{stem.substr(0, last), stem.substr(last + 1)};
}

// Formats an entry as the command-line options that select it, so a listed scenario can be copied
// into the next command.
std::string shown(const ScenarioId& id) {
    return "--name \"" + to_utf8(id.name) + "\" --train \"" + to_utf8(id.train) + "\"";
}

// An absent filter matches every value.
bool matches(const ScenarioId& id, const std::optional<Text>& name, const std::optional<Text>& train) {
    return (!name || *name == id.name) && (!train || *train == id.train);
}

// "NAME_linea.txt" -> "NAME", case aside; nothing when the name does not follow it.
std::optional<std::string> route_stem(const std::string& file) {
    constexpr std::string_view suffix = "_linea.txt";
    // A file named just "_linea.txt" would give an empty name, so it is rejected.
    if (!ends_with_nocase(file, suffix) || file.size() == suffix.size()) return std::nullopt;
    return file.substr(0, file.size() - suffix.size());
}

}  // namespace

std::vector<FoundScenario> find_scenarios(const fs::path& folder) {
    const auto names = file_names(folder);
    std::vector<FoundScenario> found;
    for (const auto& file : names) {
        // Unlike the plan suffix, the ".dat" test and the ".sim" lookup are case-sensitive.
        if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".dat") != 0) continue;
        if (ends_with_nocase(file, plan_suffix)) continue;
        const std::string stem = file.substr(0, file.size() - 4);
        if (!names.count(stem + ".sim")) continue;
        const auto parts = split_stem(stem, names);
        if (!parts) continue;
        const auto name = to_cp1252(parts->first), train = to_cp1252(parts->second);
        if (!name || !train) continue;  // no build could have written it
        FoundScenario s{{*name, *train}, folder / path_from_utf8(file), folder / path_from_utf8(stem + ".sim"), {}};
        if (names.count(parts->first + std::string(plan_suffix)))
            s.plan = folder / path_from_utf8(parts->first + std::string(plan_suffix));
        found.push_back(std::move(s));
    }
    // Sorted by the Windows-1252 name, then train, so listings and the single match do not depend
    // on directory order.
    std::sort(found.begin(), found.end(), [](const FoundScenario& a, const FoundScenario& b) {
        return std::tie(a.id.name, a.id.train) < std::tie(b.id.name, b.id.train);
    });
    return found;
}

ScenarioChoice choose_scenario(const fs::path& folder, const std::optional<Text>& name,
                               const std::optional<Text>& train) {
    const std::string where = "nella cartella \"" + utf8_of(folder) + "\"";
    std::error_code ec;
    // The folder is checked first, so a missing folder is not reported as "no scenarios".
    if (!fs::is_directory(folder, ec)) return {std::nullopt, "la cartella \"" + utf8_of(folder) + "\" non esiste"};
    const auto all = find_scenarios(folder);
    std::vector<FoundScenario> fitting;
    for (const auto& s : all)
        if (matches(s.id, name, train)) fitting.push_back(s);
    // Exactly one fitting scenario is returned; none and several both produce a message.
    if (fitting.size() == 1) return {fitting.front(), {}};

    std::string problem;
    // With no match, every scenario is listed; with several matches, only those are. When the
    // folder holds none, the list adds nothing.
    const auto& listed = fitting.empty() ? all : fitting;
    if (all.empty())
        problem = where + " non c'è nessuno scenario compilato (un file NOME_NUMERO.dat con NOME_NUMERO.sim accanto)";
    else if (fitting.empty())
        problem = where + " nessuno scenario ha il nome e il numero del treno indicati; ci sono:";
    else
        problem = where + " ci sono " + std::to_string(fitting.size()) +
                  " scenari: indicare quale con --name e --train:";
    for (const auto& s : listed) problem += "\n  " + shown(s.id);
    return {std::nullopt, problem};
}

std::optional<std::string> names_from_descriptions(const fs::path& route, const fs::path& service,
                                                   const std::optional<Text>& name, const std::optional<Text>& train,
                                                   ScenarioId& out) {
    const std::string route_file = utf8_of(route.filename()), service_file = utf8_of(service.filename());
    const auto route_name = route_stem(route_file);
    // A given --name is used as it stands, and the route file's name is then not checked.
    if (name) {
        out.name = *name;
    } else {
        if (!route_name)
            return "il nome della descrizione della linea \"" + route_file +
                   "\" non ha la forma NOME_linea.txt: indicare il nome dello scenario con --name" +
                   (train ? "" : " e il numero del treno con --train");
        if (const auto bad = take_name(*route_name, "il nome dello scenario", out.name))
            return *bad + " (dal nome del file \"" + route_file + "\"): indicarlo con --name";
    }
    if (train) {
        out.train = *train;
        return std::nullopt;
    }
    // The train is what the service's name holds between the route's name and "-.txt".
    const std::string prefix = (route_name ? *route_name : to_utf8(out.name)) + "_";
    constexpr std::string_view suffix = "-.txt";
    // The strict greater-than keeps the number non-empty. The prefix must match case exactly, but
    // the suffix ignores case. For example, the route "X_linea.txt" with the service "X_123-.txt"
    // gives train "123".
    const bool fits = service_file.size() > prefix.size() + suffix.size() &&
                      service_file.compare(0, prefix.size(), prefix) == 0 && ends_with_nocase(service_file, suffix);
    if (!fits)
        return "il nome della descrizione del servizio \"" + service_file + "\" non ha la forma " + prefix +
               "NUMERO-.txt: indicare il numero del treno con --train";
    // take_name validates the number and stores it in out.train, or returns the reason it cannot.
    const std::string number = service_file.substr(prefix.size(), service_file.size() - prefix.size() - suffix.size());
    if (const auto bad = take_name(number, "il numero del treno", out.train))
        return *bad + " (dal nome del file \"" + service_file + "\"): indicarlo con --train";
    return std::nullopt;
}

}  // namespace sb::tool
