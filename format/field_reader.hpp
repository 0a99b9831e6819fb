#pragma once
// Description text as a stream of comma-separated fields: a text field runs
// to the next comma or line end, a quoted one to its closing quote, and a
// number also ends at a blank, so blank-separated numbers are separate fields.

#include <cstdint>
#include <string_view>

#include "model/tables.hpp"

namespace sb {

struct FieldPlace {
    int line = 0;             // 1-based
    int column = 0;           // 1-based, in bytes
    int end_column = 0;       // one past the field's last byte
    bool first_on_line = false;  // no field came before it on its line
};

class FieldReader {
public:
    explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}

    // True when no field is left after the one just read.
    bool at_end();

    // Each returns false on a read failure: no field left, or (numbers) a
    // field that is not a whole number or does not fit the destination.
    bool read_text(Text& out);
    bool read_long(std::int32_t& out);
    bool read_int(std::int16_t& out);
    bool read_byte(std::uint8_t& out);

    // The bytes of the text field just read, where they lie in the description.
    std::string_view last_text() const { return last_text_; }
    // Where the field just read (or the failed read) starts.
    FieldPlace place() const { return place_; }
    // Drops what is left of the current line, for a reader that goes on after a mistake.
    void skip_rest_of_line();
    // The whole line `line`, for showing it to a person once; many lines go through a LineIndex.
    static std::string_view line_text(std::string_view bytes, int line);

private:
    enum class Start { Field, NoField };
    Start begin_field();
    void end_line();
    void skip_blanks();
    bool at_line_end() const;
    void finish_quoted(Text& out);
    bool read_number(long long low, long long high, long long& out);

    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool after_comma_ = false;  // the next field follows a comma on this line
    int line_ = 1;
    bool mid_line_ = false;  // a field of the current line has been read
    std::size_t line_start_ = 0;
    FieldPlace place_;
    std::string_view last_text_;
    std::size_t end_checked_ = static_cast<std::size_t>(-1);  // position whose at_end() is known
    bool end_known_ = false;
};

}  // namespace sb
