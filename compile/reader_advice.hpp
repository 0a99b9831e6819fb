#pragma once
// What the reader tells the route author besides ErrorCode: each error where
// it is set, and warnings for lines that are read otherwise than they look.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "format/diagnostic_catalog.hpp"
#include "format/diagnostics.hpp"
#include "format/line_index.hpp"
#include "format/field_reader.hpp"
#include "model/run_state.hpp"

namespace sb {

// The part of the description a keyword field is tested in.
enum class Stage { General, Features, Service };

class ReaderAdvice {
public:
    explicit ReaderAdvice(Diagnostics* sink) : sink_(sink) {}
    bool listening() const { return sink_ != nullptr; }

    // The description being read: its name for messages and its bytes for the fields' texts.
    void open(std::string name, std::string_view bytes) {
        file_ = std::move(name);
        bytes_ = bytes;
        lines_.reset();
    }
    void close() { open(file_, {}); }

    // `position`: the route position in metres the line concerns, when it names one.
    // `cause`, when given, stands in place of the code's text.
    void error(std::int32_t code, const FieldPlace& at, const std::string& detail = "",
               std::optional<long long> position = std::nullopt, const std::string& cause = "");
    // An entry of the diagnostics table at a field, with its message's arguments.
    void report(Diag id, const FieldPlace& at, std::initializer_list<std::string_view> args,
                std::optional<long long> position = std::nullopt);
    // An error of the description as a whole (no line).
    void file_error(std::int32_t code, const std::string& detail = "");
    void file_report(Diag id, std::initializer_list<std::string_view> args);

    // The bytes of a field as written (Windows-1252), where they lie in the description.
    std::string_view field_bytes(const FieldPlace& at) const;
    // The text of a field as written, in UTF-8; past `most` bytes it is cut and ends in "…".
    std::string field_text(const FieldPlace& at, std::size_t most = std::string_view::npos) const;

    // A keyword field that begins a line and matched nothing in `stage`.
    void unmatched_keyword(Stage stage, std::string_view field, const FieldPlace& at, bool plan);
    // Before a line of `kind` is read: a header or a comment that will be read as that line.
    // `next`: the field after the keyword field.
    void line_start(Stage stage, std::string_view field, const FieldPlace& at, std::string_view kind, const FieldPlace& next);
    // A keyword field that matched a line kind: read as data although it looks like a comment.
    void matched_keyword(std::string_view field, const FieldPlace& at, std::string_view kind);
    // A header that misses "[generale]" by a slip of the pen, told when a description ends without one.
    static bool near_general_header(const Text& field);
    static bool starts_with_keyword(const Text& text);
    static bool plain_number(std::string_view text);
    void general_header_missing(const Text& field, const FieldPlace& at, std::string_view which);
    // A text the reader stores (station name, board text) that looks like the start of a line.
    void stored_text(const Text& text, const FieldPlace& at, const FieldPlace& keyword, const FieldPlace& before,
                     std::string_view kind);
    // A value that the tables will hold as another one.
    void stored_as(const FieldPlace& at, long long written, long long stored, std::string_view where);
    // The field after a line's last value, still on its line: a decimal comma or an extra field.
    // `name`: the line's stored text when it has one, to tell a field too many before it.
    void extra_field(const FieldPlace& at, const FieldPlace& last_value, std::string_view kind,
                     const Text* name = nullptr);

    // Where objects came from, so that a refused placement can say what is in the way.
    void origin(long long segment, std::string what, const FieldPlace& at, bool added);
    // What a line of the descriptions put in a segment, if anything.
    const Origin* origin_at(long long segment) const;
    // "il segmento S (...) è occupato da ...; posizioni libere più vicine: ...".
    std::string occupied(const SegmentTable& seg, long long s, long long offset) const;

private:
    Diagnostic at_place(Severity severity, int code, const FieldPlace& at, std::string message) const;
    void header_read_as_line(Stage stage, std::string_view field, const FieldPlace& at, std::string_view kind);

    Diagnostics* sink_;
    std::string file_;
    std::string_view bytes_;
    int told_line_ = 0;  // a line whose comment has been told about already
    bool general_open_told_ = false;
    mutable std::optional<LineIndex> lines_;  // built at the first field quoted
};

// The fields of a line kind, in order ("posizione, pendenza").
std::string fields_of(std::string_view kind);

// What occupies segment s, with its line when known ("il segnale a 18800 m (riga 45)").
std::string describe_occupant(const Diagnostics* sink, const SegmentTable& seg, long long s, const std::string& file);

}  // namespace sb
