#include "compile/reader.hpp"

#include <limits>
#include <optional>
#include <string>

#include "compile/placement.hpp"
#include "format/field_reader.hpp"
#include "format/keywords.hpp"
#include "model/track_plan.hpp"
#include "platform/encoding.hpp"

namespace sb {
namespace {

// Any failure to read what a line needs; the reader ends with error 25.
struct ReadFailure {};

bool multiple_of(long long value, long long step) { return value % step == 0; }

// A long handed to a 16-bit parameter.
std::int16_t to_int(long long v) {
    if (!fits_int(v)) throw ReadFailure{};
    return static_cast<std::int16_t>(v);
}
// A value worked out in 32 bits.
std::int32_t to_long(long long v) {
    if (!fits_long(v)) throw ReadFailure{};
    return static_cast<std::int32_t>(v);
}
// A placement that met a value beyond its destination.
void fitted(bool fits) {
    if (!fits) throw ReadFailure{};
}

// Every word of the keyword tables is plain lower-case ASCII, so a keyword
// field lowered once can be searched plainly for each of them: the same
// answer as comparing both sides case-blind at every position, without the
// per-character calls that made keyword tests the reader's largest cost on
// long routes.
constexpr bool plain_lower(std::string_view word) {
    for (const char c : word)
        if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}
constexpr bool plain_lower(const Keyword& k) { return plain_lower(k.words[0]) && plain_lower(k.words[1]); }
template <typename Table>
constexpr bool plain_lower(const Table& table) {
    for (const auto& row : table)
        if (!plain_lower(row.keyword)) return false;
    return true;
}
static_assert(plain_lower(general_keywords) && plain_lower(service_keywords));
static_assert(plain_lower(gradient_keyword) && plain_lower(curve_keyword) && plain_lower(mountain_keyword) &&
              plain_lower(speed_board_keyword) && plain_lower(signboard_keyword));

// A keyword field, kept as read and in lower case.
class KeywordField {
public:
    void set(const Text& field) {
        text_ = field;
        lowered_ = field;
        for (char& c : lowered_) c = lower_cp1252(c);
    }
    const Text& text() const { return text_; }
    bool matches(const Keyword& k) const {
        const std::string& where = k.letter_case == Case::Exact ? text_ : lowered_;
        for (const std::string_view w : k.words)
            if (where.find(w) == std::string::npos) return false;  // an empty word is found at 0
        return true;
    }

private:
    Text text_;
    std::string lowered_;
};

// How a stage ended: on to the next stage, or out of the reader.
enum class Next { Continue, Return };

class Reader {
public:
    Reader(RunState& st, Descriptions& d) : st_(st), d_(d) {}

    void run() {
        st_.Scenario[SceneSlot].text = st_.ScenarioName;
        st_.Scenario[ServiceSlot].text = st_.TrainNumber;
        try {
            if (route_stage() == Next::Continue) service_stage();
        } catch (const ReadFailure&) {
            set_error(st_, 25);
            note_source(fields_ ? fields_->place() : FieldPlace{});
            consume(d_.route, route_consumed_);  // clean-up goes on whatever it meets
            consume(d_.service, service_consumed_);
        }
    }

private:
    // ---- fields -------------------------------------------------------------
    void open(DescriptionSource& source, std::string& bytes) {
        // A description that cannot be loaded is not to be blamed on the one read before it.
        fields_ = nullptr;
        source_name_ = source.display_name();
        if (!source.load(bytes)) throw ReadFailure{};
        reader_.emplace(bytes);
        fields_ = &*reader_;
    }
    bool at_end() { return fields_->at_end(); }
    // The keyword field goes through LineBuffer.
    const Text& keyword() {
        if (!fields_->read_text(st_.LineBuffer)) throw ReadFailure{};
        line_place_ = fields_->place();
        return st_.LineBuffer;
    }
    // A stored text must fit the 16-bit length it is written with.
    Text text() {
        if (!fields_->read_text(st_.LineBuffer) || st_.LineBuffer.size() > 0xFFFF) throw ReadFailure{};
        return st_.LineBuffer;
    }
    std::int32_t lng() {
        std::int32_t v = 0;
        if (!fields_->read_long(v)) throw ReadFailure{};
        return v;
    }
    std::int16_t int16() {
        std::int16_t v = 0;
        if (!fields_->read_int(v)) throw ReadFailure{};
        return v;
    }
    std::uint8_t byte() {
        std::uint8_t v = 0;
        if (!fields_->read_byte(v)) throw ReadFailure{};
        return v;
    }
    // Skips up to `limit` comment fields; false when the end came first and `stop_at_end`.
    bool skip_comments(int limit, bool stop_at_end) {
        for (int i = 0; i < limit && is_comment(st_.LineBuffer); ++i) {
            keyword();
            if (stop_at_end && at_end()) return false;
        }
        return true;
    }

    // ---- errors -------------------------------------------------------------
    void note_source(FieldPlace place) { st_.ErrorSource = {source_name_, place.line, place.column}; }
    void line_error(std::int32_t code, std::optional<std::int32_t> position = std::nullopt) {
        if (position) set_error(st_, code, *position);
        else set_error(st_, code);
        note_source(line_place_);
    }
    // Hands a description back once; a failure to do so is a read failure.
    bool consume(DescriptionSource& source, bool& consumed) {
        if (consumed) return true;
        consumed = true;
        return source.consume();
    }
    void consume_route() {
        if (!consume(d_.route, route_consumed_)) throw ReadFailure{};
    }
    void consume_service() {
        if (!consume(d_.service, service_consumed_)) throw ReadFailure{};
    }
    Next reject_route(std::int32_t code, std::optional<std::int32_t> position = std::nullopt) {
        consume_route();
        line_error(code, position);
        return Next::Return;
    }
    Next reject_service(std::int32_t code, std::optional<std::int32_t> position = std::nullopt) {
        consume_service();
        line_error(code, position);
        return Next::Return;
    }
    // A line whose position lies beyond the table ends the current description's loop.
    bool beyond_table(long long p, long long margin = 100) {
        // The position plus its margin is 32-bit arithmetic.
        if (to_long(p + margin) <= 50LL * st_.Segments.last()) return false;
        line_error(15, static_cast<std::int32_t>(p));
        return true;
    }
    SegmentRecord* segment(long long s) { return st_.Segments.contains(s) ? &st_.Segments[s] : nullptr; }

    // ---- route --------------------------------------------------------------
    Next route_stage();
    Next general_section();
    Next general_line();
    Next route_features();
    Next route_feature_line(bool& stop);
    void finish_route();

    // ---- service ------------------------------------------------------------
    void service_stage();
    Next service_line(bool& stop);
    Next station_line(bool& stop);
    void finish_service();

    RunState& st_;
    Descriptions& d_;
    std::string route_bytes_, service_bytes_;
    std::optional<FieldReader> reader_;
    FieldReader* fields_ = nullptr;
    std::string source_name_;
    FieldPlace line_place_;
    KeywordField field_;  // the keyword field of the line in hand
    bool route_consumed_ = false, service_consumed_ = false;

    Profile gradient_, speed_, adhesion_;
    int signboard_slot_ = FirstSignboardSlot;
    int station_slot_ = FirstStationSlot;
};

Next Reader::route_stage() {
    if (!d_.route.exists()) {
        set_error(st_, 101);
        return Next::Return;
    }
    open(d_.route, route_bytes_);
    for (;;) {
        const Text& field = keyword();
        if (at_end()) return reject_route(102);
        if (opens_general_section(field)) break;
    }
    if (general_section() == Next::Return) return Next::Return;

    fitted(progressive_ordina(st_));
    // Without a length line there is no table to place anything in.
    if (!st_.Segments.exists) throw ReadFailure{};
    st_.ZoneCount = 0;
    if (st_.WritePlan != 0) start_plan(st_.Plan);
    if (route_features() == Next::Return) return Next::Return;
    finish_route();
    return Next::Continue;
}

Next Reader::general_section() {
    for (;;) {
        if (at_end()) return Next::Continue;
        keyword();
        if (at_end()) return Next::Continue;
        skip_comments(10, false);
        if (general_line() == Next::Return) return Next::Return;
        if (closes_general_section(st_.LineBuffer)) return Next::Continue;
    }
}

Next Reader::general_line() {
    field_.set(st_.LineBuffer);
    const Text& field = field_.text();
    for (const auto& g : general_keywords) {
        if (!field_.matches(g.keyword)) continue;
        switch (g.line) {
            case GeneralLine::Length: {
                const std::int32_t length = lng();
                st_.Scenario[TrainSlot].Num2 = length;
                if (length > MaxRouteLength || length < 0) return reject_route(1);
                st_.Segments.records.assign(static_cast<std::size_t>(nearest_div(length + RunOutMetres, SegmentLength)) + 1, {});
                st_.Segments.exists = true;
                if (st_.WritePlan != 0) create_plan(st_.Plan, length);
                break;
            }
            case GeneralLine::ReferenceTre:
            case GeneralLine::ReferenceDue:
            case GeneralLine::ReferenceUno: {
                const int slot = g.line == GeneralLine::ReferenceTre   ? KmReferenceTre
                                 : g.line == GeneralLine::ReferenceDue ? KmReferenceDue
                                                                       : KmReferenceUno;
                auto& e = st_.Scenario[static_cast<std::size_t>(slot)];
                e.Num1 = lng();
                e.Num2 = lng();
                e.Num3 = lng();
                break;
            }
            case GeneralLine::SceneryUno: st_.Scenario[SceneSlot].Num1 = lng(); break;
            case GeneralLine::SceneryDue: st_.Scenario[SceneSlot].Num3 = lng(); break;
            case GeneralLine::SceneryTre: st_.Scenario[SceneSlot].Num2 = lng(); break;
            case GeneralLine::Repetition: {
                auto& e = st_.Scenario[ServiceSlot];
                e.Num1 = lng();
                e.Num2 = lng();
                if (!multiple_of(e.Num1, SegmentLength)) return reject_route(3);
                if (!multiple_of(e.Num2, SegmentLength)) return reject_route(4);
                const auto codes = repetition_codes(field);
                if (!codes) return reject_route(5);
                e.Num3 = e.Num2 == 0 ? 0 : *codes;
                break;
            }
        }
    }
    return Next::Continue;
}

Next Reader::route_features() {
    for (;;) {
        if (at_end()) return Next::Continue;
        keyword();
        if (at_end()) return Next::Continue;
        if (!skip_comments(2, true)) return Next::Continue;
        bool stop = false;
        if (route_feature_line(stop) == Next::Return) return Next::Return;
        if (stop) return Next::Continue;
    }
}

Next Reader::route_feature_line(bool& stop) {
    field_.set(st_.LineBuffer);
    const Text& field = field_.text();
    if (field_.matches(gradient_keyword)) {
        const std::int32_t p = lng();
        const std::int32_t g = lng();
        if ((stop = beyond_table(p))) return Next::Continue;
        fitted(fill_gradient(st_.Segments, gradient_, nearest_div(p, SegmentLength)));
        gradient_.previous = g;
    }
    if (st_.WritePlan != 0 && field_.matches(curve_keyword)) {
        const std::int32_t s = lng();
        const std::int32_t l = lng();
        if ((stop = beyond_table(s))) return Next::Continue;
        const auto k = curve_turn(field);
        if (!k) return reject_route(103);
        // The curve's end is 32-bit arithmetic, worked out once the straight steps before it are done.
        const bool end_fits = fits_long(static_cast<long long>(s) + l);
        switch (add_curve(st_.Plan, s, end_fits ? l : 0, *k)) {
            case CurveResult::Added: fitted(end_fits); break;
            case CurveResult::CursorLimit: return reject_route(103);
            case CurveResult::BeyondPlan: throw ReadFailure{};
        }
    }
    if (field_.matches(mountain_keyword)) {
        const std::int32_t inizio = lng();
        const std::int32_t fine = lng();
        std::int32_t tipo = lng();
        if ((stop = beyond_table(inizio))) return Next::Continue;
        fitted(memo_montagna(st_, inizio, fine, tipo));
        if (st_.ErrorCode > 0) return reject_route(st_.ErrorCode, inizio);
    }
    if (field_.matches(speed_board_keyword)) {
        const std::int32_t posizione = lng(), vas = lng(), vbs = lng(), vcs = lng(), strisces = lng();
        const std::int32_t vad = lng(), vbd = lng(), vcd = lng(), strisced = lng();
        if ((stop = beyond_table(posizione))) return Next::Continue;
        // The stripe counts become 16-bit when they are handed over.
        fitted(memo_indicatori_v_max(st_, posizione, vas, vbs, vcs, to_int(strisces), vad, vbd, vcd, to_int(strisced)));
        if (st_.ErrorCode > 0) return reject_route(st_.ErrorCode, posizione);
    }
    if (field_.matches(signboard_keyword)) {
        const std::int32_t p = lng();
        const Text board = text();
        if ((stop = beyond_table(p))) return Next::Continue;
        const std::int32_t code = place_signboard(st_, p, signboard_slot_, FirstStationSlot, board);
        if (code == 6) return reject_route(6, p);
        if (code != 0) return reject_route(code);
        --signboard_slot_;
    }
    return Next::Continue;
}

void Reader::finish_route() {
    consume_route();
    fitted(fill_gradient(st_.Segments, gradient_, std::max<long long>(st_.Segments.last() - 2, 1)));
    if (st_.WritePlan != 0) finish_plan(st_.Plan);
}

// ---- service ---------------------------------------------------------------

void Reader::service_stage() {
    open(d_.service, service_bytes_);
    for (;;) {
        const Text& field = keyword();
        if (opens_general_section(field) || at_end()) break;
    }
    for (;;) {
        if (at_end()) break;
        keyword();
        if (at_end()) break;
        if (!skip_comments(2, true)) break;
        bool stop = false;
        if (service_line(stop) == Next::Return) return;
        if (stop) break;
    }
    finish_service();
}

Next Reader::service_line(bool& stop) {
    field_.set(st_.LineBuffer);
    for (const auto& kind : service_keywords) {
        if (!field_.matches(kind.keyword)) continue;
        switch (kind.line) {
            case ServiceLine::BrakedMass: st_.Scenario[TrainSlot].Num1 = lng(); break;
            case ServiceLine::Coaches: st_.Scenario[TrainSlot].Num3 = lng(); break;
            case ServiceLine::Speed: {
                const std::int32_t p = lng();
                const std::int32_t v = lng();
                if ((stop = beyond_table(p))) return Next::Continue;
                fitted(fill_speed(st_.Segments, speed_, nearest_div(p, SegmentLength), true));
                speed_.previous = v;
                break;
            }
            case ServiceLine::Adhesion: {
                const std::int32_t p = lng();
                const std::int32_t a = lng();
                if ((stop = beyond_table(p))) return Next::Continue;
                fill_adhesion(st_.Segments, adhesion_, nearest_div(p, SegmentLength));
                adhesion_.previous = a;
                break;
            }
            case ServiceLine::Clock: {
                auto& e = st_.Scenario[ServiceSlot];
                e.Word3 = int16();
                e.Word4 = int16();
                e.Word5 = int16();
                break;
            }
            case ServiceLine::Sand: st_.Scenario[ServiceSlot].Word1 = int16(); break;
            case ServiceLine::Signal: {
                const std::int32_t posizione = lng(), sx = lng(), s1 = lng(), s2 = lng(), s3 = lng(), rapp = lng(),
                                   dx = lng(), d1 = lng(), d2 = lng(), d3 = lng();
                std::int32_t tempo = lng();
                if ((stop = beyond_table(posizione))) return Next::Continue;
                memo_segnale(st_, posizione, sx, s1, s2, s3, rapp, dx, d1, d2, d3, tempo);
                if (st_.ErrorCode > 0) return reject_service(st_.ErrorCode, posizione);
                break;
            }
            case ServiceLine::Slowdown: {
                const std::int32_t posizione = lng(), v = lng(), l = lng(), f_tt = lng(), f_ta = lng(), d_v = lng();
                if ((stop = beyond_table(posizione))) return Next::Continue;
                fitted(memo_rallentamento(st_, posizione, to_int(v), l, to_int(f_tt), f_ta, d_v));
                if (st_.ErrorCode > 0) return reject_service(st_.ErrorCode, posizione);
                break;
            }
            case ServiceLine::ReductionMark: {
                const std::int32_t p = lng();
                const std::int32_t value = lng();
                if ((stop = beyond_table(p))) return Next::Continue;
                if (place_reduction_mark(st_, p, value) != 0) return reject_service(7, p);
                break;
            }
            case ServiceLine::Station:
                if (station_line(stop) == Next::Return) return Next::Return;
                if (stop) return Next::Continue;
                break;
        }
    }
    return Next::Continue;
}

Next Reader::station_line(bool& stop) {
    const int s = station_slot_;
    auto& r = st_.Scenario[static_cast<std::size_t>(s)];
    const std::int32_t position = lng();
    r.Num3 = position;
    if ((stop = beyond_table(position, 800))) return Next::Continue;
    if (!multiple_of(position, SegmentLength)) return reject_service(8, position);
    r.Flag = byte();
    const std::int32_t length = lng();
    if (!multiple_of(length, 100)) return reject_service(9, position);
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
    const long long h = to_long(hours * 3600), m = to_long(minutes * 60);
    r.Num4 = to_long(to_long(h + m) + seconds);
    r.text = text();

    const auto placed = place_station(st_, s, length, signboard_slot_);
    if (!placed) throw ReadFailure{};
    switch (*placed) {
        case 0: break;
        case 15:
            line_error(15, position);
            stop = true;
            return Next::Continue;
        case 22: return reject_service(22, position);
        case 10: station_slot_ = s + 1; return reject_service(10);
        default: return reject_service(*placed);
    }
    station_slot_ = s + 1;
    return Next::Continue;
}

void Reader::finish_service() {
    consume_service();
    const long long to = std::max<long long>(st_.Segments.last() - 2, 1);
    fitted(fill_speed(st_.Segments, speed_, to, false));
    fill_adhesion(st_.Segments, adhesion_, to);
    for (int slot : {KmReferenceTre, KmReferenceDue, KmReferenceUno}) {
        const auto& e = st_.Scenario[static_cast<std::size_t>(slot)];
        if (!multiple_of(e.Num1, SegmentLength) || !multiple_of(e.Num2, SegmentLength)) set_error(st_, 2);
    }
}

}  // namespace

void memorizza_dati(RunState& st, Descriptions& descriptions) { Reader(st, descriptions).run(); }

}  // namespace sb
