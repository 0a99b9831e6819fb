/*
 * Writes a compile outcome's diagnostics as a JSON array, keeping at most `limit` of them and
 * returning how many were left out. shown picks which survive, errors first, and
 * write_shown_diagnostics writes them in their list order, each with its fields, its quoted source
 * line and marks when it has one, and its position.
 */
#include "tool/diagnostics_json.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace sb::tool {

void write_diagnostic_fields(JsonWriter& w, const Diagnostic& d) {
    // Without a line, line and both columns are written as empty optionals; with one, column is at
    // least 1 and end_column at least one past it, so column 5 with end_column 0 gives end_column
    // 6.
    const bool has_line = d.line > 0;
    const int column = std::max(d.column, 1);
    w.key("severity").value(severity_name(d.severity));
    w.key("code").value(d.code);
    w.key("message").value(d.message);
    w.key("file").value(d.file.empty() ? std::optional<std::string>{} : std::optional<std::string>{d.file});
    w.key("line").value(has_line ? std::optional<long long>{d.line} : std::nullopt);
    w.key("column").value(has_line ? std::optional<long long>{column} : std::nullopt);
    w.key("end_column").value(has_line ? std::optional<long long>{std::max(d.end_column, column + 1)} : std::nullopt);
}

namespace {

// Which diagnostics fit in `limit`: the most severe first, then in file order.
std::vector<bool> shown(const std::vector<Diagnostic>& list, std::size_t limit) {
    std::vector<bool> keep(list.size(), false);
    // Each severity pass takes its entries in list order until the limit runs out: with limit 2
    // and Warning, Error, Error, both errors are kept and the warning is left out.
    for (const Severity s : {Severity::Error, Severity::Warning, Severity::Note})
        for (std::size_t i = 0; i < list.size() && limit > 0; ++i)
            if (list[i].severity == s) {
                keep[i] = true;
                --limit;
            }
    return keep;
}

}  // namespace

std::size_t write_shown_diagnostics(JsonWriter& w, const CompileOutcome& outcome, std::size_t limit) {
    const std::vector<bool> keep = shown(outcome.diagnostics, limit);
    std::size_t left_out = 0;
    w.begin_array();
    for (std::size_t i = 0; i < outcome.diagnostics.size(); ++i) {
        const Diagnostic& d = outcome.diagnostics[i];
        if (!keep[i]) {
            ++left_out;
            continue;
        }
        w.begin_object();
        write_diagnostic_fields(w, d);
        // An entry with no source line gets neither a source_line nor a marks key.
        const std::string_view line = source_line(outcome, d);
        if (!line.empty()) {
            const QuotedLine quoted = quote_line(d, line);
            w.key("source_line").value(quoted.text);
            w.key("marks").value(quoted.marks);
        }
        w.key("position").value(d.position);
        w.end_object();
    }
    w.end_array();
    return left_out;
}

}  // namespace sb::tool
