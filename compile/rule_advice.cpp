/*
 * Turns rule failures and the reserved-field stops into diagnostics placed at the source line of
 * the object concerned, using the origins table kept in the Diagnostics sink. placed records an
 * origin for a reduction point the rules added, so a later error naming that segment can still
 * describe it. error and reserved_field_diagnostic then look segments up through at_origin. With
 * no sink, RuleAdvice records and reports nothing.
 */
#include "compile/rule_advice.hpp"

#include <string>

#include "compile/error_messages.hpp"
#include "compile/reader_advice.hpp"
#include "format/diagnostic_catalog.hpp"
#include "model/segment_kinds.hpp"

namespace sb {
namespace {

// Places `d` at the line that put an object in segment s, when one did.
const Origin* at_origin(Diagnostic& d, const Diagnostics& sink, long long s) {
    // A segment with no recorded origin leaves d's location fields as they were and returns null,
    // so callers add no origin text.
    const auto found = sink.origins.find(s);
    if (found == sink.origins.end()) return nullptr;
    const Origin& o = found->second;
    d.file = o.file;
    d.line = o.line;
    d.column = o.column;
    d.end_column = o.end_column;
    return &o;
}

}  // namespace

void RuleAdvice::placed(long long s) {
    // The origin has no file and zero line and columns. Its text is the reduction-point article,
    // which error appends after the message.
    if (sink_) sink_->origins[s] = Origin{segment_kind_names(ReductionPoint)->article, {}, 0, 0, 0, true};
}

void RuleAdvice::error(int code, long long about, std::int32_t position, std::initializer_list<long long> tried) {
    if (!sink_) return;
    Diagnostic d;
    d.code = code;
    d.position = position;
    d.message = error_text(code);
    const Origin* origin = at_origin(d, *sink_, about);
    const std::string file = origin ? origin->file : std::string();
    if (origin) d.message += ": " + origin->what;
    std::string full;
    for (const long long s : tried) {
        // Segments the table does not contain add nothing. The first listed one opens with "; "
        // and later ones with ", ", so tried {4, 5} with both present gives "; nel segmento 4 ...,
        // nel segmento 5 ...".
        if (!seg_.contains(s)) continue;
        full += full.empty() ? "; " : ", ";
        full += "nel segmento " + std::to_string(s) + " c'è già " + describe_occupant(sink_, seg_, s, file);
    }
    d.message += full;
    sink_->add(std::move(d));
}

Diagnostic reserved_field_diagnostic(int errore, const SegmentTable& seg, const Diagnostics& faithful) {
    Diagnostic placed;
    at_origin(placed, faithful, 1);
    const std::string& file = placed.file;
    const std::string what =
        seg.exists && seg.contains(1) ? describe_occupant(&faithful, seg, 1, file) : std::string("un oggetto");
    // Any errore other than 1250 is reported as ReservedCheckCode.
    Diagnostic d = make_diagnostic(errore == 1250 ? Diag::ReservedStamp : Diag::ReservedCheckCode, {what}, placed.file,
                                   placed.line, placed.column, placed.end_column);
    d.position = 0;  // segment 1
    return d;
}

}  // namespace sb
