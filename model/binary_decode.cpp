/*
 * Turns the bytes of a segment, scenario or plan file into the tables of binary_layout, each
 * decoder returning either a table or an Italian reason for refusing the bytes. A small cursor
 * class reads little-endian fields without checking bounds itself, so every decoder proves the
 * bytes are there first: segments by checking the whole size up front, scenarios before each part
 * of a slot, plans in a counting pass before the filling pass. Helpers map file names and --kind
 * words to kinds and give size limits. The rest summarizes a decoded plan and tests records for
 * content.
 */
#include "model/binary_decode.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

namespace sb {
namespace {

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Only ASCII capitals change; every other byte is kept as it is, so the suffix tests below match
// any mix of letter case.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string num(std::size_t n) { return std::to_string(n); }

// Little-endian fields from a byte string; every read is checked against the end.
class Bytes {
public:
    explicit Bytes(std::string_view bytes) : bytes_(bytes) {}
    std::size_t offset() const { return pos_; }
    std::size_t left() const { return bytes_.size() - pos_; }
    bool has(std::size_t n) const { return left() >= n; }

    // The reads do not test the end of the bytes; each caller must check has(n) or the total size
    // before reading.
    std::uint8_t u8() { return static_cast<std::uint8_t>(bytes_[pos_++]); }
    // The low byte is read in its own statement because the two operands of | are unsequenced;
    // bytes 0x34 0x12 give 0x1234.
    std::uint16_t u16() {
        const std::uint16_t lo = u8();
        return static_cast<std::uint16_t>(lo | (u8() << 8));
    }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    // Assembled low byte first and then reinterpreted, so bytes FF FF FF FF give -1.
    std::int32_t i32() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(u8()) << (8 * k);
        return static_cast<std::int32_t>(v);
    }
    double f64() {
        std::uint64_t v = 0;
        for (int k = 0; k < 8; ++k) v |= static_cast<std::uint64_t>(u8()) << (8 * k);
        double d = 0;
        std::memcpy(&d, &v, sizeof d);
        return d;
    }
    // substr clamps at the end, but pos_ still advances by n, so callers check has(n) first.
    std::string_view take(std::size_t n) {
        const auto s = bytes_.substr(pos_, n);
        pos_ += n;
        return s;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// The table stays default-constructed; only the error is set, which makes ok() false.
template <typename T>
Decoded<T> failure(std::string message) {
    Decoded<T> d;
    d.error = std::move(message);
    return d;
}

std::string too_big(std::size_t size, std::size_t limit, const char* what) {
    return "file troppo grande: " + num(size) + " byte, mentre " + what + " non supera " + num(limit) + " byte";
}

// The value bytes that follow a plan tag, or nullopt for an unknown tag.
std::optional<std::size_t> tag_value_bytes(std::uint16_t tag) {
    // Only the three PlanState values are tags; any other word yields nullopt, and the plan
    // decoder refuses it.
    for (const PlanState state : {PlanState::Empty, PlanState::Int16, PlanState::Double})
        if (tag == static_cast<std::uint16_t>(state)) return plan_value_bytes(state);
    return std::nullopt;
}

}  // namespace

std::optional<FileKind> kind_from_name(std::string_view file_name) {
    const std::string name = lower_ascii(file_name);
    // The plan suffix must be tested before ".dat", since every plan name also ends in ".dat";
    // "Linea_prova_linea.DAT" lowers and matches here.
    if (ends_with(name, "_linea.dat")) return FileKind::Plan;
    if (ends_with(name, ".sim")) return FileKind::Scenario;
    if (ends_with(name, ".dat")) return FileKind::Segments;
    return std::nullopt;
}

std::optional<FileKind> kind_from_word(std::string_view word) {
    if (word == "dat") return FileKind::Segments;
    if (word == "sim") return FileKind::Scenario;
    if (word == "plan") return FileKind::Plan;
    return std::nullopt;
}

const char* kind_word(FileKind kind) {
    switch (kind) {
        case FileKind::Segments: return "dat";
        case FileKind::Scenario: return "sim";
        case FileKind::Plan: return "plan";
    }
    return "";
}

std::size_t max_file_bytes(FileKind kind) {
    switch (kind) {
        case FileKind::Segments: return MaxSegmentRecords * SegmentRecordBytes;
        case FileKind::Scenario: return MaxScenarioBytes;
        // Two halves, x and y, each of at most MaxPlanMetres elements of the widest element size.
        case FileKind::Plan: return 2 * MaxPlanMetres * MaxPlanElementBytes;
    }
    return 0;
}

Decoded<std::vector<SegmentRecord>> decode_segments(std::string_view bytes) {
    using Result = std::vector<SegmentRecord>;
    // An empty segment file is refused, because the table always has a record 0.
    if (bytes.empty()) return failure<Result>("file dei segmenti vuoto: manca anche il record 0");
    if (bytes.size() > max_file_bytes(FileKind::Segments))
        return failure<Result>(too_big(bytes.size(), max_file_bytes(FileKind::Segments), "un file dei segmenti"));
    // For example, 31 bytes give whole = 2 and leave 1 byte after offset 30, so record 2 is
    // reported as truncated.
    if (bytes.size() % SegmentRecordBytes != 0) {
        const std::size_t whole = bytes.size() / SegmentRecordBytes;
        return failure<Result>("record " + num(whole) + " troncato: il file ha " + num(bytes.size()) +
                               " byte, non un multiplo di 15 (restano " + num(bytes.size() % SegmentRecordBytes) +
                               " byte dopo l'offset " + num(whole * SegmentRecordBytes) + ")");
    }
    // The size is now a whole multiple of the record size, so the unchecked reads below stay
    // inside the bytes. A record is one byte, four 16-bit words and six bytes: 15 in all.
    Decoded<Result> d;
    d.table.resize(bytes.size() / SegmentRecordBytes);
    Bytes in(bytes);
    for (auto& r : d.table) {
        r.Kind = in.u8();
        r.ValueA = in.i16();
        r.ValueB = in.i16();
        r.ValueC = in.i16();
        r.ValueD = in.i16();
        r.SignalTime = in.u8();
        r.ApproachMark = in.u8();
        r.ZoneKind = in.u8();
        r.SpeedStep = in.u8();
        r.GradientCode = in.u8();
        r.AdhesionCode = in.u8();
    }
    return d;
}

Decoded<ScenarioTable> decode_scenario(std::string_view bytes) {
    if (bytes.size() > MaxScenarioBytes)
        return failure<ScenarioTable>(too_big(bytes.size(), MaxScenarioBytes, "un file dello scenario"));
    Decoded<ScenarioTable> d;
    Bytes in(bytes);
    // Every slot of the fixed-size table must be present: 16 bytes before the text, the text, then
    // 18 bytes after it.
    for (std::size_t slot = 0; slot < d.table.size(); ++slot) {
        auto& e = d.table[slot];
        const std::size_t start = in.offset();
        const auto truncated = [&](const char* where) {
            return failure<ScenarioTable>("slot " + num(slot) + " troncato " + where + ": il record inizia all'offset " +
                                          num(start) + " e il file finisce a " + num(bytes.size()) +
                                          " byte (servono 87 slot)");
        };
        if (!in.has(16)) return truncated("prima del testo");
        e.Flag = in.u8();
        e.Num1 = in.i32();
        e.Num2 = in.i32();
        e.Num3 = in.i32();
        e.Tag = in.u8();
        // The text length is the last field of the fixed part, 14 bytes into the slot. A length of
        // 5 with only 3 bytes left is refused.
        const std::size_t n = in.u16();
        if (!in.has(n))
            return failure<ScenarioTable>("slot " + num(slot) + ": la lunghezza del testo (" + num(n) +
                                          " byte, all'offset " + num(start + 14) + ") va oltre la fine del file (" +
                                          num(in.left()) + " byte rimasti)");
        e.text.assign(in.take(n));
        if (!in.has(18)) return truncated("dopo il testo");
        e.Word1 = in.i16();
        e.Word2 = in.i16();
        e.Word3 = in.i16();
        e.Word4 = in.i16();
        e.Word5 = in.i16();
        e.Byte1 = in.u8();
        e.Byte2 = in.u8();
        e.Byte3 = in.u8();
        e.Byte4 = in.u8();
        e.Num4 = in.i32();
    }
    // Trailing bytes are refused, so an accepted file re-encodes to exactly its bytes.
    if (in.left() != 0)
        return failure<ScenarioTable>(num(in.left()) + " byte in più dopo lo slot 86 (offset " + num(in.offset()) +
                                      "): un file dello scenario ha esattamente 87 slot");
    return d;
}

Decoded<DecodedPlan> decode_plan(std::string_view bytes) {
    if (bytes.empty()) return failure<DecodedPlan>("planimetria vuota: nessun elemento");
    if (bytes.size() > max_file_bytes(FileKind::Plan))
        return failure<DecodedPlan>(too_big(bytes.size(), max_file_bytes(FileKind::Plan), "una planimetria"));

    // First pass: check every tag and count the elements, without storing anything.
    std::size_t count = 0;
    // This pass checks that each tag is known and that its value fits, and it counts the elements.
    // The second pass can then read without checks and size the vectors exactly.
    for (Bytes in(bytes); in.left() > 0; ++count) {
        const std::size_t at = in.offset();
        if (!in.has(PlanTagBytes))
            return failure<DecodedPlan>("elemento " + num(count) + " troncato: manca un byte del tipo all'offset " +
                                        num(at));
        const std::uint16_t tag = in.u16();
        const auto size = tag_value_bytes(tag);
        if (!size)
            return failure<DecodedPlan>("elemento " + num(count) + " (offset " + num(at) + "): tipo " +
                                        std::to_string(tag) + " sconosciuto (attesi 0 vuoto, 2 intero, 5 double)");
        if (!in.has(*size))
            return failure<DecodedPlan>("elemento " + num(count) + " troncato: il valore all'offset " +
                                        num(at + PlanTagBytes) + " richiede " + num(*size) + " byte, ne restano " +
                                        num(in.left()));
        in.take(*size);
    }
    // The file holds every x element and then every y element, so the count must be even. With 6
    // elements there are 3 metres: elements 0–2 are x and 3–5 are y.
    if (count % 2 != 0)
        return failure<DecodedPlan>("numero di elementi dispari (" + num(count) +
                                    "): le metà x e y della planimetria devono avere lo stesso numero di metri");
    const std::size_t metres = count / 2;
    // The byte limit is reckoned with the widest element, so a file of short empty tags can pass
    // it and still hold too many metres.
    if (metres > MaxPlanMetres)
        return failure<DecodedPlan>("planimetria di " + num(metres) + " metri: al massimo " + num(MaxPlanMetres) +
                                    " (percorso di 1000000 m più 7000 m)");

    Decoded<DecodedPlan> d;
    auto& p = d.table;
    p.x_state.resize(metres);
    p.y_state.resize(metres);
    p.x.assign(metres, 0.0);
    p.y.assign(metres, 0.0);
    Bytes in(bytes);
    // The first `metres` elements fill x at metre i, and the rest fill y at i − metres. Empty
    // elements read no value and leave 0.
    for (std::size_t i = 0; i < count; ++i) {
        const bool is_x = i < metres;
        const std::size_t m = is_x ? i : i - metres;
        const std::size_t at = in.offset();
        // The first pass already checked every tag, so this cast always yields a known state.
        const auto state = static_cast<PlanState>(in.u16());
        double value = 0;
        if (state == PlanState::Int16) value = in.i16();
        if (state == PlanState::Double) {
            value = in.f64();
            // Only Double values can be non-finite; such a file is refused at the first one, with
            // its metre and offset.
            if (!std::isfinite(value))
                return failure<DecodedPlan>("metro " + num(m) + ", coordinata " + (is_x ? "x" : "y") + " (offset " +
                                            num(at) + "): valore double non finito");
        }
        (is_x ? p.x_state : p.y_state)[m] = state;
        (is_x ? p.x : p.y)[m] = value;
    }
    return d;
}

PlanSummary summarize_plan(const DecodedPlan& plan) {
    PlanSummary s;
    s.metres = plan.metres();
    const auto count = [](PlanSummary::Counts& c, PlanState state) {
        switch (state) {
            case PlanState::Empty: ++c.empty; break;
            case PlanState::Int16: ++c.int16; break;
            case PlanState::Double: ++c.doubles; break;
        }
    };
    // Whether metre m−1 had a point. The length only joins consecutive metres that both hold
    // points, and a gap breaks the line.
    bool previous = false;
    for (std::size_t m = 0; m < s.metres; ++m) {
        count(s.x, plan.x_state[m]);
        count(s.y, plan.y_state[m]);
        if (!plan.has_point(m)) {
            previous = false;
            continue;
        }
        const double x = plan.x[m], y = plan.y[m];
        // The first point seeds all four bounds, so they stay 0 when the plan has no point.
        if (s.points++ == 0) {
            s.min_x = s.max_x = x;
            s.min_y = s.max_y = y;
        } else {
            s.min_x = std::min(s.min_x, x);
            s.max_x = std::max(s.max_x, x);
            s.min_y = std::min(s.min_y, y);
            s.max_y = std::max(s.max_y, y);
        }
        if (previous) {
            const double dx = x - plan.x[m - 1], dy = y - plan.y[m - 1];
            s.length += std::hypot(dx, dy);
            // atan2(dx, dy) measures from +y towards +x: a step of dx = 1, dy = 0 gives 90, and dx
            // = 0, dy = 1 gives 0. A zero-length step keeps the heading of the step before it.
            if (dx != 0 || dy != 0) s.final_heading_degrees = std::atan2(dx, dy) * 180.0 / std::numbers::pi;
        }
        previous = true;
    }
    return s;
}

// True when any field is nonzero, false for an all-zero record.
bool holds_anything(const SegmentRecord& r) {
    return r.Kind || r.ValueA || r.ValueB || r.ValueC || r.ValueD || r.SignalTime || r.ApproachMark || r.ZoneKind ||
           r.SpeedStep || r.GradientCode || r.AdhesionCode;
}

// A non-empty text counts even when every numeric field is zero.
bool holds_anything(const ScenarioEntry& e) {
    return e.Flag || e.Num1 || e.Num2 || e.Num3 || e.Tag || !e.text.empty() || e.Word1 || e.Word2 || e.Word3 ||
           e.Word4 || e.Word5 || e.Byte1 || e.Byte2 || e.Byte3 || e.Byte4 || e.Num4;
}

}  // namespace sb
