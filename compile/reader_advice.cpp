/*
 * Turns reader events into Diagnostic entries for a sink, and every reporting method returns at
 * once when there is no sink. Messages come either from a code's general text (headline) or from a
 * catalog entry (make_diagnostic), each placed at a FieldPlace in the description named by open.
 * Quoted field texts are cut from the bytes given to open, through a LineIndex that is built only
 * when a field is first quoted. Origins recorded per segment let occupied say what blocks a
 * placement and which positions nearby are free.
 */
#include "compile/reader_advice.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "compile/error_messages.hpp"
#include "model/segment_kinds.hpp"
#include "platform/encoding.hpp"

namespace sb {
namespace {

std::string metres(long long m) { return std::to_string(m) + " m"; }

// The fields after each line's keyword, in order, by the keyword the messages name.
struct LineFields {
    std::string_view kind;
    std::string_view fields;
};
// Looked up by fields_of with a linear scan and exact match, so a kind spelled differently by a
// caller yields an empty string and no field list.
constexpr std::array<LineFields, 19> line_fields = {{
    {"lunghezza", "lunghezza"},
    {"progressiva", "posizione, valore, verso"},
    {"sfondo", "valore"},
    {"ripetizione", "inizio, fine"},
    {"pendenza", "posizione, pendenza"},
    {"curva", "inizio, lunghezza"},
    {"montagna", "inizio, fine, tipo"},
    {"indicatori_vmax", "posizione, vas, vbs, vcs, strisces, vad, vbd, vcd, strisced"},
    {"cartello_indicatore", "posizione, testo"},
    {"percentuale massa frenata", "percentuale"},
    {"numero vetture", "numero"},
    {"velocita", "posizione, velocità"},
    {"aderenza", "posizione, valore"},
    {"orologio", "ore, minuti, secondi"},
    {"sabbia", "quantità"},
    {"segnale", "posizione, sx, s1, s2, s3, rapp, dx, d1, d2, d3, tempo"},
    {"rallentamento", "posizione, v, l, f_tt, f_ta, d_v"},
    {"abbattimento", "posizione, valore"},
    {"stazione",
     "posizione, tipo, lunghezza, campo 4, campo 5, campo 6, campo 7, campo 8, campo 9, campo 10, campo 11, "
     "campo 12, campo 13, ore, minuti, secondi, nome"},
}};

// The headline of a code whose general text lists several causes that the detail tells apart.
std::string headline(std::int32_t code, const std::string& detail) {
    // Codes 25 and 103 replace their general text with a short prefix, and other codes keep their
    // text with the detail appended: code 25 with detail "x" gives "errore di lettura: x".
    if (detail.empty()) return error_text(code);
    if (code == 25) return "errore di lettura: " + detail;
    if (code == 103) return "curva non costruibile: " + detail;
    return error_text(code) + ": " + detail;
}

}  // namespace

std::string fields_of(std::string_view kind) {
    for (const LineFields& l : line_fields)
        if (l.kind == kind) return std::string(l.fields);
    return {};
}

Diagnostic ReaderAdvice::at_place(Severity severity, int code, const FieldPlace& at, std::string message) const {
    Diagnostic d;
    d.severity = severity;
    d.code = code;
    d.message = std::move(message);
    d.file = file_;
    d.line = at.line;
    d.column = at.column;
    d.end_column = at.end_column;
    return d;
}

void ReaderAdvice::error(std::int32_t code, const FieldPlace& at, const std::string& detail,
                         std::optional<long long> position, const std::string& cause) {
    if (!sink_) return;
    // A non-empty cause replaces the code's text entirely, and the detail follows it after "; ".
    const std::string message = cause.empty() ? headline(code, detail) : cause + (detail.empty() ? "" : "; " + detail);
    Diagnostic d = at_place(Severity::Error, code, at, message);
    d.position = position;
    sink_->add(std::move(d));
}

void ReaderAdvice::file_error(std::int32_t code, const std::string& detail) {
    if (!sink_) return;
    sink_->add(at_place(Severity::Error, code, {}, headline(code, detail)));
}

void ReaderAdvice::report(Diag id, const FieldPlace& at, std::initializer_list<std::string_view> args,
                          std::optional<long long> position) {
    if (!sink_) return;
    Diagnostic d = make_diagnostic(id, args, file_, at.line, at.column, at.end_column);
    d.position = position;
    sink_->add(std::move(d));
}

void ReaderAdvice::file_report(Diag id, std::initializer_list<std::string_view> args) {
    if (sink_) sink_->add(make_diagnostic(id, args, file_));
}

std::string_view ReaderAdvice::field_bytes(const FieldPlace& at) const {
    // The index is built once from bytes_ and kept in a mutable member; open resets it, so it is
    // never used with the bytes of another description.
    if (!lines_) lines_.emplace(bytes_);
    const std::string_view line = lines_->line(bytes_, at.line);
    // Columns are 1-based and end_column is exclusive. A column just past the line's end gives an
    // empty view, and an end before the column gives an empty view too. For "abcdefg" with column
    // 3 and end_column 6, from is 2 and to is 5, which gives "cde".
    if (at.column < 1 || static_cast<std::size_t>(at.column - 1) > line.size()) return {};
    const std::size_t from = static_cast<std::size_t>(at.column - 1);
    const std::size_t to = std::min(line.size(), static_cast<std::size_t>(std::max(at.end_column - 1, at.column - 1)));
    return line.substr(from, to - from);
}

std::string ReaderAdvice::field_text(const FieldPlace& at, std::size_t most) const {
    const std::string_view bytes = field_bytes(at);
    // The cut is counted in the raw bytes before conversion, and the ellipsis is added only when
    // something was actually dropped.
    if (bytes.size() <= most) return to_utf8(bytes);
    return to_utf8(bytes.substr(0, most)) + "…";
}

void ReaderAdvice::stored_text(const Text& text, const FieldPlace& at, const FieldPlace& keyword,
                               const FieldPlace& before, std::string_view kind) {
    if (!sink_) return;
    // A text on a later line means reading ran past the keyword's line. The report points one
    // column wide, just after the last value on that line, or just after the keyword if no value
    // lies on it.
    if (at.line != keyword.line) {
        // Told where the field is missing: after the last value of the keyword's line.
        FieldPlace end = before.line == keyword.line ? before : keyword;
        end.column = end.end_column;
        end.end_column = end.column + 1;
        report(Diag::LineLostToText, end, {to_utf8(text), std::to_string(at.line), kind, fields_of(kind)});
        return;
    }
    if (starts_with_keyword(text)) report(Diag::TextLooksLikeKeyword, at, {to_utf8(text)});
}

void ReaderAdvice::stored_as(const FieldPlace& at, long long written, long long stored, std::string_view where) {
    if (!sink_ || written == stored) return;
    report(Diag::ValueStoredAsAnother, at, {std::to_string(written), where, std::to_string(stored)});
}

void ReaderAdvice::extra_field(const FieldPlace& at, const FieldPlace& last_value, std::string_view kind,
                               const Text* name) {
    // A field that starts its own line, or lies on another line than the last value, belongs to
    // the next line and is not reported here.
    if (!sink_ || at.first_on_line || at.line != last_value.line) return;
    const std::string text = field_text(at);
    // Exactly one separator between the two fields means a decimal comma was split: "12,5" read as
    // the values 12 and 5 is reported as "12,5".
    if (plain_number(text) && last_value.end_column + 1 == at.column) {
        report(Diag::DecimalComma, at, {field_text(last_value) + "," + text});
        return;
    }
    // A stored text that reads as a number: a field too many stands before it.
    std::string where;
    if (name && plain_number(*name))
        where = "; il testo «" + to_utf8(*name) + "» è un numero: c'è un campo in più prima di esso, e il testo vero "
                "resta fuori";
    report(Diag::ExtraField, at, {text, kind, fields_of(kind), where});
}

void ReaderAdvice::origin(long long segment, std::string what, const FieldPlace& at, bool added) {
    if (!sink_) return;
    // A later call for the same segment overwrites the earlier origin.
    sink_->origins[segment] = Origin{std::move(what), file_, at.line, at.column, at.end_column, added};
}

const Origin* ReaderAdvice::origin_at(long long segment) const {
    if (!sink_) return nullptr;
    const auto found = sink_->origins.find(segment);
    return found != sink_->origins.end() ? &found->second : nullptr;
}

// When no origin with a description exists, the segment kind's article is used, and "un oggetto"
// if the kind has no names. The line is given bare for the same file and as file:line for another.
std::string describe_occupant(const Diagnostics* sink, const SegmentTable& seg, long long s, const std::string& file) {
    const Origin* from = nullptr;
    if (sink) {
        const auto found = sink->origins.find(s);
        if (found != sink->origins.end() && !found->second.what.empty()) from = &found->second;
    }
    if (!from) {
        const SegmentKindNames* names = segment_kind_names(seg[s].Kind);
        return names ? names->article : "un oggetto";
    }
    std::string text = from->what;
    if (from->line > 0)
        text += from->file == file ? " (riga " + std::to_string(from->line) + ")"
                                   : " (" + from->file + ":" + std::to_string(from->line) + ")";
    if (from->added) text += ", aggiunto dalla compilazione";
    return text;
}

// A segment outside the table gets its own wording, but free neighbours are still searched for it.
std::string ReaderAdvice::occupied(const SegmentTable& seg, long long s, long long offset) const {
    std::string text;
    if (seg.contains(s)) {
        text = "nel segmento " + std::to_string(s) + " c'è già " + describe_occupant(sink_, seg, s, file_);
    } else {
        text = "il segmento " + std::to_string(s) + " è fuori dalla tabella dei segmenti";
    }
    // Nearest positions on either side that would land on a free segment.
    long long below = -1, above = -1;
    // The search moves outward one distance at a time over segments 1 to last. It stops once both
    // sides are found, or once both sides have left the table.
    for (long long d = 1; d <= seg.last() && (below < 0 || above < 0); ++d) {
        if (below < 0 && s - d >= 1 && seg.is_free(s - d)) below = s - d;
        if (above < 0 && s + d <= seg.last() && seg.is_free(s + d)) above = s + d;
        if (s - d < 1 && s + d > seg.last()) break;
    }
    std::vector<std::string> free;
    // A segment's position is its start plus the caller's offset. With below equal to 3, this is 2
    // × SegmentLength + offset metres.
    if (below >= 0) free.push_back(metres((below - 1) * SegmentLength + offset));
    if (above >= 0) free.push_back(metres((above - 1) * SegmentLength + offset));
    if (!free.empty()) {
        text += "; posizioni libere più vicine: " + free[0];
        if (free.size() > 1) text += " e " + free[1];
    }
    return text;
}

}  // namespace sb
