/*
 * Checks the description reader, its line index and the keyword tests. Most cases are table rows:
 * each FieldCase gives an input, a series of typed reads with what each must yield, and whether
 * the reader must then be at its end. do_read turns every read into an optional string, so text
 * and numbers of every width compare alike. The line index is checked against split_lines, a plain
 * scan from the start, on texts built to cross many of its marks.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "format/field_reader.hpp"
#include "format/line_index.hpp"
#include "format/keywords.hpp"

namespace sb {
namespace {

// One read of a given type and what it must give; nullopt = read failure.
struct Read {
    char type;  // 't' text, 'l' long, 'i' int, 'b' byte
    std::optional<std::string> expected;
};

struct FieldCase {
    const char* name;
    std::string input;
    std::vector<Read> reads;
    bool end_after;
};

// Each width reads into its own variable, and only a read that returns true gives a value;
// std::to_string promotes a uint8_t, so 255 prints as '255', not as a character.
std::optional<std::string> do_read(FieldReader& r, char type) {
    Text t;
    std::int32_t l = 0;
    std::int16_t i = 0;
    std::uint8_t b = 0;
    switch (type) {
        case 't': return r.read_text(t) ? std::optional<std::string>(t) : std::nullopt;
        case 'l': return r.read_long(l) ? std::optional<std::string>(std::to_string(l)) : std::nullopt;
        case 'i': return r.read_int(i) ? std::optional<std::string>(std::to_string(i)) : std::nullopt;
        default: return r.read_byte(b) ? std::optional<std::string>(std::to_string(b)) : std::nullopt;
    }
}

// The rows fix the ranges: a long read holds -2147483648 to 2147483647, an int -32768 to 32767 and
// a byte 0 to 255. A value past them, a lone sign or trailing letters fail the read, while an
// empty field between commas reads as 0.
TEST(FieldReader, SyntaxCases) {
    const std::vector<FieldCase> cases = {
        {"blanks before a number then comma", "r,    0    ,0\r\n", {{'t', "r"}, {'l', "0"}, {'l', "0"}}, true},
        {"blank-separated numbers", "orologio,    11              14            30 \r\n",
         {{'t', "orologio"}, {'i', "11"}, {'i', "14"}, {'i', "30"}}, true},
        {"text keeps inner blanks", "lunghezza percorso,    43000\r\n", {{'t', "lunghezza percorso"}, {'l', "43000"}}, true},
        {"empty fields read 0", "x,  30050,  75,  ,  ,  0\r\n",
         {{'t', "x"}, {'l', "30050"}, {'l', "75"}, {'l', "0"}, {'l', "0"}, {'l', "0"}}, true},
        {"quoted text keeps commas", "c, \"(a, b)\" , 5\r\n", {{'t', "c"}, {'t', "(a, b)"}, {'l', "5"}}, true},
        {"bare LF line ends", "a, 1\nb, 2\n", {{'t', "a"}, {'l', "1"}, {'t', "b"}, {'l', "2"}}, true},
        {"negative numbers", "p, -30\r\n", {{'t', "p"}, {'l', "-30"}}, true},
        {"long overflow", "p, 2147483648\r\n", {{'t', "p"}, {'l', std::nullopt}}, true},
        {"long limit", "p, -2147483648\r\n", {{'t', "p"}, {'l', "-2147483648"}}, true},
        {"int overflow", "p, 32768\r\n", {{'t', "p"}, {'i', std::nullopt}}, true},
        {"int limit", "p, -32768\r\n", {{'t', "p"}, {'i', "-32768"}}, true},
        {"byte overflow", "p, 256\r\n", {{'t', "p"}, {'b', std::nullopt}}, true},
        {"negative byte", "p, -1\r\n", {{'t', "p"}, {'b', std::nullopt}}, true},
        {"non-numeric text in a number", "p, 12abc\r\n", {{'t', "p"}, {'l', std::nullopt}}, true},
        {"a lone sign is not a number", "p, -\r\n", {{'t', "p"}, {'l', std::nullopt}}, true},
        {"reading past the end fails", "p\r\n", {{'t', "p"}, {'l', std::nullopt}}, true},
        {"dash field is still a field", "----, x\r\n", {{'t', "----"}, {'t', "x"}}, true},
        {"blank lines hold no field", "a\r\n\r\n   \r\nb\r\n", {{'t', "a"}, {'t', "b"}}, true},
        {"trailing comma gives an empty field", "a,\r\nb\r\n", {{'t', "a"}, {'t', ""}, {'t', "b"}}, true},
        {"last line without line end", "[fine]", {{'t', "[fine]"}}, true},
        {"more fields left", "a, 1\r\n[fine]\r\n", {{'t', "a"}, {'l', "1"}}, false},
        {"unterminated quote runs to the end", "a, \"xyz, 1\r\n", {{'t', "a"}, {'t', "xyz, 1\r\n"}}, true},
        {"text trailing blanks dropped", "a   , b  \r\n", {{'t', "a"}, {'t', "b"}}, true},
        {"Windows-1252 bytes pass through", "s, CANICATT\xEC\r\n", {{'t', "s"}, {'t', "CANICATT\xEC"}}, true},
    };
    for (const auto& c : cases) {
        FieldReader r(c.input);
        for (std::size_t k = 0; k < c.reads.size(); ++k)
            EXPECT_EQ(do_read(r, c.reads[k].type), c.reads[k].expected) << c.name << ", read " << k;
        EXPECT_EQ(r.at_end(), c.end_after) << c.name;
    }
}

// Input with no field at all, whether empty or only blanks and line ends, is at its end before any
// read, and a text read on it fails.
TEST(FieldReader, EmptyInputHasNoField) {
    FieldReader r("");
    EXPECT_TRUE(r.at_end());
    Text t;
    EXPECT_FALSE(r.read_text(t));
    FieldReader blanks(" \r\n\r\n");
    EXPECT_TRUE(blanks.at_end());
}

TEST(FieldReader, RecordsLineAndColumnOfEachField) {
    FieldReader r("[generale]\r\nlunghezza percorso,    43000\nx");
    Text t;
    std::int32_t v = 0;
    ASSERT_TRUE(r.read_text(t));
    EXPECT_EQ(r.place().line, 1);
    EXPECT_EQ(r.place().column, 1);
    ASSERT_TRUE(r.read_text(t));
    ASSERT_TRUE(r.read_long(v));
    EXPECT_EQ(r.place().line, 2);
    EXPECT_EQ(r.place().column, 24);
    ASSERT_TRUE(r.read_text(t));
    EXPECT_EQ(r.place().line, 3);
    // line_text takes the whole text and a 1-based line number; a lone CR ends a line as CR LF and
    // LF do, and a line past the last gives an empty string.
    EXPECT_EQ(FieldReader::line_text("a\r\nbb, 1\r\nc", 2), "bb, 1");
    EXPECT_EQ(FieldReader::line_text("a\rb\nc", 3), "c");
    EXPECT_EQ(FieldReader::line_text("a", 5), "");
}

// The lines of `text` one by one, the plain way: CR LF, LF or a lone CR ends a line.
std::vector<std::string> split_lines(const std::string& text) {
    // Starting from one empty line makes an empty text one empty line, and gives a text ending in
    // a line end a last, empty line.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The CR of a CR LF pair is skipped so that the LF alone ends the line; any other CR ends
        // a line by itself, so an LF followed by a CR counts as two ends.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\r' || text[i] == '\n') lines.emplace_back();
        else lines.back() += text[i];
    }
    return lines;
}

// The index finds every line as a plain split would, across its marks:
// many short lines, blank lines, lines longer than a mark's span, every kind of line end.
TEST(LineIndex, FindsEachLineAsAScanFromTheStartWould) {
    std::string mixed;
    const char* ends[] = {"\r\n", "\n", "\r", "\r\n\r\n", "\n\r"};
    for (int i = 0; i < 3000; ++i) {
        const std::size_t length = i % 97 == 0 ? 5000 + static_cast<std::size_t>(i) : static_cast<std::size_t>(i % 13);
        mixed += std::string(length, static_cast<char>('a' + i % 26));
        mixed += ends[i % 5];
    }
    const std::string texts[] = {"", "a", "a\r\nbb, 1\r\nc", "a\rb\nc", "\n\n\n", "x\r", mixed, mixed + "coda"};
    for (const std::string& text : texts) {
        const LineIndex index(text);
        const std::vector<std::string> lines = split_lines(text);
        for (std::size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(index.line(text, static_cast<int>(i + 1)), lines[i]) << "line " << i + 1;
        // Before the first and past the last line there is nothing, whatever the index remembers.
        EXPECT_EQ(index.line(text, 0), "");
        EXPECT_EQ(index.line(text, static_cast<int>(lines.size()) + 1), "");
    }
    const LineIndex index(mixed);
    EXPECT_EQ(index.line(mixed, 1), std::string(5000, 'a'));
    EXPECT_EQ(index.line(mixed, 3), "cc");
    // A fraction of the lines is remembered, so that the index stays small beside the text.
    EXPECT_LT(index.marks(), 3000u / 8);
    EXPECT_GT(index.marks(), 1u);
}

// The side letter gives the sign, s or S negative and d positive, and the class digit gives the
// amount; a missing digit or the digit 7 gives no value.
TEST(Keywords, CurveSideAndClass) {
    EXPECT_DOUBLE_EQ(*curve_turn("curvaS3"), -0.0004);
    EXPECT_DOUBLE_EQ(*curve_turn("curvad5"), 0.002);
    EXPECT_DOUBLE_EQ(*curve_turn("curvad45"), 0.001);  // class 4 is tried before 5
    EXPECT_DOUBLE_EQ(*curve_turn("curvas6"), -0.003);
    EXPECT_FALSE(curve_turn("curvad"));
    EXPECT_FALSE(curve_turn("curvad7"));
}

// A line of dashes is a comment, and so is 'curva -x', but a curve keyword is not. The general
// section opens on '[GENERALE]' in capitals too, and closes on a line whose first non-blank is '['
// and that holds ']'. repetition_codes takes a single digit, so '49' gives 4.
TEST(Keywords, CommentsSectionsAndRepetition) {
    EXPECT_TRUE(is_comment("-------"));
    EXPECT_TRUE(is_comment("curva -x"));
    EXPECT_FALSE(is_comment("curvad5"));
    EXPECT_TRUE(opens_general_section("[GENERALE]"));
    EXPECT_TRUE(closes_general_section("[curve]"));
    EXPECT_TRUE(closes_general_section("  [x]"));
    EXPECT_FALSE(closes_general_section("  -[x]"));
    EXPECT_FALSE(closes_general_section("[curve"));
    EXPECT_EQ(repetition_codes("ripetizione segnali 4 codici"), 4);
    EXPECT_EQ(repetition_codes("ripetizione segnali 9 codici"), 9);
    EXPECT_EQ(repetition_codes("ripetizione segnali 49"), 4);
    EXPECT_FALSE(repetition_codes("ripetizione segnali codici"));
}

}  // namespace
}  // namespace sb
