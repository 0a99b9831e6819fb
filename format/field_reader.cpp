/*
 * Reads a description field by field and keeps the place of the last field for diagnostics. Each
 * read first calls begin_field, which skips blanks and empty lines, then consumes the field and
 * its separator. A comma sets after_comma_, so the next read yields a field even at a line end or
 * at the end of the bytes; a line end goes through end_line, which counts the line. mid_line_
 * records whether the current line has already given a field.
 */
#include "format/field_reader.hpp"

#include <limits>

#include "format/line_index.hpp"

namespace sb {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }

}  // namespace

bool FieldReader::at_line_end() const { return pos_ >= bytes_.size() || is_line_end(bytes_[pos_]); }

void FieldReader::skip_blanks() {
    while (pos_ < bytes_.size() && is_blank(bytes_[pos_])) ++pos_;
}

// Consumes one line end (CR LF, LF or a lone CR).
void FieldReader::end_line() {
    if (pos_ >= bytes_.size()) return;
    // CR then LF are taken together, so "\r\n" counts as one line.
    if (bytes_[pos_] == '\r') ++pos_;
    if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
    ++line_;
    line_start_ = pos_;
    after_comma_ = false;
    mid_line_ = false;
}

void FieldReader::skip_rest_of_line() {
    // With no field read on this line, the reader already stands at a line start, and nothing is
    // dropped.
    if (!mid_line_) return;
    while (pos_ < bytes_.size() && !is_line_end(bytes_[pos_])) ++pos_;
    end_line();
}

bool FieldReader::at_end() {
    if (after_comma_) return false;  // an empty field follows the comma
    // The answer is cached per position, so repeated calls without a read do not rescan.
    if (end_checked_ == pos_) return end_known_;
    std::size_t p = pos_;
    while (p < bytes_.size() && (is_blank(bytes_[p]) || is_line_end(bytes_[p]))) ++p;
    end_checked_ = pos_;
    end_known_ = p >= bytes_.size();
    return end_known_;
}

// Blank lines hold no field; after a comma, a line end is an empty field.
FieldReader::Start FieldReader::begin_field() {
    for (;;) {
        skip_blanks();
        // After a comma even the end of the bytes is a field: "5," reads as 5, then an empty
        // field.
        if (pos_ >= bytes_.size() && !after_comma_) return Start::NoField;
        if (after_comma_ || !at_line_end()) break;
        end_line();
    }
    // first_on_line is taken from mid_line_ before it is set; end_column starts at column, so a
    // failed read has a zero-width span.
    place_ = {line_, static_cast<int>(pos_ - line_start_) + 1, 0, !mid_line_};
    place_.end_column = place_.column;
    mid_line_ = true;
    after_comma_ = false;
    return Start::Field;
}

void FieldReader::finish_quoted(Text& out) {
    ++pos_;  // opening quote
    const std::size_t close = bytes_.find('"', pos_);
    const std::size_t stop = close == std::string_view::npos ? bytes_.size() : close;
    for (std::size_t p = pos_; p < stop; ++p) {
        // Line ends inside the quotes still count, so places after the field stay right; a CR
        // counts only when no LF follows it.
        if (bytes_[p] == '\n' || (bytes_[p] == '\r' && (p + 1 >= stop || bytes_[p + 1] != '\n'))) {
            ++line_;
            line_start_ = p + 1;
        }
    }
    last_text_ = bytes_.substr(pos_, stop - pos_);
    out.assign(last_text_);
    pos_ = stop < bytes_.size() ? stop + 1 : stop;
    // Whatever stands between the closing quote and the separator is dropped.
    while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !is_line_end(bytes_[pos_])) ++pos_;
}

bool FieldReader::read_text(Text& out) {
    if (begin_field() == Start::NoField) return false;
    if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
        const int line = line_;
        finish_quoted(out);
        // When the quoted field spans lines, end_column stays at the start column.
        if (line == line_) place_.end_column = static_cast<int>(pos_ - line_start_) + 1;
    } else {
        const std::size_t start = pos_;
        while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !is_line_end(bytes_[pos_])) ++pos_;
        std::size_t stop = pos_;
        while (stop > start && is_blank(bytes_[stop - 1])) --stop;
        last_text_ = bytes_.substr(start, stop - start);
        out.assign(last_text_);
        place_.end_column = static_cast<int>(stop - line_start_) + 1;
    }
    if (pos_ < bytes_.size() && bytes_[pos_] == ',') {
        ++pos_;
        after_comma_ = true;
    } else {
        end_line();
    }
    return true;
}

bool FieldReader::read_number(long long low, long long high, long long& out) {
    if (begin_field() == Start::NoField) return false;
    const std::size_t start = pos_;
    // Unlike text, a number also stops at a blank, so "12 34" gives two fields.
    while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !is_blank(bytes_[pos_]) && !is_line_end(bytes_[pos_]))
        ++pos_;
    const std::string_view token = bytes_.substr(start, pos_ - start);
    place_.end_column = static_cast<int>(pos_ - line_start_) + 1;
    // The blanks after a number up to a comma or line end are one separator.
    skip_blanks();
    if (pos_ < bytes_.size() && bytes_[pos_] == ',') {
        ++pos_;
        after_comma_ = true;
    } else if (at_line_end()) {
        end_line();
    }
    // The token and its separator are consumed before the check, so a bad number still moves the
    // reader on.
    std::size_t i = 0;
    const bool negative = !token.empty() && token[0] == '-';
    if (!token.empty() && (token[0] == '-' || token[0] == '+')) ++i;
    // An empty field reads as 0 and succeeds only when 0 is in range.
    if (token.empty()) {
        out = 0;
        return 0 >= low && 0 <= high;
    }
    if (i == token.size()) return false;
    long long value = 0;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        if (c < '0' || c > '9') return false;
        // Once the value is above 2^31 it can fit no destination, so the read fails before it can
        // overflow.
        if (value > (std::numeric_limits<std::int32_t>::max() + 1LL)) return false;
        value = value * 10 + (c - '0');
    }
    out = negative ? -value : value;
    return out >= low && out <= high;
}

bool FieldReader::read_long(std::int32_t& out) {
    long long v = 0;
    if (!read_number(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), v))
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

bool FieldReader::read_int(std::int16_t& out) {
    long long v = 0;
    if (!read_number(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(), v))
        return false;
    out = static_cast<std::int16_t>(v);
    return true;
}

bool FieldReader::read_byte(std::uint8_t& out) {
    long long v = 0;
    if (!read_number(0, 255, v)) return false;
    out = static_cast<std::uint8_t>(v);
    return true;
}

std::string_view FieldReader::line_text(std::string_view bytes, int line) {
    return LineIndex().line(bytes, line);
}

}  // namespace sb
