/*
 * Holds the two minimal description files as constant text and hands each out as a LineList.
 * set_minimal_names supplies the names they are written under. Lines are added as they stand, in
 * order, and the list is closed after the last one.
 */
#include "content/minimal_descriptions.hpp"

#include <string_view>

namespace sb {
namespace {

// Every section header is there, empty or not, so that the author sees where each kind of line goes.
constexpr std::string_view route[] = {
    "[generale]",
    "lunghezza percorso,    5000",
    "progressiva chilometrica uno,    0,    10000,    0",
    "progressiva chilometrica due,    0,    0,    0",
    "progressiva chilometrica tre,    0,    0,    0",
    "sfondo uno,    27500",
    "sfondo due,    1",
    "sfondo tre,    0",
    "ripetizione segnali 4 codici,    0    ,0",
    "[curve]",
    "curvad4,  2000,  500",
    "[pendenze]",
    "pendenza,  0,   0",
    "[montagne]",
    "[cartelli]",
    "[indicazioni]",
    "[fine]",
};

// The two stations sit at 0 and 4800, inside the route's 5000 length, and the one signal stands
// between them at 4000.
constexpr std::string_view service[] = {
    "[generale]",
    "numero vetture,    4",
    "percentuale massa frenata,    105",
    "sabbia,    120",
    "orologio,    11,  0,  0",
    "[aderenze]",
    "aderenza,   0,    100",
    "[vel_limite]",
    "velocita,   0,    80",
    "[stazioni]",
    "stazione,       0, 12,  600,  0, 0, 0,  1,1,0,  4,1,1,    1,  11, 0, 0, PARTENZA",
    "stazione,    4800,  6,  300,  1, 0, 0,  1,1,0,  2,1,1,    0,  11, 6, 0, ARRIVO",
    "[rallentamenti]",
    "[segnali]",
    "segnale,    4000,   2, 4, 1,  0, 0,    0,  0,0,0, 0",
    "[codici]",
    "[fine]",
};

// N is deduced from the array, so a line added to either table needs no other change.
template <std::size_t N>
LineList lines_of(const std::string_view (&text)[N]) {
    LineList lines;
    for (const auto line : text) lines.add(line);
    // end is called once, after the last line, so every list returned here is already closed.
    lines.end();
    return lines;
}

}  // namespace

LineList minimal_route_lines() { return lines_of(route); }
LineList minimal_service_lines() { return lines_of(service); }

void set_minimal_names(RunState& st) {
    st.ScenarioName = "minimo";
    // Text(1, '1') gives the one-character train number "1".
    st.TrainNumber = Text(1, '1');
}

}  // namespace sb
