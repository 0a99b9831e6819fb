#include "tool/compile_session.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <tuple>
#include <system_error>

#include "compile/compile_step.hpp"
#include "compile/reader.hpp"
#include "compile/rule_advice.hpp"
#include "format/description_source.hpp"
#include "model/file_names.hpp"
#include "platform/encoding.hpp"

namespace sb::tool {
namespace {

// The builder's own run: the tables, the binary files, and the status they end with.
// The two texts as both runs read them, where the outcome holds them.
struct Texts {
    std::optional<std::string_view> route, service;
};

void faithful_run(RunState& st, const CompileOutcome& names, const Texts& texts, bool plan, Diagnostics& told,
                  CompileOutcome& outcome) {
    BorrowedDescription r(names.route_name, texts.route), s(names.service_name, texts.service);
    Descriptions d{r, s, &told, false};
    try {
        memorizza_percorso(st, plan, d);
        outcome.status = st.ErrorCode == 0 ? 0 : 2;
    } catch (const RunEnd& end) {
        outcome.status = end.status;
        outcome.end_message = end.message;
        if (end.errore) outcome.errore = static_cast<int>(*end.errore);
    }
}

// A reading that goes on after each mistake, on tables of its own.
Diagnostics recovering_run(const RunState& st, const CompileOutcome& names, const Texts& texts, bool plan) {
    Diagnostics told;
    RunState scratch;
    scratch.ScenarioName = st.ScenarioName;
    scratch.TrainNumber = st.TrainNumber;
    scratch.WritePlan = plan ? 1 : 0;
    BorrowedDescription r(names.route_name, texts.route), s(names.service_name, texts.service);
    Descriptions d{r, s, &told, true};
    memorizza_dati(scratch, d);
    return told;
}

// The recovering reading's diagnostics, then what only the faithful run found:
// the steps after its reading, and an error at a place the other did not reach.
std::vector<Diagnostic> merged(std::vector<Diagnostic> all, const Diagnostics& recovering, const Diagnostics& faithful) {
    all.insert(all.end(), recovering.list().begin(), recovering.list().end());
    // Looked up by place, so that thousands of errors cost no more than their number.
    std::set<std::tuple<int, std::string_view, int>> known;
    for (const Diagnostic& o : all) known.emplace(o.code, o.file, o.line);
    const auto& list = faithful.list();
    std::vector<Diagnostic> added;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Diagnostic& d = list[i];
        if (i >= faithful.reading_end()) added.push_back(d);
        else if (d.severity == Severity::Error && !known.count({d.code, d.file, d.line})) {
            known.emplace(d.code, d.file, d.line);
            added.push_back(d);
        }
    }
    all.insert(all.end(), added.begin(), added.end());
    return all;
}

// File order: the route, the service, then what belongs to no file; by line and column within a file.
void sort_in_file_order(std::vector<Diagnostic>& all, const std::string& route, const std::string& service) {
    const auto rank = [&](const Diagnostic& d) {
        if (d.file == route) return 0;
        if (d.file == service) return 1;
        return 2;
    };
    std::stable_sort(all.begin(), all.end(), [&](const Diagnostic& a, const Diagnostic& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        if (a.line != b.line) return a.line < b.line;
        return a.line > 0 && a.column < b.column;
    });
}

}  // namespace

std::vector<std::filesystem::path> binary_paths(const ScenarioFiles& st, bool plan) {
    std::vector<std::filesystem::path> paths;
    for (const OutputFile f : binary_outputs)
        if (plan || f != OutputFile::TrackPlanFile) paths.push_back(output_path(st, f));
    return paths;
}

std::optional<std::string> replaces_description(const ScenarioFiles& st, bool plan,
                                                const std::filesystem::path& route,
                                                const std::filesystem::path& service) {
    for (const auto& out : binary_paths(st, plan))
        for (const auto* description : {&route, &service}) {
            std::error_code ec;
            if (std::filesystem::equivalent(out, *description, ec) && !ec)
                return "il file binario \"" + utf8_of(out) + "\" sostituirebbe la descrizione \"" +
                       utf8_of(*description) + "\": scegliere un'altra cartella o un altro nome";
        }
    return std::nullopt;
}

std::size_t CompileOutcome::count(Severity s) const {
    return static_cast<std::size_t>(
        std::count_if(diagnostics.begin(), diagnostics.end(), [s](const Diagnostic& d) { return d.severity == s; }));
}

CompileOutcome compile_descriptions(RunState& st, DescriptionInput route, DescriptionInput service, bool plan,
                                    Encoding encoding) {
    CompileOutcome outcome;
    outcome.route_name = route.name;
    outcome.service_name = service.name;
    std::vector<Diagnostic> encoding_told;
    // Each text is held once, in the outcome; both runs read it where it lies.
    Texts texts;
    if (auto readable = readable_description(route, encoding, encoding_told); readable.text) {
        outcome.route_text = std::move(*readable.text);
        texts.route = outcome.route_text;
    }
    if (auto readable = readable_description(service, encoding, encoding_told); readable.text) {
        outcome.service_text = std::move(*readable.text);
        texts.service = outcome.service_text;
    }
    outcome.route_lines = LineIndex(outcome.route_text);
    outcome.service_lines = LineIndex(outcome.service_text);

    Diagnostics faithful;
    faithful_run(st, outcome, texts, plan, faithful, outcome);
    // The faithful run's last field is of no use after it, and may be as long as the description.
    Text().swap(st.LineBuffer);
    const Diagnostics recovering = recovering_run(st, outcome, texts, plan);

    std::vector<Diagnostic> all = merged(std::move(encoding_told), recovering, faithful);
    if (outcome.errore) all.push_back(reserved_field_diagnostic(*outcome.errore, st.Segments, faithful));
    // An error of the tool's own adds to the builder's statuses: the files are written all the same.
    const bool errors = std::any_of(all.begin(), all.end(), [](const Diagnostic& d) { return d.severity == Severity::Error; });
    outcome.builder_status = outcome.status;
    if (errors && outcome.status == 0) outcome.status = 2;

    sort_in_file_order(all, outcome.route_name, outcome.service_name);
    outcome.diagnostics = std::move(all);
    return outcome;
}

std::string_view source_line(const CompileOutcome& outcome, const Diagnostic& d) {
    if (d.line <= 0) return {};
    if (d.file == outcome.route_name) return outcome.route_lines.line(outcome.route_text, d.line);
    if (d.file == outcome.service_name) return outcome.service_lines.line(outcome.service_text, d.line);
    return {};
}

}  // namespace sb::tool
