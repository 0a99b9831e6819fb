#pragma once
// Keyword tables of the two description formats. A line is of a kind when its
// keyword field contains all the kind's words, anywhere and in any order.

#include <array>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "model/tables.hpp"

namespace sb {

enum class Case { Any, Exact };

struct Keyword {
    std::array<std::string_view, 2> words;  // an empty second word matches anything
    Case letter_case;
};

bool contains_word(std::string_view field, std::string_view word, Case letter_case);

// "-" anywhere makes a keyword field a comment.
bool is_comment(std::string_view field);
bool opens_general_section(std::string_view field);  // "[generale]", any case
// "[" and "]" in a field that, without its leading blanks, does not begin with "-".
bool closes_general_section(std::string_view field);

// Route, general section, in the order the reader tests them.
enum class GeneralLine { Length, ReferenceTre, ReferenceDue, ReferenceUno, SceneryUno, SceneryDue, SceneryTre, Repetition };
struct GeneralKeyword {
    GeneralLine line;
    Keyword keyword;
};
inline constexpr std::array<GeneralKeyword, 8> general_keywords = {{
    {GeneralLine::Length, {{"lunghezza", "percorso"}, Case::Any}},
    {GeneralLine::ReferenceTre, {{"progressiva", "tre"}, Case::Exact}},
    {GeneralLine::ReferenceDue, {{"progressiva", "due"}, Case::Exact}},
    {GeneralLine::ReferenceUno, {{"progressiva", "uno"}, Case::Exact}},
    {GeneralLine::SceneryUno, {{"sfondo", "uno"}, Case::Exact}},
    {GeneralLine::SceneryDue, {{"sfondo", "due"}, Case::Exact}},
    {GeneralLine::SceneryTre, {{"sfondo", "tre"}, Case::Exact}},
    {GeneralLine::Repetition, {{"ripetizione", "segnali"}, Case::Exact}},
}};

// Route features, after the general section.
inline constexpr Keyword gradient_keyword{{"pendenza", ""}, Case::Any};
inline constexpr Keyword curve_keyword{{"curva", ""}, Case::Any};
inline constexpr Keyword mountain_keyword{{"montagna", ""}, Case::Any};
inline constexpr Keyword speed_board_keyword{{"indicatori_v", ""}, Case::Any};
inline constexpr Keyword signboard_keyword{{"cartello", "indicat"}, Case::Any};

// Turn per metre of each curve class, tried in this order.
struct CurveClass {
    char digit;
    double turn;
};
inline constexpr std::array<CurveClass, 6> curve_classes = {{
    {'1', 0.0001}, {'2', 0.0002}, {'3', 0.0004}, {'4', 0.001}, {'5', 0.002}, {'6', 0.003},
}};
// Signed turn of a curve keyword field: negative (left) when it holds "s" in
// any case; nullopt without a class digit.
std::optional<double> curve_turn(std::string_view field);

// Number of codes of the cab-signal repetition: 4, 9, or nullopt.
std::optional<std::int32_t> repetition_codes(std::string_view field);

// Service lines, in the order the reader tests them; every one in any case.
enum class ServiceLine { BrakedMass, Coaches, Speed, Adhesion, Clock, Sand, Signal, Slowdown, ReductionMark, Station };
struct ServiceKeyword {
    ServiceLine line;
    Keyword keyword;
};
inline constexpr std::array<ServiceKeyword, 10> service_keywords = {{
    {ServiceLine::BrakedMass, {{"frenata", "massa"}, Case::Any}},
    {ServiceLine::Coaches, {{"vetture", ""}, Case::Any}},
    {ServiceLine::Speed, {{"velocit", ""}, Case::Any}},
    {ServiceLine::Adhesion, {{"aderenza", ""}, Case::Any}},
    {ServiceLine::Clock, {{"orologio", ""}, Case::Any}},
    {ServiceLine::Sand, {{"sabbia", ""}, Case::Any}},
    {ServiceLine::Signal, {{"segnale", ""}, Case::Any}},
    {ServiceLine::Slowdown, {{"rallentamento", ""}, Case::Any}},
    {ServiceLine::ReductionMark, {{"abbattimento", ""}, Case::Any}},
    {ServiceLine::Station, {{"stazione", ""}, Case::Any}},
}};

}  // namespace sb
