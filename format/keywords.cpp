/*
 * Tests keyword fields against the tables in the header. Each test looks for a word or character
 * anywhere in the field. When a table allows any case, letters are folded with the Windows-1252
 * lower-case mapping.
 */
#include "format/keywords.hpp"

#include <algorithm>

#include "platform/encoding.hpp"

namespace sb {

bool contains_word(std::string_view field, std::string_view word, Case letter_case) {
    // An empty word, like an unused second word, matches any field.
    if (word.empty()) return true;
    if (letter_case == Case::Exact) return field.find(word) != std::string_view::npos;
    const auto same = [](char a, char b) { return lower_cp1252(a) == lower_cp1252(b); };
    return std::search(field.begin(), field.end(), word.begin(), word.end(), same) != field.end();
}

bool is_comment(std::string_view field) { return field.find('-') != std::string_view::npos; }

bool opens_general_section(std::string_view field) { return contains_word(field, "[generale]", Case::Any); }

bool closes_general_section(std::string_view field) {
    if (field.find('[') == std::string_view::npos || field.find(']') == std::string_view::npos) return false;
    const std::size_t first = field.find_first_not_of(" \t");
    return first == std::string_view::npos || field[first] != '-';
}

std::optional<double> curve_turn(std::string_view field) {
    for (const auto& c : curve_classes) {
        // The first class whose digit appears wins, so a field holding "2" and "5" is class 2.
        if (field.find(c.digit) == std::string_view::npos) continue;
        // An "s" anywhere in the field, even inside another word, makes the turn negative.
        return contains_word(field, "s", Case::Any) ? -c.turn : c.turn;
    }
    return std::nullopt;
}

std::optional<std::int32_t> repetition_codes(std::string_view field) {
    // '4' is tested first, so a field holding both digits gives 4.
    if (field.find('4') != std::string_view::npos) return 4;
    if (field.find('9') != std::string_view::npos) return 9;
    return std::nullopt;
}

}  // namespace sb
