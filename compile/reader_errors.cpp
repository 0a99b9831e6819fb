// What the reader tells about a line besides reading it: its checks, the
// errors it ends with, and read failures at the field that caused them.

#include <algorithm>
#include <string>

#include "compile/reader_impl.hpp"

namespace sb::reading {
namespace {

// A field quoted in a read error is cut past this many bytes: a number field of
// megabytes would otherwise be copied, whole, into the message and its output.
constexpr std::size_t QuotedFieldBytes = 300;

std::string at_position(std::int32_t p) { return "posizione " + std::to_string(p) + " m"; }

// What an author who wrote `text` for a number probably meant.
std::string number_hint(std::string_view text) {
    if (text.find(':') != std::string_view::npos)
        return "; un orario si scrive in tre campi separati da virgole: ore, minuti, secondi";
    if (text.find_first_of("0123456789") != std::string_view::npos && text.find('.') != std::string_view::npos)
        return "; i numeri sono interi, senza decimali né punti delle migliaia (43000, non 43.000)";
    return {};
}

// A word where a number was due: a field is missing before it, most often.
std::string fields_hint(std::string_view text, std::string_view kind) {
    const bool word = std::any_of(text.begin(), text.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
    const std::string fields = fields_of(kind);
    if (!word || fields.empty() || text.find_first_of("0123456789") != std::string_view::npos) return {};
    return "; se manca un campo prima di questo, i campi di «" + std::string(kind) + "» sono: " + fields;
}

}  // namespace

void Reader::check_line_end(std::string_view kind, const Text* name) {
    // A line that ran into the next one has been told about already.
    if (!advice_.listening() || line_fields_.size() < 2 || line_fields_.back().line != line_place_.line) return;
    FieldReader probe = *fields_;
    Text next;
    if (probe.read_text(next)) advice_.extra_field(probe.place(), line_fields_.back(), kind, name);
}

void Reader::line_starts(Stage stage, std::string_view kind) {
    line_kind_ = kind;
    if (!advice_.listening() || kind.empty()) return;
    FieldReader probe = *fields_;
    Text next;
    const FieldPlace after = probe.read_text(next) ? probe.place() : FieldPlace{};
    advice_.line_start(stage, field_.text(), line_place_, kind, after);
}

bool Reader::negative_position(long long p, std::size_t at_field, std::string_view effect) {
    if (p >= 0) return false;
    advice_.report(Diag::NegativePosition, field(at_field), {std::to_string(p), effect}, p);
    return true;
}

void Reader::negative_length(long long l, std::size_t at_field, std::string_view what, std::string_view effect,
                             std::optional<long long> position) {
    if (l < 0) advice_.report(Diag::NegativeLength, field(at_field), {what, std::to_string(l), effect}, position);
}

void Reader::profile_order(ProfileMark& mark, std::string_view kind, long long p) {
    if (p >= 0 && p < mark.position)
        advice_.report(Diag::ProfileGoesBack, field(1),
                       {kind, std::to_string(p), std::to_string(mark.position), std::to_string(mark.line)}, p);
    if (p >= mark.position) mark = {p, line_place_.line};
}

// ---- errors -------------------------------------------------------------------

void Reader::line_error(std::int32_t code, std::optional<std::int32_t> position, const FieldPlace& at,
                        const std::string& detail, const std::string& cause) {
    if (position) set_error(st_, code, *position);
    else set_error(st_, code);
    note_source(line_place_);
    std::string text = detail;
    if (position && cause.empty()) text = at_position(*position) + (text.empty() ? "" : "; " + text);
    advice_.error(code, at, text, position, cause);
}

void Reader::report_failure(const ReadFailure& failure) {
    if (!advice_.listening()) return;
    if ((failure.fatal && failure.blame.line == 0) || !fields_) {
        advice_.file_error(25, failure.why);
        return;
    }
    FieldPlace at = fields_->place();
    std::string why = failure.why;
    if (failure.blame.line > 0) {
        at = failure.blame;
    } else if (failure.computed) {
        // The whole line, from its keyword field to its last value.
        at = line_place_;
        if (!line_fields_.empty() && line_fields_.back().line == at.line) at.end_column = line_fields_.back().end_column;
    } else if (at.line != line_place_.line && at.first_on_line) {
        why = "manca un campo: al suo posto è stato letto «" + advice_.field_text(at, QuotedFieldBytes) + "» dalla riga " +
              std::to_string(at.line);
        if (const std::string fields = fields_of(line_kind_); !fields.empty())
            why += "; i campi di «" + std::string(line_kind_) + "» sono: " + fields;
        // Told where the field is missing: just after the last one of the keyword's line.
        const FieldPlace& last = line_fields_.back().line == line_place_.line ? line_fields_.back() : line_place_;
        at = last;
        at.column = last.end_column;
        at.end_column = at.column + 1;
    } else if (why.rfind("non è", 0) == 0) {
        const std::string_view bytes = advice_.field_bytes(at);
        const std::string text = advice_.field_text(at, QuotedFieldBytes);
        const std::size_t range = why.find("tra ");
        // A whole number too large for its field is named as such, not as "no number".
        if (ReaderAdvice::plain_number(bytes) && range != std::string::npos)
            why = "«" + text + "» è fuori dall'intervallo del campo: il numero deve essere compreso " + why.substr(range);
        else
            why = "«" + text + "» " + why + number_hint(bytes) + fields_hint(bytes, line_kind_);
    }
    advice_.error(25, at, why);
}

bool Reader::consume(DescriptionSource& source, bool& consumed) {
    if (consumed) return true;
    consumed = true;
    return source.consume();
}
void Reader::consume_route() {
    if (!consume(d_.route, route_consumed_)) throw ReadFailure{"la descrizione della linea non si può cancellare", true};
}
void Reader::consume_service() {
    if (!consume(d_.service, service_consumed_))
        throw ReadFailure{"la descrizione del servizio non si può cancellare", true};
}

Next Reader::reject(bool route, std::int32_t code, std::optional<std::int32_t> position, std::size_t at_field,
                    const std::string& detail, const std::string& cause) {
    if (!recovering_) route ? consume_route() : consume_service();
    line_error(code, position, field(at_field), detail, cause);
    if (!recovering_) return Next::Return;
    st_.ErrorCode = 0;
    fields_->skip_rest_of_line();
    return Next::Continue;
}

Next Reader::refused(bool route, std::int32_t position, long long segment, long long offset) {
    const std::int32_t code = st_.ErrorCode;
    if (position < 0)
        return reject(route, code, position, 1, "",
                      diagnostic_text(Diag::NegativePosition,
                                      {std::to_string(position), "nessun oggetto si può mettere prima di essa"}));
    return reject(route, code, position, 1, advice_.listening() ? advice_.occupied(st_.Segments, segment, offset) : "");
}

// A line whose position lies beyond the table ends the current description's loop.
bool Reader::beyond_table(long long p, long long margin) {
    // The position plus its margin is 32-bit arithmetic.
    if (to_long(p + margin) <= 50LL * st_.Segments.last()) return false;
    line_error(15, static_cast<std::int32_t>(p), field(1),
               "la tabella arriva a " + std::to_string(50LL * st_.Segments.last() - margin) + " m");
    if (!recovering_) return true;
    st_.ErrorCode = 0;
    fields_->skip_rest_of_line();
    return true;
}

void Reader::beyond_route_end(long long p, std::size_t at_field) {
    const std::int32_t length = st_.Scenario[TrainSlot].Num2;
    if (p <= length) return;
    advice_.report(Diag::BeyondRouteEnd, field(at_field), {std::to_string(p), std::to_string(length)}, p);
}

}  // namespace sb::reading
