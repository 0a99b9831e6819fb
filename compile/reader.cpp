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

std::int32_t to_long(long long v) {
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw ReadFailure{};
    return static_cast<std::int32_t>(v);
}
std::int16_t to_int(long long v) {
    if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
        throw ReadFailure{};
    return static_cast<std::int16_t>(v);
}
std::uint8_t to_byte(long long v) {
    if (v < 0 || v > 255) throw ReadFailure{};
    return static_cast<std::uint8_t>(v);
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
        if (p + margin <= 50LL * st_.Segments.last()) return false;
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
    void fill_gradient_to(long long n);

    // ---- service ------------------------------------------------------------
    void service_stage();
    Next service_line(bool& stop);
    Next station_line(bool& stop);
    void fill_speed_to(long long n, bool bounded);
    void fill_adhesion_to(long long n);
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

    long long gradient_cursor_ = 0, speed_cursor_ = 0, adhesion_cursor_ = 0;
    long long previous_gradient_ = 0, previous_speed_ = 0, previous_adhesion_ = 0;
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

    progressive_ordina(st_);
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
        fill_gradient_to(nearest_div(p, SegmentLength));
        previous_gradient_ = g;
    }
    if (st_.WritePlan != 0 && field_.matches(curve_keyword)) {
        const std::int32_t s = lng();
        const std::int32_t l = lng();
        if ((stop = beyond_table(s))) return Next::Continue;
        const auto k = curve_turn(field);
        if (!k) return reject_route(103);
        switch (add_curve(st_.Plan, s, l, *k)) {
            case CurveResult::Added: break;
            case CurveResult::CursorLimit: return reject_route(103);
            case CurveResult::BeyondPlan: throw ReadFailure{};
        }
    }
    if (field_.matches(mountain_keyword)) {
        const std::int32_t inizio = lng();
        const std::int32_t fine = lng();
        std::int32_t tipo = lng();
        if ((stop = beyond_table(inizio))) return Next::Continue;
        memo_montagna(st_, inizio, fine, tipo);
        if (st_.ErrorCode > 0) return reject_route(st_.ErrorCode, inizio);
    }
    if (field_.matches(speed_board_keyword)) {
        const std::int32_t posizione = lng(), vas = lng(), vbs = lng(), vcs = lng();
        const std::int16_t strisces = to_int(lng());
        const std::int32_t vad = lng(), vbd = lng(), vcd = lng();
        const std::int16_t strisced = to_int(lng());
        if ((stop = beyond_table(posizione))) return Next::Continue;
        if (!memo_indicatori_v_max(st_, posizione, vas, vbs, vcs, strisces, vad, vbd, vcd, strisced))
            throw ReadFailure{};
        if (st_.ErrorCode > 0) return reject_route(st_.ErrorCode, posizione);
    }
    if (field_.matches(signboard_keyword)) {
        const std::int32_t p = lng();
        const Text board = text();
        if ((stop = beyond_table(p))) return Next::Continue;
        const long long s = segment_of(p);
        if (!st_.Segments.is_free(s)) return reject_route(6, p);
        // Stations and signboards share the slots between 1 and 80: at most 78 together.
        if (signboard_slot_ <= FirstStationSlot + 1) return reject_route(10);
        st_.Segments[s].Kind = SignboardSegment;
        st_.Segments[s].ValueA = static_cast<std::int16_t>(signboard_slot_);
        st_.Scenario[static_cast<std::size_t>(signboard_slot_)].text = board;
        --signboard_slot_;
    }
    return Next::Continue;
}

// Writes the previous gradient from the cursor up to segment n - 1, at least once.
void Reader::fill_gradient_to(long long n) {
    if (n <= 0) return;
    do {
        if (auto* seg = segment(gradient_cursor_))
            seg->GradientCode = static_cast<std::uint8_t>(previous_gradient_ + 100);
        else
            return;
        ++gradient_cursor_;
    } while (gradient_cursor_ < n);
}

void Reader::finish_route() {
    consume_route();
    fill_gradient_to(std::max<long long>(st_.Segments.last() - 2, 1));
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
                fill_speed_to(nearest_div(p, SegmentLength), true);
                previous_speed_ = v;
                break;
            }
            case ServiceLine::Adhesion: {
                const std::int32_t p = lng();
                const std::int32_t a = lng();
                if ((stop = beyond_table(p))) return Next::Continue;
                fill_adhesion_to(nearest_div(p, SegmentLength));
                previous_adhesion_ = a;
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
                memo_rallentamento(st_, posizione, to_int(v), l, to_int(f_tt), f_ta, d_v);
                if (st_.ErrorCode > 0) return reject_service(st_.ErrorCode, posizione);
                break;
            }
            case ServiceLine::ReductionMark: {
                const std::int32_t p = lng();
                const std::int32_t value = lng();
                if ((stop = beyond_table(p))) return Next::Continue;
                const long long s = nearest_div(p, SegmentLength);
                if (!st_.Segments.is_free(s)) return reject_service(7, p);
                auto& seg = st_.Segments[s];
                seg.Kind = value > 0 ? ReductionPoint : PlainReductionPoint;
                if (value > 0) seg.ValueA = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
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
    const long long hours = lng(), minutes = lng(), seconds = lng();
    r.Num4 = to_long(hours * 3600 + minutes * 60 + seconds);
    r.text = text();

    const long long pos = position, len = length;
    long long start = 0, end = 0;
    if (r.Flag == 5 || r.Flag == 6) {
        end = pos + 150;
        start = pos - len;
        r.Byte3 = 0;
    } else if (r.Flag == 7 || r.Flag == 8) {
        start = pos - len;
        end = pos + len;
        r.Byte3 = 0;
    } else {
        start = nearest_div(2 * pos - len, 2);
        end = nearest_div(2 * pos + len, 2) + (r.Byte3 != 0 ? SegmentLength : 0);
    }
    r.Num1 = to_long(start);
    r.Num2 = to_long(end);
    if (length < 600) r.Byte4 = 0;
    if (s == FirstStationSlot) r.Byte3 = r.Byte4 = 0;

    if (r.Flag < 25 && r.Flag != 5 && r.Flag != 6) {
        for (int i = 1; i <= 4; ++i) {
            // end / SegmentLength - i - 1 > 1, on the exact fraction
            if (end - static_cast<long long>(SegmentLength) * (i + 1) <= SegmentLength) continue;
            if (auto* seg = segment(nearest_div(end - static_cast<long long>(SegmentLength) * (i + 1), SegmentLength))) seg->ApproachMark = static_cast<std::uint8_t>(80 + i);
        }
    }
    if (r.Flag < 25) {
        if (end <= 100) return reject_service(24);
        auto* seg = segment(nearest_div(end - SegmentLength, SegmentLength));
        if (!seg) {
            // The marker would fall beyond the table: as for any position beyond it.
            line_error(15, position);
            stop = true;
            return Next::Continue;
        }
        seg->Kind = StationMark;
        seg->ValueA = static_cast<std::int16_t>(s);
    }
    if (s > FirstStationSlot && start - 350 < st_.Scenario[static_cast<std::size_t>(s - 1)].Num2)
        return reject_service(22, position);
    station_slot_ = s + 1;
    if (station_slot_ >= signboard_slot_) return reject_service(10);
    return Next::Continue;
}

// Writes nearest(previous speed / 5) from the cursor up to segment n - 1, at least once.
void Reader::fill_speed_to(long long n, bool bounded) {
    if (n <= 0) return;
    do {
        if (bounded && speed_cursor_ >= st_.Segments.last()) return;
        auto* seg = segment(speed_cursor_);
        if (!seg) return;
        seg->SpeedStep = to_byte(nearest_div(previous_speed_, 5));
        ++speed_cursor_;
    } while (speed_cursor_ < n);
}

void Reader::fill_adhesion_to(long long n) {
    if (n <= 0) return;
    do {
        auto* seg = segment(adhesion_cursor_);
        if (!seg) return;
        seg->AdhesionCode = static_cast<std::uint8_t>(previous_adhesion_);
        ++adhesion_cursor_;
    } while (adhesion_cursor_ < n);
}

void Reader::finish_service() {
    consume_service();
    const long long to = std::max<long long>(st_.Segments.last() - 2, 1);
    fill_speed_to(to, false);
    fill_adhesion_to(to);
    for (int slot : {KmReferenceTre, KmReferenceDue, KmReferenceUno}) {
        const auto& e = st_.Scenario[static_cast<std::size_t>(slot)];
        if (!multiple_of(e.Num1, SegmentLength) || !multiple_of(e.Num2, SegmentLength)) set_error(st_, 2);
    }
}

}  // namespace

void memorizza_dati(RunState& st, Descriptions& descriptions) { Reader(st, descriptions).run(); }

}  // namespace sb
