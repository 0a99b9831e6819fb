/*
 * Reads packed segment records and scenario slots back into what a route author wrote.
 * segment_object and slot_object build an ObjectView with a name, a title, a position and the
 * fields of the line, while segment_properties, segment_raw and slot_raw list a record's
 * properties and its plain numbers. The per-kind helpers take the packed values apart with
 * division and remainder, and a value that comes out negative is shown whole with a "non
 * ricavabili" note. Slowdown, approach and warning fields look at neighbouring records through
 * kind_at, which reads any index off the table as empty. The scenario table is optional and only
 * adds station names and board texts, and field_text and property_text turn each Value into one
 * piece of the text output.
 */
#include "tool/inspect_words.hpp"

#include <cstdio>

#include "model/binary_decode.hpp"
#include "model/segment_kinds.hpp"
#include "platform/encoding.hpp"

namespace sb::tool {
namespace {

using Table = std::vector<SegmentRecord>;

// The braces follow Value's member order (name, number, unit, text, shown, remark). With text left
// empty, shown_value prints the number followed by its unit.
Value number(std::string name, long long n, std::string unit = {}) { return {std::move(name), n, std::move(unit), {}, {}, {}}; }
// The number stays 0 and is not shown, because shown_value prefers text over the number.
Value text_value(std::string name, std::string t) { return {std::move(name), 0, {}, std::move(t), {}, {}}; }
// A text of the files (a station name, a board text), shown between « and ».
Value name_value(std::string name, const Text& t) { return {std::move(name), 0, {}, to_utf8(t), quoted(t), {}}; }

std::string metres(long long m) { return std::to_string(m) + " m"; }

// Where an object placed from a line at position p lands: segment nearest(p / 50 + 1).
long long placed_at(std::size_t s) { return (static_cast<long long>(s) - 1) * SegmentLength; }
// "abbattimento" lines and mountain zones use segment nearest(p / 50).
long long marked_at(std::size_t s) { return static_cast<long long>(s) * SegmentLength; }

// Any index below zero or past the end reads as NoObject, so the scans and fixed offsets below
// need no bounds checks of their own.
std::uint8_t kind_at(const Table& t, long long s) {
    return s >= 0 && s < static_cast<long long>(t.size()) ? t[static_cast<std::size_t>(s)].Kind : std::uint8_t{NoObject};
}

// Gives null when no scenario table was given, or when the slot, a signed record value, lies
// outside 0 to ScenarioSlots - 1.
const ScenarioEntry* slot_of(const ScenarioTable* scenario, long long slot) {
    if (!scenario || slot < 0 || slot >= ScenarioSlots) return nullptr;
    return &(*scenario)[static_cast<std::size_t>(slot)];
}

const char* kind_name(std::uint8_t kind) {
    // The empty segment is told by its properties, not by a name.
    const SegmentKindNames* names = kind == NoObject ? nullptr : segment_kind_names(kind);
    // Also null for a kind that segment_kind_names does not name; segment_object then shows the
    // raw kind number instead.
    return names ? names->name : nullptr;
}

// ---- segment objects --------------------------------------------------------

// A packed value that the decoding below cannot take apart (a negative sum).
Value unsplit(const std::string& names, const char* raw, long long packed) {
    // For example, D = -7 with the names "sx, rapp e dx" gives "non ricavabili da D=-7".
    return text_value(names, "non ricavabili da " + std::string(raw) + "=" + std::to_string(packed));
}

// Two digits packed as tens and units (s1 × 10 + d1); a negative sum does not split.
void split_pair(std::vector<Value>& out, const char* tens, const char* units, const char* raw, long long packed) {
    if (packed < 0) {
        out.push_back(unsplit(std::string(tens) + " e " + units, raw, packed));
        return;
    }
    // Packed 47 gives 4 and 7. The unsplit entry's name begins with the tens name, and
    // signal_fields relies on that to sort it.
    out.push_back(number(tens, packed / 10));
    out.push_back(number(units, packed % 10));
}

void signal_fields(const SegmentRecord& r, ObjectView& v) {
    // ValueD = rapp × 10 + sx × 3 + dx; read back with dx below 3 and sx × 3 + dx below 10.
    const bool split_d = r.ValueD >= 0;
    // Worked example: D = 125 gives rapp 12, and its units digit 5 gives sx = 5 / 3 = 1 and dx = 5
    // % 3 = 2, since 12 × 10 + 1 × 3 + 2 = 125.
    const long long sx = split_d ? r.ValueD % 10 / 3 : 0;
    if (split_d) v.fields.push_back(number("sx", sx));
    else v.fields.push_back(unsplit("sx, rapp e dx", "D", r.ValueD));
    // The pairs are split first and sorted afterwards, so that every s value comes before rapp and
    // dx and every d value comes after them.
    std::vector<Value> pairs;
    split_pair(pairs, "s1", "d1", "A", r.ValueA);
    split_pair(pairs, "s2", "d2", "B", r.ValueB);
    split_pair(pairs, "s3", "d3", "C", r.ValueC);
    // The line lists s1, s2, s3, rapp, dx, then d1, d2, d3; a pair that does not split stays with the s.
    for (const auto& p : pairs)
        if (p.name[0] == 's') v.fields.push_back(p);
    if (split_d) {
        v.fields.push_back(number("rapp", r.ValueD / 10));
        v.fields.push_back(number("dx", r.ValueD % 10 % 3));
    }
    for (const auto& p : pairs)
        if (p.name[0] == 'd') v.fields.push_back(p);
    if (split_d && sx == 2) v.fields.push_back(number("tempo", r.SignalTime));
}

void slowdown_fields(const Table& t, std::size_t s, ObjectView& v) {
    const SegmentRecord& r = t[s];
    v.fields.push_back(number("v", r.ValueA, " km/h"));
    const long long S = static_cast<long long>(s);
    if (r.Kind == SlowdownStart) {
        // Scans forward to the nearest End or Start. Reaching another Start first, or the end of
        // the table, means this start has no end of its own. Example: a start at 10 with its end
        // at 16 gives l = 6 × SegmentLength.
        long long e = S + 1;
        while (e < static_cast<long long>(t.size()) && kind_at(t, e) != SlowdownEnd && kind_at(t, e) != SlowdownStart) ++e;
        if (kind_at(t, e) == SlowdownEnd) v.fields.push_back(number("l", (e - S) * SegmentLength, " m"));
        else v.fields.push_back(text_value("l", "fine non trovata"));
    }
    // Starts and ends carry f_tt; warnings do not.
    if (r.Kind != SlowdownWarning) v.fields.push_back(number("f_tt", r.ValueC));
    // Board and approach markers stand 1200 m and more before a start beyond 1500 m.
    if (r.Kind == SlowdownStart && placed_at(s) > 1500) {
        bool markers = true;
        // f_ta is 1 only when each of the four segments 25 to 28 before the start holds a
        // SlowdownApproach record.
        for (long long i = 25; i <= 28; ++i) markers = markers && kind_at(t, S - i) == SlowdownApproach;
        v.fields.push_back(number("f_ta", markers ? 1 : 0));
    }
    v.fields.push_back(number("d_v", r.ValueB));
    if (r.Kind == SlowdownEnd) {
        // Scans backward to the nearest Start or End, and reports a position only when a Start is
        // reached first. The loop stops at segment 0, which is then checked by the test below.
        long long b = S - 1;
        while (b > 0 && kind_at(t, b) != SlowdownStart && kind_at(t, b) != SlowdownEnd) --b;
        if (kind_at(t, b) == SlowdownStart) v.fields.push_back(number("inizio", placed_at(static_cast<std::size_t>(b)), " m"));
    }
}

void speed_board_fields(const SegmentRecord& r, ObjectView& v) {
    // Each speed value is nearest(right / 5 + left × 20).
    const struct {
        const char* left;
        const char* right;
        const char* raw;
        std::int16_t packed;
    } speeds[] = {{"vas", "vad", "A", r.ValueA}, {"vbs", "vbd", "B", r.ValueB}, {"vcs", "vcd", "C", r.ValueC}};
    // The right values are held back so that the fields follow the order of the line: left speeds,
    // strisces, right speeds, strisced.
    std::vector<Value> right;
    for (const auto& sp : speeds) {
        if (sp.packed < 0) {
            v.fields.push_back(unsplit(std::string(sp.left) + " e " + sp.right, sp.raw, sp.packed));
            continue;
        }
        // Packed 1207 gives the left value 1207 / 20 = 60 and the right value 1207 % 20 × 5 = 35.
        // D packs the two stripe counts as tens and units.
        v.fields.push_back(number(sp.left, sp.packed / 20, " km/h"));
        right.push_back(number(sp.right, sp.packed % 20 * 5, " km/h"));
    }
    if (r.ValueD >= 0) v.fields.push_back(number("strisces", r.ValueD / 10));
    else v.fields.push_back(unsplit("strisces e strisced", "D", r.ValueD));
    v.fields.insert(v.fields.end(), right.begin(), right.end());
    if (r.ValueD >= 0) v.fields.push_back(number("strisced", r.ValueD % 10));
}

void station_fields(std::size_t s, const SegmentRecord& r, const ScenarioTable* scenario, ObjectView& v) {
    v.fields.push_back(number("slot", r.ValueA));
    // The marker stands in the segment before the zone's end.
    v.fields.push_back(number("fine della zona", marked_at(s + 1), " m"));
    const ScenarioEntry* e = slot_of(scenario, r.ValueA);
    // The name and position come only from a scenario slot in the station range. Otherwise the
    // title stays the bare name, because segment_object returns a station marker before adding
    // metres.
    if (e && r.ValueA >= FirstStationSlot && r.ValueA < FirstSignboardSlot) {
        v.title += " " + quoted(e->text) + " a " + metres(e->Num3);
        v.position_m = e->Num3;
    }
}

}  // namespace

// Works on the UTF-8 conversion, so multi-byte characters pass through whole, since each of their
// bytes is 0x80 or above. Only control bytes and DEL are escaped; for example, a tab becomes \x09.
std::string quoted(const Text& text) {
    std::string out = "«";
    for (const char c : to_utf8(text)) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            // Eight bytes hold the four-character escape and its terminator.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "»";
}

// A NoObject record gives a view with an empty name and no fields. Station markers return early;
// every other kind takes its position from marked_at or placed_at, depending on its kind, and its
// title gets the metres.
ObjectView segment_object(const Table& table, std::size_t s, const ScenarioTable* scenario) {
    const SegmentRecord& r = table[s];
    ObjectView v;
    if (r.Kind == NoObject) return v;
    const char* name = kind_name(r.Kind);
    v.name = name ? name : "oggetto di tipo sconosciuto " + std::to_string(r.Kind);
    v.title = v.name;
    switch (r.Kind) {
        case StationMark: station_fields(s, r, scenario, v); return v;
        case ZoneMarker:
        case ReductionPoint:
        case PlainReductionPoint: v.position_m = marked_at(s); break;
        default: v.position_m = placed_at(s); break;
    }
    v.title += " a " + metres(*v.position_m);
    switch (r.Kind) {
        case SignalSegment: signal_fields(r, v); break;
        case SlowdownStart:
        case SlowdownEnd:
        case SlowdownWarning: slowdown_fields(table, s, v); break;
        case SlowdownApproach: v.fields.push_back(number("numero", r.ValueA)); break;
        case ZoneMarker: {
            // Markers are laid only in zones whose tipo was above 10; the segment keeps tipo - 10,
            // or 3 for a zone starting 150 m or less after the previous one.
            Value tipo = number("tipo", r.ZoneKind + 10LL);
            // The kind is shown as ZoneKind + 10, so ZoneKind 2 reads as tipo 12; a ZoneKind of 3
            // may stand for a different type, which the remark notes.
            if (r.ZoneKind == 3) tipo.remark = "o un altro tipo oltre 10, per una zona a 150 m o meno dalla precedente";
            v.fields.push_back(tipo);
            break;
        }
        case SpeedBoard: speed_board_fields(r, v); break;
        case ReductionPoint: {
            Value value = number("valore", r.ValueA);
            if (r.ValueA == 180) value.remark = "come i punti aggiunti dalla compilazione";
            v.fields.push_back(value);
            break;
        }
        case SignboardSegment: {
            v.fields.push_back(number("slot", r.ValueA));
            // The board text is added only when a scenario table was given and it holds that slot.
            if (const ScenarioEntry* e = slot_of(scenario, r.ValueA)) v.fields.push_back(name_value("testo", e->text));
            break;
        }
        default: break;
    }
    // A warning whose start lies 24 segments ahead also reports where that start stands.
    if (r.Kind == SlowdownWarning && kind_at(table, static_cast<long long>(s) + 24) == SlowdownStart)
        v.fields.push_back(number("inizio", placed_at(s + 24), " m"));
    return v;
}

namespace {

// Codes 81 to 84 sit 1 to 4 segments before a station marker, signal codes
// (sx × 3 + dx) × 10 + n sit 2n segments before their signal.
std::optional<Value> approach(const Table& t, std::size_t s) {
    const int code = t[s].ApproachMark;
    if (code == 0) return std::nullopt;
    const long long S = static_cast<long long>(s);
    Value v = number("codice di avvicinamento", code);
    // Codes 81 to 84 are first tried as station approaches, so code 82 looks for a StationMark two
    // segments on. If that fails, the units digit counts signal approach steps, so code 53 looks
    // for a signal six segments on. A code that matches neither is still shown, with no remark.
    if (code >= 81 && code <= 84 && kind_at(t, S + code - 80) == StationMark) {
        v.remark = "n. " + std::to_string(code - 80) + " della stazione dello slot " +
                   std::to_string(t[static_cast<std::size_t>(S + code - 80)].ValueA);
        return v;
    }
    const int n = code % 10;
    if (n >= 1 && n <= 4 && kind_at(t, S + 2 * n) == SignalSegment)
        v.remark = "n. " + std::to_string(n) + " del segnale a " + metres(placed_at(s + 2 * static_cast<std::size_t>(n)));
    return v;
}

}  // namespace

std::vector<Value> segment_properties(const Table& table, std::size_t s) {
    const SegmentRecord& r = table[s];
    std::vector<Value> out;
    // Segment 1 holds the stamp and the check code in the value fields of an empty record.
    if (s == 1 && r.Kind == NoObject) {
        if (r.ValueA) out.push_back(number("timbro", r.ValueA));
        if (r.ValueB) out.push_back(number("codice di controllo", r.ValueB));
    }
    if (auto a = approach(table, s)) out.push_back(*a);
    // Zero values are left out, so the zone, speed, gradient and adhesion appear only when set.
    if (r.ZoneKind) out.push_back(number("zona di montagna di tipo", r.ZoneKind));
    // A zero was never written by the build (the last segments, or after an error).
    if (r.SpeedStep) out.push_back(number("velocità", r.SpeedStep * 5LL, " km/h"));
    // Gradient codes are offset by 100: 112 reads as 12 ‰ and 95 reads as -5 ‰.
    if (r.GradientCode) out.push_back(number("pendenza", r.GradientCode - 100LL, " ‰"));
    if (r.AdhesionCode) out.push_back(number("aderenza", r.AdhesionCode));
    return out;
}

std::vector<RawField> segment_raw(const SegmentRecord& r) {
    // Lists every record field, zeros included, under the names the text output gives them.
    return {{"tipo", r.Kind},
            {"A", r.ValueA},
            {"B", r.ValueB},
            {"C", r.ValueC},
            {"D", r.ValueD},
            {"tempo del segnale", r.SignalTime},
            {"avvicinamento", r.ApproachMark},
            {"zona", r.ZoneKind},
            {"velocità/5", r.SpeedStep},
            {"pendenza+100", r.GradientCode},
            {"aderenza", r.AdhesionCode}};
}

// ---- scenario slots ---------------------------------------------------------

const char* slot_role(std::size_t slot, const ScenarioEntry& e) {
    if (slot == 0) return "nessun ruolo";
    if (slot == TrainSlot) return "treno";
    if (slot == SceneSlot) return "scenario";
    if (slot == ServiceSlot) return "servizio";
    // Order matters here. The three fixed slots are tested first, then every slot from
    // KmReferenceTre up counts as a reference whatever it holds, and only the remaining slots are
    // judged by their content.
    if (slot >= KmReferenceTre) return "progressiva chilometrica";
    // Signboards carry only their text; stations always carry numbers.
    ScenarioEntry numbers = e;
    // A copy with the text cleared lets holds_anything see only the numbers. A slot holding only
    // text, or nothing at all, counts as a board.
    numbers.text.clear();
    return holds_anything(numbers) ? "stazione" : "cartello indicatore";
}

namespace {

void station_slot(const ScenarioEntry& e, ObjectView& v) {
    v.title += " " + quoted(e.text) + " a " + metres(e.Num3);
    v.position_m = e.Num3;
    // Example: position 5000 and zone start 4800 give a length of 200 for kinds 5 to 8 and 400 for
    // any other kind.
    const long long pos = e.Num3, start = e.Num1;
    // The zone starts L before the position (kinds 5 to 8) or L / 2 before it.
    const long long length = e.Flag >= 5 && e.Flag <= 8 ? pos - start : 2 * (pos - start);
    v.fields = {number("posizione", pos, " m"), number("tipo", e.Flag), number("lunghezza", length, " m"),
                number("campo 4", e.Tag),       number("campo 5", e.Byte4), number("campo 6", e.Byte3),
                number("campo 7", e.Word1),     number("campo 8", e.Word2), number("campo 9", e.Byte1),
                number("campo 10", e.Word3),    number("campo 11", e.Word4), number("campo 12", e.Word5),
                number("campo 13", e.Byte2)};
    // Num4 holds seconds: 45296 becomes 12 h 34 min 56 s. A negative count is shown as it stands.
    const long long seconds = e.Num4;
    if (seconds >= 0) {
        v.fields.push_back(number("ore", seconds / 3600));
        v.fields.push_back(number("minuti", seconds % 3600 / 60));
        v.fields.push_back(number("secondi", seconds % 60));
    } else {
        v.fields.push_back(number("orario in secondi", seconds));
    }
    v.fields.push_back(name_value("nome", e.text));
    v.fields.push_back(number("inizio della zona", e.Num1, " m"));
    v.fields.push_back(number("fine della zona", e.Num2, " m"));
}

void reference_slot(const ScenarioEntry& e, ObjectView& v) {
    v.title += " a " + metres(e.Num1);
    v.position_m = e.Num1;
    Value value = number("valore", e.Num2, " m");
    if (e.Num2 >= 0) {
        char km[48];
        // 12345 gives "km 12+345", with the metres padded to three digits; with the flag 1 the
        // remark also shows 12245. A negative value gets no remark.
        std::snprintf(km, sizeof km, "km %ld+%03ld", static_cast<long>(e.Num2 / 1000), static_cast<long>(e.Num2 % 1000));
        value.remark = km;
        // A reference with the flag 1 gets 100 m more than its line says.
        if (e.Num3 == 1) value.remark += ", nella descrizione " + std::to_string(e.Num2 - 100);
    }
    v.fields = {number("posizione", e.Num1, " m"), value, number("verso", e.Num3)};
}

}  // namespace

ObjectView slot_object(std::size_t slot, const ScenarioEntry& e) {
    ObjectView v;
    // Dispatches on the role that slot_role returns. Stations are told apart from boards by
    // comparing that role's text, so the two must stay in step; slot 0 gets a title and nothing
    // else.
    v.name = slot_role(slot, e);
    v.title = v.name;
    if (slot == 0) return v;
    if (slot == TrainSlot) {
        v.fields = {number("percentuale massa frenata", e.Num1), number("lunghezza percorso", e.Num2, " m"),
                    number("numero vetture", e.Num3)};
    } else if (slot == SceneSlot) {
        v.title += " " + quoted(e.text);
        v.fields = {number("sfondo uno", e.Num1), number("sfondo due", e.Num3), number("sfondo tre", e.Num2),
                    number("timbro", e.Word1), number("codice di controllo", e.Num4)};
    } else if (slot == ServiceSlot) {
        v.title += ", treno " + quoted(e.text);
        v.fields = {number("inizio ripetizione segnali", e.Num1, " m"), number("fine ripetizione segnali", e.Num2, " m"),
                    number("codici", e.Num3), number("sabbia", e.Word1), number("ore", e.Word3),
                    number("minuti", e.Word4), number("secondi", e.Word5)};
    } else if (slot >= KmReferenceTre) {
        reference_slot(e, v);
    } else if (v.name == std::string("stazione")) {
        station_slot(e, v);
    } else {
        v.fields = {name_value("testo", e.text)};
    }
    return v;
}

std::vector<RawField> slot_raw(const ScenarioEntry& e) {
    // Lists every number of the slot in the order of the text output; the text is left to quoted.
    return {{"indicatore", e.Flag}, {"num1", e.Num1},    {"num2", e.Num2},    {"num3", e.Num3},
            {"etichetta", e.Tag},   {"parola1", e.Word1}, {"parola2", e.Word2}, {"parola3", e.Word3},
            {"parola4", e.Word4},   {"parola5", e.Word5}, {"byte1", e.Byte1},   {"byte2", e.Byte2},
            {"byte3", e.Byte3},     {"byte4", e.Byte4},   {"num4", e.Num4}};
}

namespace {

std::string shown_value(const Value& v) {
    // A non-empty shown wins over text, and text wins over the number with its unit. A remark goes
    // last, in parentheses.
    std::string out = !v.shown.empty() ? v.shown : v.text ? *v.text : std::to_string(v.number) + v.unit;
    if (!v.remark.empty()) out += " (" + v.remark + ")";
    return out;
}

}  // namespace

// For velocità 80 with the unit " km/h", field_text gives "velocità=80 km/h" and property_text
// gives "velocità 80 km/h".
std::string field_text(const Value& v) { return v.name + "=" + shown_value(v); }
std::string property_text(const Value& v) { return v.name + " " + shown_value(v); }

}  // namespace sb::tool
