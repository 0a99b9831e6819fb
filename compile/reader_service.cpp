// The service stage of the reader: profiles, stations, signals, slowdowns.

#include <array>
#include <string>

#include "compile/reader_impl.hpp"

namespace sb::reading {
namespace {

// Because it uses %, negative multiples also count, so -100 is a multiple of 50.
bool multiple_of(long long value, long long step) { return value % step == 0; }

std::string metres(long long m) { return std::to_string(m) + " m"; }

// The kind's name as used in the line-start and keyword advice; a value outside the listed kinds
// gives an empty name.
const char* service_kind_name(ServiceLine line) {
    switch (line) {
        case ServiceLine::BrakedMass: return "percentuale massa frenata";
        case ServiceLine::Coaches: return "numero vetture";
        case ServiceLine::Speed: return "velocita";
        case ServiceLine::Adhesion: return "aderenza";
        case ServiceLine::Clock: return "orologio";
        case ServiceLine::Sand: return "sabbia";
        case ServiceLine::Signal: return "segnale";
        case ServiceLine::Slowdown: return "rallentamento";
        case ServiceLine::ReductionMark: return "abbattimento";
        case ServiceLine::Station: return "stazione";
    }
    return "";
}

}  // namespace

// The first loop skips keyword fields until the general-section header. Only the first field that
// looks like that header is kept, and it is named when the description ends without one. The
// second loop reads one line per pass until the end or until skip_comments refuses.
void Reader::service_stage() {
    open(d_.service, service_bytes_);
    std::optional<std::pair<Text, FieldPlace>> near_miss;
    for (;;) {
        const Text& field = keyword();
        if (opens_general_section(field)) break;
        if (!near_miss && ReaderAdvice::near_general_header(field)) near_miss.emplace(field, line_place_);
        if (at_end()) {
            advice_.file_report(Diag::ServiceWithoutGeneral, {});
            if (near_miss) advice_.general_header_missing(near_miss->first, near_miss->second, "del servizio");
            break;
        }
    }
    for (;;) {
        if (at_end()) break;
        keyword();
        if (at_end()) break;
        if (!skip_comments(2, true)) break;
        bool stop = false;
        // Return leaves the stage at once, so finish_service and its fills do not run. A stop ends
        // the faithful run only, and the recovering run reads on past positions beyond the table.
        if (guarded([&] { return service_line(stop); }) == Next::Return) return;
        if (stop && !recovering_) break;
    }
    finish_service();
}

// The first pass over the keywords only names the line for line_starts. The second runs every kind
// whose keyword matches, in table order, reading that kind's fields each time, and names the first
// one for the end-of-line check.
Next Reader::service_line(bool& stop) {
    field_.set(fields_->last_text());
    const std::string_view field = field_.text();
    const FieldPlace keyword_place = line_place_;
    const char* matched = nullptr;
    for (const auto& kind : service_keywords)
        if (!matched && field_.matches(kind.keyword)) matched = service_kind_name(kind.line);
    line_starts(Stage::Service, matched ? matched : "");
    matched = nullptr;
    // Only a station line sets this. check_line_end uses it to tell a field too many from a name
    // split in two.
    const Text* name = nullptr;  // a station's name, to tell a field too many before it
    for (const auto& kind : service_keywords) {
        if (!field_.matches(kind.keyword)) continue;
        if (!matched) matched = service_kind_name(kind.line);
        switch (kind.line) {
            case ServiceLine::BrakedMass: st_.Scenario[TrainSlot].Num1 = lng(); break;
            case ServiceLine::Coaches: st_.Scenario[TrainSlot].Num3 = lng(); break;
            case ServiceLine::Speed: {
                const std::int32_t p = lng();
                const std::int32_t v = lng();
                // The values have already been read, so a position beyond the table still uses up
                // both fields before the line stops.
                if ((stop = beyond_table(p))) return Next::Continue;
                beyond_route_end(p, 1);
                if (!negative_position(p, 1, "la velocità vale da dove arriva la riga precedente"))
                    profile_order(speed_mark_, "velocita", p);
                // The fill up to this segment writes the old speed; the new value only takes over
                // from here, and its field is kept so that a later fill can blame it if it does
                // not fit.
                speed_fill(nearest_div(p, SegmentLength), true);
                speed_.previous = v;
                speed_place_ = this->field(2);
                break;
            }
            case ServiceLine::Adhesion: {
                const std::int32_t p = lng();
                const std::int32_t a = lng();
                if ((stop = beyond_table(p))) return Next::Continue;
                beyond_route_end(p, 1);
                if (!negative_position(p, 1, "l'aderenza vale da dove arriva la riga precedente"))
                    profile_order(adhesion_mark_, "aderenza", p);
                // Unlike speed, the adhesion fill is not held back from the table's last segment.
                fill_adhesion(st_.Segments, adhesion_, nearest_div(p, SegmentLength));
                adhesion_.previous = a;
                advice_.stored_as(this->field(2), a, static_cast<std::uint8_t>(a), "un byte (da 0 a 255)");
                break;
            }
            case ServiceLine::Clock: {
                auto& e = st_.Scenario[ServiceSlot];
                // All three values are stored first; clock_value only reports one outside the day
                // and never changes it.
                e.Word3 = int16();
                e.Word4 = int16();
                e.Word5 = int16();
                clock_value(e.Word3, 23, 1);
                clock_value(e.Word4, 59, 2);
                clock_value(e.Word5, 59, 3);
                break;
            }
            case ServiceLine::Sand: st_.Scenario[ServiceSlot].Word1 = int16(); break;
            case ServiceLine::Signal:
                // The signal, slowdown and station lines pass a Return straight up. A stop skips
                // the end-of-line check.
                if (signal_line(stop) == Next::Return) return Next::Return;
                if (stop) return Next::Continue;
                break;
            case ServiceLine::Slowdown:
                if (slowdown_line(stop) == Next::Return) return Next::Return;
                if (stop) return Next::Continue;
                break;
            case ServiceLine::ReductionMark: {
                const std::int32_t p = lng();
                const std::int32_t value = lng();
                if ((stop = beyond_table(p))) return Next::Continue;
                beyond_route_end(p, 1);
                // A refused mark is recorded as error 7 at p and blamed on the segment that is
                // already taken.
                if (place_reduction_mark(st_, p, value) != 0) {
                    set_error(st_, 7, p);
                    return refused(false, p, nearest_div(p, SegmentLength), SegmentLength);
                }
                // Told only for a positive value, because otherwise ValueA is not written.
                if (value > 0)
                    advice_.stored_as(this->field(2), value, static_cast<std::int16_t>(static_cast<std::uint16_t>(value)),
                                      "16 bit (da 1 a 32767)");
                advice_.origin(nearest_div(p, SegmentLength), "l'abbattimento", this->field(1), false);
                break;
            }
            case ServiceLine::Station:
                name = &st_.Scenario[static_cast<std::size_t>(station_slot_)].text;
                if (station_line(stop) == Next::Return) return Next::Return;
                if (stop) return Next::Continue;
                break;
        }
    }
    // A matched line is checked for fields left on it. An unmatched keyword is reported together
    // with whether a write plan is set.
    if (matched) {
        advice_.matched_keyword(field, keyword_place, matched);
        check_line_end(matched, name);
    } else {
        advice_.unmatched_keyword(Stage::Service, field, keyword_place, st_.WritePlan != 0);
    }
    return Next::Continue;
}

// A value is accepted from 0 to limit inclusive, so hour 24 against limit 23 is reported. Nothing
// is changed either way.
void Reader::clock_value(std::int64_t value, int limit, std::size_t at_field, std::optional<long long> position) {
    if (value >= 0 && value <= limit) return;
    advice_.report(Diag::TimeOutOfDay, field(at_field), {std::to_string(value), std::to_string(limit)}, position);
}

// All eleven fields are read before any check, so a signal beyond the table still uses up its
// whole line.
Next Reader::signal_line(bool& stop) {
    const std::int32_t posizione = lng(), sx = lng(), s1 = lng(), s2 = lng(), s3 = lng(), rapp = lng(), dx = lng(),
                       d1 = lng(), d2 = lng(), d3 = lng();
    std::int32_t tempo = lng();
    if ((stop = beyond_table(posizione))) return Next::Continue;
    beyond_route_end(posizione, 1);
    // Approach codes already in the segments before the signal, which it will replace.
    std::array<std::uint8_t, 5> earlier{};
    // Index n holds the code at segment S - 2n, for n from 1 to 4; index 0 is never used.
    for (long long n = 1; n <= 4; ++n)
        if (st_.Segments.contains(segment_of(posizione) - 2 * n))
            earlier[static_cast<std::size_t>(n)] = st_.Segments[segment_of(posizione) - 2 * n].ApproachMark;
    memo_segnale(st_, posizione, sx, s1, s2, s3, rapp, dx, d1, d2, d3, tempo);
    // After memo_segnale, code 15 ends the stage through reject_service. Any other code is blamed
    // on the signal's own segment with offset 0.
    if (st_.ErrorCode > 0) {
        // A route-stage 15 ends the reader at this line; that is no placement of its own.
        if (st_.ErrorCode == 15) return reject_service(15, posizione);
        return refused(false, posizione, segment_of(posizione), 0);
    }
    if (advice_.listening()) {
        const long long S = segment_of(posizione);
        const auto& r = st_.Segments[S];
        // Each value is compared with what the segment holds: s1 3 and d1 2 give 32.
        advice_.stored_as(field(2), 1LL * s1 * 10 + d1, r.ValueA, "16 bit (s1 × 10 + d1)");
        advice_.stored_as(field(3), 1LL * s2 * 10 + d2, r.ValueB, "16 bit (s2 × 10 + d2)");
        advice_.stored_as(field(4), 1LL * s3 * 10 + d3, r.ValueC, "16 bit (s3 × 10 + d3)");
        // rapp 1, sx 2 and dx 1 give 17.
        advice_.stored_as(field(5), 1LL * rapp * 10 + sx * 3LL + dx, r.ValueD, "16 bit (rapp × 10 + sx × 3 + dx)");
        if (sx == 2) advice_.stored_as(field(11), tempo, r.SignalTime, "un byte (da 0 a 255)");
        // sx 2 and dx 1 give 74, kept in one byte.
        const long long code = (sx * 3LL + dx) * 10 + 4;
        advice_.stored_as(field(1), code, static_cast<std::uint8_t>(code), "un byte come codice di preavviso");
        advice_.origin(S, "il segnale a " + metres(posizione), field(1), false);
        // Only the first approach code that the signal overwrote is told.
        for (long long n = 1; n <= 4; ++n) {
            const std::uint8_t before = earlier[static_cast<std::size_t>(n)];
            if (before == 0 || !st_.Segments.contains(S - 2 * n) || st_.Segments[S - 2 * n].ApproachMark == before)
                continue;
            advice_.report(Diag::ApproachCodeLost, field(1), {std::to_string(before), std::to_string(S - 2 * n)},
                           posizione);
            break;
        }
    }
    return Next::Continue;
}

Next Reader::slowdown_line(bool& stop) {
    // v and f_tt must fit 16 bits, or to_int throws a computed ReadFailure. A false result from
    // memo_rallentamento throws through fitted.
    const std::int32_t posizione = lng(), v = lng(), l = lng(), f_tt = lng(), f_ta = lng(), d_v = lng();
    if ((stop = beyond_table(posizione))) return Next::Continue;
    beyond_route_end(posizione, 1);
    negative_length(l, 3, "lunghezza del rallentamento", "la fine cade prima dell'inizio", posizione);
    fitted(memo_rallentamento(st_, posizione, to_int(v), l, to_int(f_tt), f_ta, d_v));
    const long long p = posizione;
    // S is the start segment, E the end segment, W the warning segment 1200 before the start, and
    // A a 50-step index: p 5000 gives A = nearest_div(3800, 50) = 76.
    const long long S = segment_of(p), E = segment_of(p + l), W = segment_of(p - 1200), A = nearest_div(p - 1200, 50);
    switch (st_.ErrorCode) {
        case 0: break;
        case 15: return reject_service(15, posizione);
        case 17: return refused(false, posizione, W, 1200);
        case 18: return refused(false, posizione, S, 0);
        case 19: return refused(false, posizione, E, -static_cast<long long>(l));
        // Blames the first taken index from A down to A-3, with offset 1250 minus 50 for each step
        // down: A gives 1250, A-3 gives 1100.
        case 20: {
            long long taken = A;
            for (long long i = 0; i <= 3; ++i)
                if (!st_.Segments.is_free(A - i)) {
                    taken = A - i;
                    break;
                }
            return refused(false, posizione, taken, 1250 - 50 * (A - taken));
        }
        default: return refused(false, posizione, S, 0);
    }
    if (!advice_.listening()) return Next::Continue;
    if (d_v != 0) advice_.stored_as(field(6), d_v, static_cast<std::int16_t>(d_v), "16 bit");
    // When start and end fall in the same segment, the end is told as lost.
    if (E == S) advice_.report(Diag::SlowdownEndLost, field(3), {std::to_string(l)}, posizione);
    advice_.origin(E, "la fine del rallentamento a " + metres(posizione), field(1), false);
    advice_.origin(S, "l'inizio del rallentamento a " + metres(posizione), field(1), false);
    // The warning and advance origins are recorded only past 1500. The four advance marks are
    // recorded only when f_ta is nonzero.
    if (posizione > 1500) {
        advice_.origin(W, "l'avviso del rallentamento a " + metres(posizione), field(1), true);
        if (f_ta != 0)
            for (long long i = 0; i <= 3; ++i)
                advice_.origin(A - i, "un preavviso del rallentamento a " + metres(posizione), field(1), true);
    }
    return Next::Continue;
}

Next Reader::station_line(bool& stop) {
    const int s = station_slot_;
    auto& r = st_.Scenario[static_cast<std::size_t>(s)];
    // Num3 is written before any check, and place_station reads the position from it.
    const std::int32_t position = lng();
    r.Num3 = position;
    // Stations get a margin of 800 beyond the table, instead of the default 100.
    if ((stop = beyond_table(position, 800))) return Next::Continue;
    beyond_route_end(position, 1);
    // Each rejection comes right after its field is read, so the fields after it are left unread.
    if (!multiple_of(position, SegmentLength)) return reject_service(8, position);
    r.Flag = byte();
    const std::int32_t length = lng();
    if (!multiple_of(length, 100)) return reject_service(9, position, 3, "lunghezza " + metres(length));
    r.Tag = byte();
    r.Byte4 = byte();
    r.Byte3 = byte();
    r.Word1 = int16();
    r.Word2 = int16();
    r.Byte1 = byte();
    r.Word3 = int16();
    r.Word4 = int16();
    r.Word5 = int16();
    r.Byte2 = byte();
    // Each step of the time is 32-bit arithmetic.
    const long long hours = lng(), minutes = lng(), seconds = lng();
    // Each product and each sum is checked against 32 bits on its own: 8, 30 and 15 give 28800 +
    // 1800 + 15 = 30615.
    const long long h = to_long(hours * 3600), m = to_long(minutes * 60);
    r.Num4 = to_long(to_long(h + m) + seconds);
    r.text = text();
    advice_.stored_text(r.text, field(17), line_place_, field(16), "stazione");
    station_name(r.text, position);
    // These only report: a negative position or length still goes on to placement.
    negative_position(position, 1, "la zona della stazione comincia prima della linea");
    negative_length(length, 3, "lunghezza della stazione", "la zona della stazione va alla rovescia", position);
    clock_value(hours, 23, 14, position);
    clock_value(minutes, 59, 15, position);
    clock_value(seconds, 59, 16, position);

    const auto placed = place_station(st_, s, length, signboard_slot_);
    if (!placed) throw ReadFailure{"la zona della stazione esce dai 32 bit delle posizioni", false, true};
    switch (*placed) {
        case 0: break;
        // The faithful run stops after this line. The recovering run clears the error and goes on
        // without advancing the slot.
        case 15:
            line_error(15, position, field(1), "la marca della stazione cadrebbe oltre la tabella dei segmenti");
            if (recovering_) {
                st_.ErrorCode = 0;
                return Next::Continue;
            }
            stop = true;
            return Next::Continue;
        case 22: return station_spacing(s);
        case 24: return reject_service(24, std::nullopt, 3, "la zona finisce a " + metres(r.Num2));
        case 10:
            // The recovering reading keeps the last slot, so that every further station is told too.
            if (!recovering_) station_slot_ = s + 1;
            return reject_service(10, std::nullopt, 0);
        default: return reject_service(*placed);
    }
    // Only marked kinds get marker advice. The slot advances and the line is kept for later
    // out-of-order messages.
    if (r.Flag < UnmarkedStationKind) station_marker(r);
    station_slot_ = s + 1;
    station_line_ = line_place_.line;
    return Next::Continue;
}

void Reader::station_name(const Text& name, long long position) {
    // Told only when the name field stands on the line's own line.
    if (!advice_.listening() || field(17).line != line_place_.line) return;
    if (name.find_first_not_of(" \t") == Text::npos) {
        advice_.report(Diag::EmptyText, field(17), {"nome della stazione", "la stazione non ha nome nei file"},
                       position);
        return;
    }
    // A number followed by more on the line is told with the extra field.
    FieldReader probe = *fields_;
    Text next;
    const bool more = probe.read_text(next) && !probe.place().first_on_line;
    if (ReaderAdvice::plain_number(name) && !more)
        advice_.report(Diag::NumericName, field(17), {to_utf8(name), fields_of("stazione")}, position);
}

Next Reader::station_spacing(int s) {
    const auto& r = st_.Scenario[static_cast<std::size_t>(s)];
    const auto& before = st_.Scenario[static_cast<std::size_t>(s - 1)];
    // A station placed before the previous one is told as out of order, with that station's name
    // and line. Otherwise the two zones are too close, and the message gives their bounds.
    if (r.Num3 < before.Num3)
        return reject_service(22, r.Num3, 1, "",
                              diagnostic_text(Diag::StationOutOfOrder,
                                              {metres(r.Num3), to_utf8(before.text), metres(before.Num3),
                                               std::to_string(station_line_)}));
    return reject_service(22, r.Num3, 1,
                          "la zona comincia a " + metres(r.Num1) + ", quella della stazione precedente finisce a " +
                              metres(before.Num2));
}

void Reader::station_marker(const ScenarioEntry& r) {
    // Uses the same marker segment as place_station, so the origin recorded there is the one the
    // marker replaced.
    const long long s = nearest_div(r.Num2 - SegmentLength, SegmentLength);
    const std::string name = to_utf8(r.text);
    if (const Origin* before = advice_.origin_at(s))
        advice_.report(Diag::ObjectReplacedByStation, field(1),
                       {name, std::to_string(s), std::to_string((s - 1) * SegmentLength),
                        before->what + (before->line > 0 ? " (riga " + std::to_string(before->line) + ")" : "")},
                       r.Num3);
    advice_.origin(s, "il segnale della stazione «" + name + "»", field(1), true);
}

void Reader::finish_service() {
    consume_service();
    // The fills run up to two segments before the last, and never below 1: last() 500 gives 498.
    const long long to = std::max<long long>(st_.Segments.last() - 2, 1);
    // Through guarded, so in the recovering run a speed that does not fit is recorded and not
    // thrown.
    guarded([&] {
        speed_fill(to, false);
        return Next::Continue;
    });
    fill_adhesion(st_.Segments, adhesion_, to);
    bool bad = false;
    // Any of the three kilometre references with a Num1 or Num2 that is not a multiple of
    // SegmentLength sets error 2.
    for (int slot : {KmReferenceTre, KmReferenceDue, KmReferenceUno}) {
        const auto& e = st_.Scenario[static_cast<std::size_t>(slot)];
        if (!multiple_of(e.Num1, SegmentLength) || !multiple_of(e.Num2, SegmentLength)) bad = true;
    }
    if (!bad) return;
    set_error(st_, 2);
    if (!advice_.listening()) return;
    // Adding 100 keeps a multiple of 50 one, so the line to blame is one whose values are not.
    advice_.open(d_.route.display_name(), route_text_);
    // Blames the first reference marked bad; when none is marked, the error is told for the whole
    // file.
    for (int i = 0; i < 3; ++i) {
        if (!reference_bad_[i]) continue;
        advice_.error(2, reference_place_[i], "posizione o valore non multiplo di 50");
        return;
    }
    advice_.file_error(2);
}

}  // namespace sb::reading
