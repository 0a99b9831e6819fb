/*
 * Reads the route description (and then the service description) into RunState. run calls
 * route_stage and, only when it answers Continue, service_stage; any ReadFailure thrown along the
 * way is caught there, turned into ErrorCode 25 and reported. route_stage looks for the general
 * header, reads the general lines that fill the Scenario slots and create the segment table,
 * orders the kilometre references, then reads the feature lines and places gradients, curves,
 * mountain zones, speed boards and signboards. Each keyword read starts line_fields_ afresh and
 * each value read appends its place, so advice and failures can point at the field concerned. open
 * must come before any field read, because fields_ is null until a description is loaded.
 */
#include "compile/reader.hpp"

#include <string>

#include "compile/reader_impl.hpp"
#include "model/track_plan.hpp"

namespace sb {
namespace reading {
namespace {

// Works for negative values too, since C++ gives a zero remainder for exact multiples of either
// sign: -6 % 3 is 0; step must not be zero.
bool multiple_of(long long value, long long step) { return value % step == 0; }

// Every word of the keyword tables is plain lower-case ASCII, so a keyword
// field lowered once can be searched plainly for each of them: the same
// answer as comparing both sides case-blind at every position, without the
// per-character calls that made keyword tests the reader's largest cost on
// long routes.
constexpr bool plain_lower(std::string_view word) {
    // An empty word passes.
    for (const char c : word)
        if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}
// A keyword counts as plain only when both of its words do.
constexpr bool plain_lower(const Keyword& k) { return plain_lower(k.words[0]) && plain_lower(k.words[1]); }
template <typename Table>
constexpr bool plain_lower(const Table& table) {
    for (const auto& row : table)
        if (!plain_lower(row.keyword)) return false;
    return true;
}
// Checked at compile time, so a table word with an upper-case or non-ASCII character stops the
// build instead of silently never matching the lowered field.
static_assert(plain_lower(general_keywords) && plain_lower(service_keywords));
static_assert(plain_lower(gradient_keyword) && plain_lower(curve_keyword) && plain_lower(mountain_keyword) &&
              plain_lower(speed_board_keyword) && plain_lower(signboard_keyword));

}  // namespace

void Reader::run() {
    // Stored before reading starts, so both texts are in their slots even when reading fails.
    st_.Scenario[SceneSlot].text = st_.ScenarioName;
    st_.Scenario[ServiceSlot].text = st_.TrainNumber;
    try {
        if (route_stage() == Next::Continue) service_stage();
    } catch (const ReadFailure& failure) {
        set_error(st_, 25);
        // fields_ is null when no description could be loaded, and an empty place is noted then.
        note_source(fields_ ? fields_->place() : FieldPlace{});
        report_failure(failure);
        consume(d_.route, route_consumed_);  // clean-up goes on whatever it meets
        consume(d_.service, service_consumed_);
    }
}

// ---- fields -----------------------------------------------------------------

std::string_view Reader::open(DescriptionSource& source, std::string& storage) {
    // A description that cannot be loaded is not to be blamed on the one read before it.
    fields_ = nullptr;
    // Clears the previous keyword text as well, so nothing from the earlier description is used.
    field_.set({});
    source_name_ = source.display_name();
    // Opened with no text first, so a load failure below still has the source name to report
    // under; it is reopened with the bytes once they are read.
    advice_.open(source_name_, {});
    const auto bytes = source.text(storage);
    if (!bytes) throw ReadFailure{"descrizione mancante o illeggibile", true};
    advice_.open(source_name_, *bytes);
    // Replaces the previous description's field reader; fields_ points into it until the next
    // open.
    reader_.emplace(*bytes);
    fields_ = &*reader_;
    // Lets keyword tell a description with no fields at all from one that ends too early.
    read_any_ = false;
    return *bytes;
}

// The keyword field goes through LineBuffer.
const Text& Reader::keyword() {
    if (!fields_->read_text(st_.LineBuffer)) {
        if (!read_any_) throw ReadFailure{"la descrizione è vuota: non contiene nessun campo"};
        throw ReadFailure{"la descrizione finisce dove si attendeva un campo"};
    }
    read_any_ = true;
    // A keyword starts a new line: its kind is cleared, and line_fields_ restarts with the
    // keyword's place at index 0, so later value reads follow it in reading order.
    line_kind_ = {};
    line_place_ = fields_->place();
    line_fields_.assign(1, line_place_);
    // The reference is to LineBuffer, which the next text or keyword read overwrites; callers that
    // keep the text must copy it.
    return st_.LineBuffer;
}

// A stored text must fit the 16-bit length it is written with.
Text Reader::text() {
    // Returned by value, so later reads into LineBuffer leave the stored text unchanged.
    if (!fields_->read_text(st_.LineBuffer)) throw ReadFailure{"la descrizione finisce dove si attendeva un testo"};
    if (st_.LineBuffer.size() > 0xFFFF) throw ReadFailure{"testo più lungo di 65535 caratteri"};
    line_fields_.push_back(fields_->place());
    return st_.LineBuffer;
}

namespace {
// Why a number could not be read: the end of the description, or the field itself.
std::string number_failure(bool ended, const char* range) {
    if (ended) return "la descrizione finisce dove si attendeva un numero";
    return std::string("non è un numero intero compreso ") + range;
}
}  // namespace

std::int32_t Reader::lng() {
    std::int32_t v = 0;
    // Taken before the read, so the message reflects whether the description had already ended
    // when the number was expected.
    const bool ended = at_end();
    if (!fields_->read_long(v)) throw ReadFailure{number_failure(ended, "tra -2147483648 e 2147483647")};
    line_fields_.push_back(fields_->place());
    return v;
}

std::int16_t Reader::int16() {
    std::int16_t v = 0;
    const bool ended = at_end();
    if (!fields_->read_int(v)) throw ReadFailure{number_failure(ended, "tra -32768 e 32767")};
    line_fields_.push_back(fields_->place());
    return v;
}

std::uint8_t Reader::byte() {
    std::uint8_t v = 0;
    const bool ended = at_end();
    if (!fields_->read_byte(v)) throw ReadFailure{number_failure(ended, "tra 0 e 255")};
    line_fields_.push_back(fields_->place());
    return v;
}

// Skips up to `limit` comment fields; false when the end came first and `stop_at_end`.
bool Reader::skip_comments(int limit, bool stop_at_end) {
    // The test looks at LineBuffer, which keyword refills, so each pass reads the field after a
    // comment; if the limit is reached, a comment left in LineBuffer is treated as the keyword.
    for (int i = 0; i < limit && is_comment(st_.LineBuffer); ++i) {
        keyword();
        if (stop_at_end && at_end()) return false;
    }
    return true;
}

// ---- route ----------------------------------------------------------------------

Next Reader::route_stage() {
    if (!d_.route.exists()) {
        // Without a route description, ErrorCode 101 is set and advice is opened with empty text
        // so file_error has a source to name.
        set_error(st_, 101);
        advice_.open(d_.route.display_name(), {});
        advice_.file_error(101);
        return Next::Return;
    }
    route_text_ = open(d_.route, route_bytes_);
    // Holds a copy of the first field that only nearly matches the general header, with its place,
    // so a missing header can be reported together with that likely misspelling.
    std::optional<std::pair<Text, FieldPlace>> near_miss;
    for (;;) {
        const Text& field = keyword();
        if (!near_miss && ReaderAdvice::near_general_header(field)) near_miss.emplace(field, line_place_);
        // The end is tested before the header test, so a header that is the very last field still
        // gives ErrorCode 102.
        if (at_end()) {
            consume_route();
            set_error(st_, 102);
            advice_.file_error(102, "la descrizione deve avere una riga «[generale]» prima delle altre");
            if (near_miss) advice_.general_header_missing(near_miss->first, near_miss->second, "della linea");
            return Next::Return;
        }
        if (opens_general_section(field)) break;
    }
    if (general_section() == Next::Return) return Next::Return;

    // Runs through guarded like the section lines, since order_references throws when a raised
    // value or the sum of starts leaves 32 bits.
    guarded([&] {
        order_references();
        return Next::Continue;
    });
    // Without a length line there is no table to place anything in.
    if (!st_.Segments.exists && length_place_.line > 0)
        throw ReadFailure{"la riga «lunghezza percorso» non si è potuta leggere: senza una lunghezza non c'è la "
                          "tabella dei segmenti, e il resto della linea non si legge",
                          true, false, length_place_};
    if (!st_.Segments.exists) throw ReadFailure{"manca la riga «lunghezza percorso» nella sezione [generale]", true};
    // memo_montagna counts zones from here, so the count starts at zero for each route.
    st_.ZoneCount = 0;
    if (st_.WritePlan != 0) start_plan(st_.Plan);
    if (route_features() == Next::Return) return Next::Return;
    finish_route();
    return Next::Continue;
}

Next Reader::general_section() {
    for (;;) {
        // The end is tested before and after the keyword, so a trailing keyword with nothing after
        // it simply ends the section.
        if (at_end()) return Next::Continue;
        keyword();
        if (at_end()) return Next::Continue;
        // Up to 10 comment fields are skipped here; the end is ignored, and the loop tests it next
        // time round.
        skip_comments(10, false);
        if (guarded([&] { return general_line(); }) == Next::Return) return Next::Return;
        if (closes_general_section(st_.LineBuffer)) return Next::Continue;
    }
}

Next Reader::general_line() {
    // Takes the keyword text from the field reader again, because value reads in an earlier line
    // have overwritten LineBuffer.
    field_.set(fields_->last_text());
    const std::string_view field = field_.text();
    const FieldPlace keyword_place = line_place_;
    std::string_view matched;
    // The first loop only finds the name used to open the line; the second handles every row that
    // matches, so a field matching several keywords reads values for each of them in table order.
    for (const auto& g : general_keywords)
        if (matched.empty() && field_.matches(g.keyword)) matched = g.keyword.words[0];
    line_starts(Stage::General, matched);
    for (const auto& g : general_keywords) {
        if (!field_.matches(g.keyword)) continue;
        // general_lines_ holds, per line kind, the line where it was last seen; a repeat on
        // another line is reported with the earlier line number, and the later values are the ones
        // read.
        int& seen = general_lines_[static_cast<std::size_t>(g.line)];
        if (seen > 0 && seen != keyword_place.line)
            advice_.report(Diag::RepeatedGeneralLine, keyword_place,
                           {std::string(g.keyword.words[0]) + " " + std::string(g.keyword.words[1]), std::to_string(seen)});
        seen = keyword_place.line;
        switch (g.line) {
            case GeneralLine::Length: {
                // A length that cannot be read is blamed, with what follows from it, on its value.
                length_place_ = keyword_place;
                // When the number itself cannot be read, the failure is moved from the keyword to
                // the value field before it is passed on.
                const std::int32_t length = [&] {
                    try {
                        return lng();
                    } catch (const ReadFailure&) {
                        length_place_ = fields_->place();
                        throw;
                    }
                }();
                st_.Scenario[TrainSlot].Num2 = length;
                // A length outside 0 to MaxRouteLength is refused before the table is made, and
                // the first run rejects the route with code 1.
                if (length > MaxRouteLength || length < 0) {
                    // Without a table nothing after it can be read, not even by the recovering run.
                    if (recovering_) {
                        line_error(1, std::nullopt, this->field(1), "");
                        return Next::Return;
                    }
                    return reject_route(1);
                }
                // One more record than the rounded segment count: a sum of exactly 2.5 segment
                // lengths rounds half to even to 2, giving 3 records.
                st_.Segments.records.assign(static_cast<std::size_t>(nearest_div(length + RunOutMetres, SegmentLength)) + 1, {});
                st_.Segments.exists = true;
                if (st_.WritePlan != 0) create_plan(st_.Plan, length);
                break;
            }
            case GeneralLine::ReferenceTre:
            case GeneralLine::ReferenceDue:
            case GeneralLine::ReferenceUno: {
                // Each of the three reference lines has its own Scenario slot, taken in the order
                // Tre, Due, Uno.
                const int slot = g.line == GeneralLine::ReferenceTre   ? KmReferenceTre
                                 : g.line == GeneralLine::ReferenceDue ? KmReferenceDue
                                                                       : KmReferenceUno;
                auto& e = st_.Scenario[static_cast<std::size_t>(slot)];
                e.Num1 = lng();
                e.Num2 = lng();
                // Kept so that an overflow found later in order_references can be blamed on this
                // kilometre value.
                reference_place_[slot - KmReferenceTre] = this->field(2);
                e.Num3 = lng();
                // A start or kilometre value that is not a multiple of SegmentLength is only
                // flagged here, not refused.
                reference_bad_[slot - KmReferenceTre] = !multiple_of(e.Num1, SegmentLength) || !multiple_of(e.Num2, SegmentLength);
                break;
            }
            case GeneralLine::SceneryUno: st_.Scenario[SceneSlot].Num1 = lng(); break;
            case GeneralLine::SceneryDue: st_.Scenario[SceneSlot].Num3 = lng(); break;
            case GeneralLine::SceneryTre: st_.Scenario[SceneSlot].Num2 = lng(); break;
            case GeneralLine::Repetition: {
                auto& e = st_.Scenario[ServiceSlot];
                e.Num1 = lng();
                e.Num2 = lng();
                // Both repetition values must be multiples of SegmentLength, and the keyword must
                // yield codes; each case rejects the route with its own code and field.
                if (!multiple_of(e.Num1, SegmentLength)) return reject_route(3, std::nullopt, 1);
                if (!multiple_of(e.Num2, SegmentLength)) return reject_route(4, std::nullopt, 2);
                const auto codes = repetition_codes(field);
                if (!codes) return reject_route(5, std::nullopt, 0);
                // A zero second value stores no codes, whatever the keyword holds.
                e.Num3 = e.Num2 == 0 ? 0 : *codes;
                break;
            }
        }
    }
    if (!matched.empty()) {
        advice_.matched_keyword(field, keyword_place, matched);
        check_line_end(matched);
    } else if (!closes_general_section(field)) {
        advice_.unmatched_keyword(Stage::General, field, keyword_place, st_.WritePlan != 0);
    } else {
        advice_.unmatched_keyword(Stage::Features, field, keyword_place, st_.WritePlan != 0);
    }
    return Next::Continue;
}

Next Reader::route_features() {
    for (;;) {
        if (at_end()) return Next::Continue;
        keyword();
        if (at_end()) return Next::Continue;
        // Only two comment fields are skipped here, and reaching the end while skipping ends the
        // features.
        if (!skip_comments(2, true)) return Next::Continue;
        bool stop = false;
        if (guarded([&] { return route_feature_line(stop); }) == Next::Return) return Next::Return;
        // A position beyond the table stops the first run, but a recovering run goes on to the
        // next line.
        if (stop && !recovering_) return Next::Continue;
    }
}

std::string_view Reader::feature_kind() const {
    if (field_.matches(gradient_keyword)) return "pendenza";
    // Curves count only when a plan is written; otherwise a curve line is an unmatched keyword.
    if (st_.WritePlan != 0 && field_.matches(curve_keyword)) return "curva";
    if (field_.matches(mountain_keyword)) return "montagna";
    if (field_.matches(speed_board_keyword)) return "indicatori_vmax";
    if (field_.matches(signboard_keyword)) return "cartello_indicatore";
    return {};
}

Next Reader::route_feature_line(bool& stop) {
    field_.set(fields_->last_text());
    const std::string_view field = field_.text();
    const FieldPlace keyword_place = line_place_;
    const char* matched = nullptr;
    line_starts(Stage::Features, feature_kind());
    // One field may match several feature keywords; each matching block reads its own values in
    // this order, and matched keeps the first name for the advice.
    if (field_.matches(gradient_keyword)) {
        matched = "pendenza";
        const std::int32_t p = lng();
        const std::int32_t g = lng();
        // Tested after both values are read, so they are consumed even when nothing is placed.
        if ((stop = beyond_table(p))) return Next::Continue;
        beyond_route_end(p, 1);
        if (!negative_position(p, 1, "la pendenza vale da dove arriva la riga precedente"))
            profile_order(gradient_mark_, "pendenza", p);
        // The gradient that held so far is written up to the segment before the new position, and
        // only then is the new value taken as the one that holds.
        gradient_fill(nearest_div(p, SegmentLength));
        gradient_.previous = g;
        gradient_place_ = this->field(2);
        // Shows the value the byte will really hold: a gradient of 160 becomes 260, wraps to 4 and
        // reads back as -96.
        if (fits_long(g + 100LL))
            advice_.stored_as(this->field(2), g, static_cast<std::uint8_t>(g + 100LL) - 100LL,
                              "un byte come pendenza più 100 (da -100 a 155 per mille)");
    }
    if (st_.WritePlan != 0 && field_.matches(curve_keyword)) {
        if (!matched) matched = "curva";
        if (curve_line(stop) == Next::Return) return Next::Return;
        if (stop) return Next::Continue;
    }
    if (field_.matches(mountain_keyword)) {
        if (!matched) matched = "montagna";
        const std::int32_t inizio = lng();
        const std::int32_t fine = lng();
        std::int32_t tipo = lng();
        if ((stop = beyond_table(inizio))) return Next::Continue;
        beyond_route_end(inizio, 1);
        negative_position(inizio, 1, "la zona comincia all'inizio della linea");
        negative_length(1LL * fine - inizio, 2, "lunghezza della zona di montagna (fine meno inizio)",
                        "la zona non copre nessun segmento", inizio);
        fitted(memo_montagna(st_, inizio, fine, tipo));
        // memo_montagna sets ErrorCode 23 when the zone lists are full; the route is then rejected
        // at the zone start.
        if (st_.ErrorCode > 0) return reject_route(st_.ErrorCode, inizio);
    }
    if (field_.matches(speed_board_keyword)) {
        if (!matched) matched = "indicatori_vmax";
        if (speed_board_line(stop) == Next::Return) return Next::Return;
        if (stop) return Next::Continue;
    }
    if (field_.matches(signboard_keyword)) {
        if (!matched) matched = "cartello_indicatore";
        if (signboard_line(stop) == Next::Return) return Next::Return;
        if (stop) return Next::Continue;
    }
    if (matched) {
        advice_.matched_keyword(field, keyword_place, matched);
        check_line_end(matched);
    } else {
        advice_.unmatched_keyword(Stage::Features, field, keyword_place, st_.WritePlan != 0);
    }
    return Next::Continue;
}

Next Reader::curve_line(bool& stop) {
    const std::int32_t s = lng();
    const std::int32_t l = lng();
    if ((stop = beyond_table(s))) return Next::Continue;
    beyond_route_end(s, 1);
    negative_position(s, 1, "la planimetria la comincia dall'inizio della linea");
    negative_length(l, 2, "lunghezza della curva", "la curva non gira affatto", s);
    // Reported when the curve starts before the furthest end reached by any earlier curve.
    if (s >= 0 && s < curve_end_)
        advice_.report(Diag::OverlappingCurve, field(1),
                       {std::to_string(s), std::to_string(curve_end_), std::to_string(curve_line_)}, s);
    // Only a non-negative length can push the furthest end forward, and the line that did so is
    // kept for the overlap message.
    if (l >= 0 && 1LL * s + l > curve_end_) curve_end_ = 1LL * s + l, curve_line_ = line_place_.line;
    const auto k = curve_turn(field_.text());
    if (!k) return reject_route(103, std::nullopt, 0, "la parola chiave non contiene una cifra da 1 a 6");
    // After the plan has broken once, later curves are checked and reported but not added.
    if (plan_broken_) return Next::Continue;
    // The curve's end is 32-bit arithmetic, worked out once the straight steps before it are done.
    const bool end_fits = fits_long(static_cast<long long>(s) + l);
    // A curve whose end leaves 32 bits is added with length 0, and the failure is raised only
    // after the plan has been updated.
    switch (add_curve(st_.Plan, s, end_fits ? l : 0, *k)) {
        case CurveResult::Added: break;
        case CurveResult::CursorLimit:
            plan_broken_ = true;
            return reject_route(103, std::nullopt, 2, "la planimetria supererebbe 1000000 m");
        case CurveResult::BeyondPlan:
            plan_broken_ = true;
            throw ReadFailure{"la curva finisce oltre l'ultimo metro della planimetria", false, true};
    }
    fitted(end_fits);
    return Next::Continue;
}

Next Reader::speed_board_line(bool& stop) {
    // All nine values are read as 32-bit numbers before the position is checked.
    const std::int32_t posizione = lng(), vas = lng(), vbs = lng(), vcs = lng(), strisces = lng();
    const std::int32_t vad = lng(), vbd = lng(), vcd = lng(), strisced = lng();
    if ((stop = beyond_table(posizione))) return Next::Continue;
    beyond_route_end(posizione, 1);
    // The stripe counts become 16-bit when they are handed over.
    fitted(memo_indicatori_v_max(st_, posizione, vas, vbs, vcs, to_int(strisces), vad, vbd, vcd, to_int(strisced)));
    if (st_.ErrorCode > 0) return refused(true, posizione, segment_of(posizione), 0);
    advice_.origin(segment_of(posizione), "gli indicatori di velocità", field(1), false);
    return Next::Continue;
}

Next Reader::signboard_line(bool& stop) {
    const std::int32_t p = lng();
    const Text board = text();
    advice_.stored_text(board, field(2), line_place_, field(1), "cartello_indicatore");
    // The empty-text note is given only when the text lies on the keyword's own line.
    if (board.find_first_not_of(" \t") == Text::npos && field(2).line == line_place_.line)
        advice_.report(Diag::EmptyText, field(2), {"testo del cartello", "il cartello non mostra nulla"}, p);
    if ((stop = beyond_table(p))) return Next::Continue;
    beyond_route_end(p, 1);
    const std::int32_t code = place_signboard(st_, p, signboard_slot_, FirstStationSlot, board);
    if (code == 6) {
        // The list of what occupies the segment is built only when advice is listening.
        const std::string in_the_way = advice_.listening() ? advice_.occupied(st_.Segments, segment_of(p), 0) : "";
        return reject_route(6, p, 1, in_the_way);
    }
    if (code != 0) return reject_route(code, std::nullopt, 0);
    advice_.origin(segment_of(p), "il cartello indicatore «" + to_utf8(board) + "»", field(1), false);
    // Each placed board uses the next lower slot, so boards fill their slots downward.
    --signboard_slot_;
    return Next::Continue;
}

void Reader::order_references() {
    // Worked out before progressive_ordina reorders the slots, because reference_place_ is indexed
    // by the slots in their original order.
    bool raised_too_far[3];
    for (int i = 0; i < 3; ++i) {
        const auto& e = st_.Scenario[static_cast<std::size_t>(KmReferenceTre + i)];
        raised_too_far[i] = e.Num3 == 1 && !fits_long(e.Num2 + 100LL);
    }
    if (progressive_ordina(st_)) return;
    // A kilometre value raised by 100 beyond 32 bits, or three starts whose sum is.
    FieldPlace blame = line_place_;
    // The last flagged slot is blamed; with none flagged, the three starts' sum is at fault and
    // the current line is blamed.
    for (int i = 0; i < 3; ++i)
        if (raised_too_far[i]) blame = reference_place_[i];
    throw ReadFailure{"la progressiva chilometrica più 100 (o la somma delle posizioni) supera i 32 bit", false, true,
                      blame};
}

void Reader::gradient_fill(long long n) {
    if (fill_gradient(st_.Segments, gradient_, n)) return;
    const std::string why = "la pendenza " + std::to_string(gradient_.previous) + " più 100 supera i 32 bit";
    // In a recovering run the gradient is reset so the same value does not fail again on every
    // later fill.
    if (recovering_) gradient_.previous = 0;  // told once
    throw ReadFailure{why, false, true, gradient_place_};
}

void Reader::speed_fill(long long n, bool stop_at_last) {
    if (fill_speed(st_.Segments, speed_, n, stop_at_last)) return;
    const std::string why = "la velocità " + std::to_string(speed_.previous) +
                            " km/h divisa per 5 non entra in un byte (al più 1277 km/h, non negativa)";
    if (recovering_) speed_.previous = 0;  // told once
    throw ReadFailure{why, false, true, speed_place_};
}

void Reader::finish_route() {
    consume_route();
    guarded([&] {
        // Fills up to two segments short of the last record, and always at least to segment 1.
        gradient_fill(std::max<long long>(st_.Segments.last() - 2, 1));
        return Next::Continue;
    });
    if (st_.WritePlan != 0) finish_plan(st_.Plan);
}

}  // namespace reading

// Each call reads with a fresh Reader, so no state carries over from an earlier run.
void memorizza_dati(RunState& st, Descriptions& descriptions) { reading::Reader(st, descriptions).run(); }

}  // namespace sb
