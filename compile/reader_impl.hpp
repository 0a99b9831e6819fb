#pragma once
// The reader's working state, shared by its route and service stages.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "compile/placement.hpp"
#include "compile/reader_advice.hpp"
#include "format/description_source.hpp"
#include "format/field_reader.hpp"
#include "format/keywords.hpp"
#include "platform/encoding.hpp"

namespace sb::reading {

// Any failure to read what a line needs; the reader ends with error 25.
struct ReadFailure {
    std::string why;      // for the author; empty: the field in hand is not a number of its width
    bool fatal = false;   // nothing after it can be read (no table, no description)
    bool computed = false;  // a value worked out from the line, not one field
    FieldPlace blame{};     // the field that holds the value, when it is on another line
};

// A keyword field, kept as read; case-blind words are compared in lower case
// as they go, so that a field of megabytes is held once more, not twice.
class KeywordField {
public:
    // A view into the description's bytes: a copy of a 100 MB line would double the reading's memory.
    void set(std::string_view field) { text_ = field; }
    std::string_view text() const { return text_; }
    bool matches(const Keyword& k) const {
        for (const std::string_view w : k.words) {
            const bool found = k.letter_case == Case::Exact
                                   ? text_.find(w) != std::string_view::npos  // an empty word is found at 0
                                   : std::search(text_.begin(), text_.end(), w.begin(), w.end(), [](char a, char b) {
                                         return lower_cp1252(a) == b;
                                     }) != text_.end() || w.empty();
            if (!found) return false;
        }
        return true;
    }

private:
    std::string_view text_;
};

// How a line or stage ended: on to the next, or out of the reader.
enum class Next { Continue, Return };

class Reader {
public:
    Reader(RunState& st, Descriptions& d) : st_(st), d_(d), advice_(d.diagnostics), recovering_(d.recovering) {}
    void run();

private:
    // ---- fields (reader.cpp) ------------------------------------------------
    // The description's bytes, loaded into `storage` unless the source holds them itself.
    std::string_view open(DescriptionSource& source, std::string& storage);
    bool at_end() { return fields_->at_end(); }
    const Text& keyword();
    Text text();
    std::int32_t lng();
    std::int16_t int16();
    std::uint8_t byte();
    bool skip_comments(int limit, bool stop_at_end);
    // The place of the n-th field of the line in hand (0 = its keyword field).
    FieldPlace field(std::size_t n) const { return n < line_fields_.size() ? line_fields_[n] : line_place_; }
    // The field after the line's values, when it stands on the same line.
    void check_line_end(std::string_view kind, const Text* name = nullptr);
    // Before a line of `kind` is read: a header or comment that the line will swallow.
    void line_starts(Stage stage, std::string_view kind);
    // A position before the route's start, or a length below zero, told with what it does.
    bool negative_position(long long p, std::size_t at_field, std::string_view effect);
    void negative_length(long long l, std::size_t at_field, std::string_view what, std::string_view effect,
                         std::optional<long long> position = std::nullopt);

    // ---- errors -------------------------------------------------------------
    void note_source(FieldPlace place) { st_.ErrorSource = {source_name_, place.line, place.column}; }
    // `cause`, when given, names what went wrong in place of the code's text.
    void line_error(std::int32_t code, std::optional<std::int32_t> position, const FieldPlace& at,
                    const std::string& detail, const std::string& cause = "");
    void report_failure(const ReadFailure& failure);
    bool consume(DescriptionSource& source, bool& consumed);
    void consume_route();
    void consume_service();
    // Ends the stage (the faithful run) or records and goes on with the next line (the recovering one).
    Next reject(bool route, std::int32_t code, std::optional<std::int32_t> position, std::size_t at_field,
                const std::string& detail = "", const std::string& cause = "");
    Next reject_route(std::int32_t code, std::optional<std::int32_t> position = std::nullopt,
                      std::size_t at_field = 1, const std::string& detail = "") {
        return reject(true, code, position, at_field, detail);
    }
    Next reject_service(std::int32_t code, std::optional<std::int32_t> position = std::nullopt,
                        std::size_t at_field = 1, const std::string& detail = "", const std::string& cause = "") {
        return reject(false, code, position, at_field, detail, cause);
    }
    // A placement refused by a memo procedure, with what stands in the way.
    Next refused(bool route, std::int32_t position, long long segment, long long offset);
    bool beyond_table(long long p, long long margin = 100);
    // Runs one line; in the recovering run a read failure is recorded and the line dropped.
    template <typename Line>
    Next guarded(Line line);
    void beyond_route_end(long long p, std::size_t at_field);

    // ---- route (reader.cpp) ---------------------------------------------------
    Next route_stage();
    Next general_section();
    Next general_line();
    Next route_features();
    Next route_feature_line(bool& stop);
    std::string_view feature_kind() const;
    Next curve_line(bool& stop);
    Next speed_board_line(bool& stop);
    Next signboard_line(bool& stop);
    void finish_route();
    void order_references();
    // Profile fills whose value does not fit are blamed on the line that set it.
    void gradient_fill(long long n);
    // Where the last line of a profile stood, to tell one that goes back.
    struct ProfileMark {
        long long position = -1;
        int line = 0;
    };
    void profile_order(ProfileMark& mark, std::string_view kind, long long p);
    void speed_fill(long long n, bool stop_at_last);

    // ---- service (reader_service.cpp) ---------------------------------------
    void service_stage();
    Next service_line(bool& stop);
    Next signal_line(bool& stop);
    Next slowdown_line(bool& stop);
    Next station_line(bool& stop);
    void finish_service();
    // A station's empty or numeric name; what keeps it from its predecessor; what its marker replaces.
    void station_name(const Text& name, long long position);
    Next station_spacing(int s);
    void station_marker(const ScenarioEntry& r);
    void clock_value(std::int64_t value, int limit, std::size_t at_field,
                     std::optional<long long> position = std::nullopt);

    RunState& st_;
    Descriptions& d_;
    ReaderAdvice advice_;
    bool recovering_;
    std::string route_bytes_, service_bytes_;
    std::string_view route_text_;  // the route as read, in route_bytes_ or in its source
    std::optional<FieldReader> reader_;
    FieldReader* fields_ = nullptr;
    std::string source_name_;
    FieldPlace line_place_;
    std::vector<FieldPlace> line_fields_;
    KeywordField field_;  // the keyword field of the line in hand
    std::string_view line_kind_;  // the kind of the line in hand, for its list of fields
    bool read_any_ = false;       // a field of the description in hand has been read
    bool route_consumed_ = false, service_consumed_ = false;
    bool plan_broken_ = false;  // the recovering run adds no curve after a failed one
    FieldPlace reference_place_[3];  // kilometre value fields of "tre", "due", "uno", for errors 2 and 25
    bool reference_bad_[3] = {false, false, false};

    Profile gradient_, speed_, adhesion_;
    FieldPlace gradient_place_, speed_place_;  // where the value in force was written
    ProfileMark gradient_mark_, speed_mark_, adhesion_mark_;
    long long curve_end_ = -1;  // where the last curve ends, and its line
    int curve_line_ = 0;
    std::array<int, 8> general_lines_{};  // the line of each general-section kind, 0 until read
    FieldPlace length_place_;
    int station_line_ = 0;  // the line of the last station placed
    int signboard_slot_ = FirstSignboardSlot;
    int station_slot_ = FirstStationSlot;
};

// A long handed to a 16-bit parameter.
inline std::int16_t to_int(long long v) {
    if (!fits_int(v)) throw ReadFailure{"il valore non entra nei 16 bit del campo (da -32768 a 32767)", false, true};
    return static_cast<std::int16_t>(v);
}
// A value worked out in 32 bits.
inline std::int32_t to_long(long long v) {
    if (!fits_long(v))
        throw ReadFailure{"un valore calcolato dai campi della riga supera i 32 bit (da -2147483648 a 2147483647)",
                          false, true};
    return static_cast<std::int32_t>(v);
}
// A placement that met a value beyond its destination.
inline void fitted(bool fits) {
    if (!fits)
        throw ReadFailure{"un valore calcolato dai campi della riga non entra nel campo che lo riceve", false, true};
}

template <typename Line>
Next Reader::guarded(Line line) {
    if (!recovering_) return line();
    try {
        return line();
    } catch (const ReadFailure& failure) {
        if (failure.fatal) throw;
        report_failure(failure);
        st_.ErrorCode = 0;
        fields_->skip_rest_of_line();
        return Next::Continue;
    }
}

}  // namespace sb::reading
