#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "content/description_content.hpp"
#include "model/file_names.hpp"

namespace sb {
namespace {

// Train 823 from Canicattì to Agrigento Centrale. From "[aderenze]" on, each
// field is right-aligned after its comma so that the commas of one section line
// up; the widths are those of the shipped file, which must not change by a byte.

struct ProfilePoint {
    int position;
    int value;
};

// Every entry after the first; the one at position 0 never followed the columns.
constexpr std::array<ProfilePoint, 33> adhesion = {{
    {400, 70},    {600, 90},    {800, 70},    {2250, 80},   {2700, 100},  {2900, 80},   {3850, 90},
    {4450, 100},  {5900, 95},   {7250, 70},   {8300, 85},   {8600, 90},   {8800, 100},  {17500, 85},
    {17900, 100}, {19900, 60},  {20100, 70},  {21650, 100}, {28550, 70},  {29150, 100}, {30050, 85},
    {30500, 100}, {35300, 90},  {35550, 80},  {35700, 70},  {36300, 80},  {36900, 70},  {38650, 100},
    {39650, 85},  {40200, 80},  {40500, 70},  {41150, 85},  {41250, 100},
}};

constexpr std::array<ProfilePoint, 4> line_speed = {{
    {0, 80},
    {30050, 75},
    {38050, 60},
    {41150, 30},
}};

constexpr std::array<int, 2> profile_widths = {8, 6};

// The 16 numeric fields of a station line, in file order, then the name.
struct Station {
    std::array<int, 16> fields;
    std::string_view name;  // UTF-8
};

constexpr std::array<int, 16> station_widths = {8, 3, 5, 3, 2, 2, 3, 1, 1, 3, 1, 1, 5, 4, 2, 2};

constexpr std::array<Station, 8> stations = {{
    {{0, 12, 600, 0, 0, 0, 1, 1, 0, 4, 1, 1, 1, 11, 15, 0}, "CANICATTì"},
    {{9150, 22, 400, 0, 0, 1, 0, 0, 0, 4, 1, 1, 0, 0, 0, 0}, "CASTROFILIPPO"},
    {{17350, 21, 300, 0, 0, 1, 0, 0, 0, 4, 1, 1, 60, 11, 33, 0}, "RACALMUTO"},
    {{19750, 22, 300, 0, 0, 1, 0, 0, 0, 4, 1, 1, 60, 11, 39, 0}, "GROTTE"},
    {{24500, 21, 400, 0, 0, 1, 0, 0, 0, 4, 1, 1, 1, 11, 39, 0}, "COMITINI ZOLFARE"},
    {{29450, 12, 400, 0, 0, 0, 1, 1, 0, 4, 1, 1, 60, 11, 50, 0}, "ARAGONA CALDARE"},
    {{39100, 11, 500, 0, 0, 0, 1, 1, 0, 3, 4, 1, 0, 0, 0, 0}, "AGRIGENTO BASSA"},
    {{42100, 6, 300, 1, 0, 0, 1, 1, 0, 2, 1, 1, 0, 12, 5, 0}, "AGRIGENTO C.le"},
}};

// Position, sx, s1, s2; the remaining seven fields of every signal are 0.
constexpr std::array<std::array<int, 4>, 12> signals = {{
    {7350, 1, 4, 1},
    {8350, 2, 4, 1},
    {15250, 1, 4, 1},
    {16450, 2, 3, 1},
    {18800, 2, 3, 1},
    {22800, 1, 4, 1},
    {23800, 2, 4, 1},
    {27850, 1, 5, 1},
    {28900, 2, 3, 1},
    {36950, 1, 5, 6},
    {37900, 2, 2, 4},
    {40250, 2, 2, 3},
}};

constexpr std::array<int, 11> signal_widths = {8, 4, 2, 2, 3, 2, 5, 3, 1, 1, 2};

// The keyword, then each value after a comma, right-aligned in its width.
template <std::size_t N>
std::string columns(std::string_view keyword, const std::array<int, N>& values, const std::array<int, N>& widths) {
    std::string line(keyword);
    for (std::size_t i = 0; i < N; ++i) {
        const std::string digits = std::to_string(values[i]);
        line += ',';
        if (digits.size() < static_cast<std::size_t>(widths[i]))
            line.append(static_cast<std::size_t>(widths[i]) - digits.size(), ' ');
        line += digits;
    }
    return line;
}

}  // namespace

LineList service_description_lines() {
    LineList lines;
    lines.add("[generale]");
    lines.add("numero vetture,    8");
    lines.add("percentuale massa frenata,    105");
    lines.add("sabbia,    120");
    // Blanks, not commas, between the numbers, and a blank at the end: the reader copes.
    lines.add("orologio,    11              14            30 ");

    lines.add("[aderenze]");
    lines.add("aderenza,   0,    100");
    for (const auto& p : adhesion) lines.add(columns("aderenza", std::array{p.position, p.value}, profile_widths));

    lines.add("[vel_limite]");
    for (const auto& p : line_speed) lines.add(columns("velocita", std::array{p.position, p.value}, profile_widths));

    lines.add("[stazioni]");
    for (const auto& s : stations)
        lines.add_utf8(columns("stazione", s.fields, station_widths) + ", " + std::string(s.name));

    lines.add("[rallentamenti]");
    lines.add("rallentamento,   19900,    30,  150, 1,  1,  0");

    lines.add("[segnali]");
    for (const auto& s : signals) {
        const std::array<int, 11> fields = {s[0], s[1], s[2], s[3], 0, 0, 0, 0, 0, 0, 0};
        lines.add(columns("segnale", fields, signal_widths));
    }

    lines.add("[codici]");
    lines.add("[fine]");
    lines.end();
    return lines;
}

void dati_treno(RunState& st, Durability durability) {
    WriteDocument(st, output_path(st, OutputFile::ServiceDescription), service_description_lines(), durability);
}

}  // namespace sb
