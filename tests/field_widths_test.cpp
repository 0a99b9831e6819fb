// Every numeric field of both descriptions against its destination: the
// largest value that fits and the smallest that does not. A value stored
// narrowed is narrowed as the format states; any other value that does not
// fit, read or worked out, is the read failure 25.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compile/reader.hpp"
#include "content/scenario_names.hpp"

namespace sb {
namespace {

// Each run gets its own state on the heap, and the two flags keep what consumed() reported for
// each description after the run.
struct Outcome {
    std::unique_ptr<RunState> st = std::make_unique<RunState>();
    bool route_consumed = false, service_consumed = false;
};

// Reads one route text and one service text, held in memory under the names linea.txt and
// servizio.txt, into a fresh state whose scenario names are set first and whose WritePlan is 1.
// The descriptions are locals, so their consumed flags are taken before read returns.
Outcome read(const std::string& route, const std::string& service) {
    Outcome out;
    set_scenario_names(*out.st);
    out.st->WritePlan = 1;
    MemoryDescription r("linea.txt", route), s("servizio.txt", service);
    Descriptions d{r, s};
    memorizza_dati(*out.st, d);
    out.route_consumed = r.consumed();
    out.service_consumed = s.consumed();
    return out;
}

// Replaces every '$' with value, and each search resumes past the inserted value, so a value
// holding '$' is not scanned again. For example 'pendenza, $, 5' with 2147483547 becomes
// 'pendenza, 2147483547, 5'.
std::string replaced(std::string text, const std::string& value) {
    for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + value.size()))
        text.replace(at, 1, value);
    return text;
}

// Picks the section of the description that receives a row's line: General and Features go into
// the route, Service into the service.
enum class In { General, Features, Service };

using Check = std::function<void(const RunState&)>;

// One edge test: the line with the value at '$', the largest value that still fits (or, on a
// negative edge, the smallest) and the first value past it.
struct Row {
    const char* field;
    In where;
    std::string line;  // "$" stands for the value
    const char* fits;
    // Nonzero where the fitting value passes the read but a later check of the description sets
    // another code, such as 15 for a position whose offset sum still fits the field.
    std::int32_t fits_code;  // ErrorCode with the value that fits
    const char* too_big;     // always read failure 25
    // Run only when ErrorCode matched fits_code; it checks where the value landed and how it was
    // narrowed.
    Check stored = nullptr;  // what the fitting value left in the tables
};

// Builds one of the two descriptions around the row's line, with CR LF line ends and a closing
// [fine]. The route always has a general section with route length 43000 and a [linea] section.
// The service has only its general section, which holds the row's line or, for route rows, the
// single speed line 'velocita, 0, 80'.
std::string description(In where, const std::string& line, bool route) {
    const std::string general = where == In::General ? line : "";
    const std::string features = where == In::Features ? line : "";
    if (route) return "[generale]\r\nlunghezza percorso, 43000\r\n" + general + "[linea]\r\n" + features + "[fine]\r\n";
    const std::string service = where == In::Service ? line : "velocita, 0, 80\r\n";
    return "[generale]\r\n" + service + "[fine]\r\n";
}

// The thirteen numeric fields after a station's length, all zero, then the closing S. The station
// rows that test one of these fields spell them out after the station prefix instead.
const char* const station_tail = ", 0,0,0, 0,0,0, 0,0,0, 0, 0,0,0, S\r\n";

std::vector<Row> rows() {
    // slot(s, field) checks that Scenario entry s holds 2147483647 in Num1, Num2 or Num3 for field
    // 0, 1 or 2, so the fitting long is stored unnarrowed. The scenery rows show the order: uno
    // goes into Num1, tre into Num2 and due into Num3.
    const auto slot = [](int s, int field) {
        return [s, field](const RunState& st) {
            const auto& e = st.Scenario[static_cast<std::size_t>(s)];
            const std::int32_t values[] = {e.Num1, e.Num2, e.Num3};
            EXPECT_EQ(values[field], 2147483647);
        };
    };
    // Position 1000, kind 22 and length 400, ending in ', ' so that a row appends the remaining
    // fields with its '$' among them.
    const std::string station = "stazione, 1000, 22, 400, ";
    // Where the reader adds to or multiplies a value before storing it, the edge moves so that the
    // result is the limit. Position + 100 fits at 2147483547 and overflows at 2147483548, and
    // 2147483600 + 47 is 2147483647. Station hours give 596523 x 3600 = 2147482800; 14 minutes
    // (840) stay below the limit while 15 (900) pass it, and 847 seconds reach 2147483647 exactly.
    // A zone type of 265 - 10 is the byte 255.
    return {
        // ---- route, general section ----
        {"route length (long, then at most 1000000)", In::General, "lunghezza percorso, $\r\n", "2147483647", 1,
         "2147483648"},
        {"route length, negative edge", In::General, "lunghezza percorso, $\r\n", "-2147483648", 1, "-2147483649"},
        {"km reference position (long)", In::General, "progressiva uno, $, 0, 0\r\n", "2147483647", 2, "2147483648"},
        {"km reference value (long)", In::General, "progressiva due, 0, $, 0\r\n", "2147483647", 2, "2147483648"},
        {"km reference flag (long)", In::General, "progressiva tre, 0, 100, $\r\n", "2147483647", 0, "2147483648"},
        {"km reference value + 100 with flag 1 (long)", In::General, "progressiva uno, 0, $, 1\r\n", "2147483547", 2,
         "2147483548"},
        {"sum of the km reference positions (long)", In::General,
         "progressiva uno, 2147483600, 0, 0\r\nprogressiva due, $, 0, 0\r\n", "47", 2, "48"},
        {"scenery uno (long)", In::General, "sfondo uno, $\r\n", "2147483647", 0, "2147483648", slot(85, 0)},
        {"scenery tre (long)", In::General, "sfondo tre, $\r\n", "2147483647", 0, "2147483648", slot(85, 1)},
        {"scenery due (long)", In::General, "sfondo due, $\r\n", "2147483647", 0, "2147483648", slot(85, 2)},
        {"repetition start (long)", In::General, "ripetizione segnali 4 codici, $, 0\r\n", "2147483647", 3,
         "2147483648"},
        {"repetition end (long)", In::General, "ripetizione segnali 4 codici, 0, $\r\n", "2147483647", 4,
         "2147483648"},
        // ---- route features ----
        {"gradient position + 100 (long)", In::Features, "pendenza, $, 5\r\n", "2147483547", 15, "2147483548"},
        {"gradient position, negative edge", In::Features, "pendenza, $, 5\r\n", "-2147483648", 0, "-2147483649"},
        {"gradient + 100 (long, then its low 8 bits)", In::Features, "pendenza, 0, $\r\n", "2147483547", 0,
         "2147483548", [](const RunState& st) { EXPECT_EQ(st.Segments[0].GradientCode, 255); }},
        {"gradient, negative edge", In::Features, "pendenza, 0, $\r\n", "-2147483648", 0, "-2147483649",
         [](const RunState& st) { EXPECT_EQ(st.Segments[0].GradientCode, (-2147483648LL + 100) & 0xFF); }},
        {"curve start + 100 (long)", In::Features, "curvad4, $, 100\r\n", "2147483547", 15, "2147483548"},
        {"curve start + length (long)", In::Features, "curvad4, -100, $\r\n", "-2147483548", 0, "-2147483549"},
        {"zone start + 100 (long)", In::Features, "montagna, $, 0, 2\r\n", "2147483547", 15, "2147483548"},
        {"zone end (long)", In::Features, "montagna, 1000, $, 2\r\n", "2147483647", 0, "2147483648"},
        {"zone start - previous zone end (long)", In::Features, "montagna, 0, $, 2\r\nmontagna, 0, 100, 2\r\n",
         "-2147483647", 0, "-2147483648"},
        {"zone type (byte after - 10)", In::Features, "montagna, 1000, 1500, $\r\n", "265", 0, "266",
         [](const RunState& st) { EXPECT_EQ(st.Segments[20].ZoneKind, 255); }},
        {"zone type, negative edge (byte)", In::Features, "montagna, 1000, 1500, $\r\n", "0", 0, "-1"},
        {"zone type of a zone without segments (long)", In::Features, "montagna, 1000, 1000, $\r\n", "2147483647", 0,
         "2147483648"},
        {"speed board position + 100 (long)", In::Features, "indicatori_vmax, $, 0,0,0,0,0,0,0,0\r\n", "2147483547",
         15, "2147483548"},
        {"speed board left speed (16-bit value)", In::Features, "indicatori_vmax, 1000, $,0,0,0,35,0,0,0\r\n", "1638",
         0, "1639", [](const RunState& st) { EXPECT_EQ(st.Segments[21].ValueA, 32767); }},
        {"speed board third left speed (16-bit value)", In::Features, "indicatori_vmax, 1000, 0,0,$,0,0,0,0,0\r\n",
         "1638", 0, "1639"},
        {"speed board first right speed (16-bit value)", In::Features, "indicatori_vmax, 1000, 0,0,0,0,$,0,0,0\r\n",
         "163837", 0, "163838", [](const RunState& st) { EXPECT_EQ(st.Segments[21].ValueA, 32767); }},
        {"left stripes (int)", In::Features, "indicatori_vmax, 1000, 0,0,0,$,0,0,0,0\r\n", "3276", 0, "32768",
         [](const RunState& st) { EXPECT_EQ(st.Segments[21].ValueD, 32760); }},
        {"left stripes x 10 (int)", In::Features, "indicatori_vmax, 1000, 0,0,0,$,0,0,0,-10\r\n", "3276", 0, "3277"},
        {"right stripes (int)", In::Features, "indicatori_vmax, 1000, 0,0,0,0,0,0,0,$\r\n", "32767", 0, "32768",
         [](const RunState& st) { EXPECT_EQ(st.Segments[21].ValueD, 32767); }},
        {"stripes beyond the table, then converted", In::Features, "indicatori_vmax, 49950, 0,0,0,$,0,0,0,0\r\n",
         "32768", 15, "2147483648"},
        {"signboard position + 100 (long)", In::Features, "cartello_indicatore, $, (A)\r\n", "2147483547", 15,
         "2147483548"},
        // ---- service ----
        {"braked mass (long)", In::Service, "percentuale massa frenata, $\r\n", "2147483647", 0, "2147483648",
         slot(84, 0)},
        {"coaches (long)", In::Service, "numero vetture, $\r\n", "2147483647", 0, "2147483648", slot(84, 2)},
        {"speed position + 100 (long)", In::Service, "velocita, $, 80\r\n", "2147483547", 15, "2147483548"},
        {"speed / 5 (byte)", In::Service, "velocita, 0, $\r\n", "1277", 0, "1278",
         [](const RunState& st) { EXPECT_EQ(st.Segments[0].SpeedStep, 255); }},
        {"speed / 5, negative edge (byte)", In::Service, "velocita, 0, $\r\n", "-2", 0, "-3"},
        {"adhesion position + 100 (long)", In::Service, "aderenza, $, 80\r\n", "2147483547", 15, "2147483548"},
        {"adhesion (long, then its low 8 bits)", In::Service, "aderenza, 0, $\r\n", "2147483647", 0, "2147483648",
         [](const RunState& st) { EXPECT_EQ(st.Segments[0].AdhesionCode, 255); }},
        {"clock hours (int)", In::Service, "orologio, $, 0, 0\r\n", "32767", 0, "32768",
         [](const RunState& st) { EXPECT_EQ(st.Scenario[86].Word3, 32767); }},
        {"clock minutes, negative edge (int)", In::Service, "orologio, 0, $, 0\r\n", "-32768", 0, "-32769"},
        {"clock seconds (int)", In::Service, "orologio, 0, 0, $\r\n", "32767", 0, "32768"},
        {"sand (int)", In::Service, "sabbia, $\r\n", "32767", 0, "32768",
         [](const RunState& st) { EXPECT_EQ(st.Scenario[86].Word1, 32767); }},
        {"signal position + 100 (long)", In::Service, "segnale, $, 0,0,0,0,0,0,0,0,0,0\r\n", "2147483547", 15,
         "2147483548"},
        {"signal aspect (long, sums modulo 2^16)", In::Service, "segnale, 2000, 0,$,0,0,0,0,7,0,0,0\r\n",
         "2147483647", 0, "2147483648",
         [](const RunState& st) { EXPECT_EQ(st.Segments[41].ValueA, static_cast<std::int16_t>(2147483647LL * 10 + 7)); }},
        {"signal time (long, modulo 256)", In::Service, "segnale, 2000, 2,0,0,0,0,0,0,0,0,$\r\n", "2147483647", 0,
         "2147483648", [](const RunState& st) { EXPECT_EQ(st.Segments[41].SignalTime, 255); }},
        {"signal side (long, approach codes modulo 256)", In::Service, "segnale, 2000, $,0,0,0,0,0,0,0,0,0\r\n",
         "2147483647", 0, "2147483648"},
        {"slowdown position + 100 (long)", In::Service, "rallentamento, $, 30, 150, 1, 1, 0\r\n", "2147483547", 15,
         "2147483548"},
        {"slowdown position - 1200 (long)", In::Service, "rallentamento, $, 30, 150, 1, 1, 0\r\n", "-2147482448", 18,
         "-2147482449"},
        {"slowdown speed (int)", In::Service, "rallentamento, 19900, $, 150, 1, 1, 0\r\n", "32767", 0, "32768",
         [](const RunState& st) { EXPECT_EQ(st.Segments[399].ValueA, 32767); }},
        {"slowdown position + length (long)", In::Service, "rallentamento, 19900, 30, $, 1, 1, 0\r\n", "2147463747", 19,
         "2147463748"},
        {"slowdown f_tt (int)", In::Service, "rallentamento, 19900, 30, 150, $, 1, 0\r\n", "-32768", 0, "-32769"},
        {"slowdown f_ta (long)", In::Service, "rallentamento, 19900, 30, 150, 1, $, 0\r\n", "2147483647", 0,
         "2147483648"},
        {"slowdown d_v (long, low 16 bits)", In::Service, "rallentamento, 19900, 30, 150, 1, 1, $\r\n", "2147483647", 0,
         "2147483648", [](const RunState& st) { EXPECT_EQ(st.Segments[399].ValueB, -1); }},
        {"reduction mark position + 100 (long)", In::Service, "abbattimento, $, 5\r\n", "2147483547", 15,
         "2147483548"},
        {"reduction mark value (long, low 16 bits)", In::Service, "abbattimento, 1000, $\r\n", "2147483647", 0,
         "2147483648", [](const RunState& st) { EXPECT_EQ(st.Segments[20].ValueA, -1); }},
        {"station position + 800 (long)", In::Service, "stazione, $, 22, 400" + std::string(station_tail),
         "2147482847", 15, "2147482848"},
        {"station kind (byte)", In::Service, "stazione, 1000, $, 400" + std::string(station_tail), "255", 0, "256",
         [](const RunState& st) { EXPECT_EQ(st.Scenario[1].Flag, 255); }},
        {"station kind, negative edge (byte)", In::Service, "stazione, 1000, $, 400" + std::string(station_tail), "0",
         0, "-1"},
        {"station length (long)", In::Service, "stazione, 1000, 22, $" + std::string(station_tail), "2147483600", 15,
         "2147483648"},
        {"station flag Tag (byte)", In::Service, station + "$,0,0, 0,0,0, 0,0,0, 0, 0,0,0, S\r\n", "255", 0, "256"},
        {"station flag Byte4 (byte)", In::Service, station + "0,$,0, 0,0,0, 0,0,0, 0, 0,0,0, S\r\n", "255", 0, "256"},
        {"station flag Byte3 (byte)", In::Service, station + "0,0,$, 0,0,0, 0,0,0, 0, 0,0,0, S\r\n", "255", 0, "256"},
        {"station Word1 (int)", In::Service, station + "0,0,0, $,0,0, 0,0,0, 0, 0,0,0, S\r\n", "32767", 0, "32768"},
        {"station Word2 (int)", In::Service, station + "0,0,0, 0,$,0, 0,0,0, 0, 0,0,0, S\r\n", "-32768", 0, "-32769"},
        {"station Byte1 (byte)", In::Service, station + "0,0,0, 0,0,$, 0,0,0, 0, 0,0,0, S\r\n", "255", 0, "256"},
        {"station Word3 (int)", In::Service, station + "0,0,0, 0,0,0, $,0,0, 0, 0,0,0, S\r\n", "32767", 0, "32768"},
        {"station Word4 (int)", In::Service, station + "0,0,0, 0,0,0, 0,$,0, 0, 0,0,0, S\r\n", "32767", 0, "32768"},
        {"station Word5 (int)", In::Service, station + "0,0,0, 0,0,0, 0,0,$, 0, 0,0,0, S\r\n", "32767", 0, "32768"},
        {"station Byte2 (byte)", In::Service, station + "0,0,0, 0,0,0, 0,0,0, $, 0,0,0, S\r\n", "255", 0, "256"},
        {"station hours x 3600 (long)", In::Service, station + "0,0,0, 0,0,0, 0,0,0, 0, $,0,0, S\r\n", "596523", 0,
         "596524", [](const RunState& st) { EXPECT_EQ(st.Scenario[1].Num4, 2147482800); }},
        {"station minutes x 60 (long)", In::Service, station + "0,0,0, 0,0,0, 0,0,0, 0, 0,$,0, S\r\n", "35791394", 0,
         "35791395"},
        {"station hours and minutes (long)", In::Service, station + "0,0,0, 0,0,0, 0,0,0, 0, 596523,$,0, S\r\n", "14",
         0, "15"},
        {"station time (long)", In::Service, station + "0,0,0, 0,0,0, 0,0,0, 0, 596523,0,$, S\r\n", "847", 0, "848",
         [](const RunState& st) { EXPECT_EQ(st.Scenario[1].Num4, 2147483647); }},
        {"station zone start (long)", In::Service, "stazione, -2147483000, 22, $" + std::string(station_tail), "1200",
         24, "1400"},
        {"station zone end, kind 7 (long)", In::Service, "stazione, 100, 7, $" + std::string(station_tail),
         "2147483500", 15, "2147483600"},
        {"station zone start - 350 (long)", In::Service,
         "stazione, 0, 25, 200" + std::string(station_tail) + "stazione, -2147483000, 25, $" + station_tail, "200", 22,
         "600"},
    };
}

// Each row runs twice, once with the value that fits and once with the one that does not. The same
// line is handed to both description builders, and the row's In value decides which of them places
// it.
TEST(FieldWidths, EveryNumericFieldAtBothEdgesOfItsDestination) {
    for (const Row& row : rows()) {
        for (const bool fitting : {true, false}) {
            const std::string line = replaced(row.line, fitting ? row.fits : row.too_big);
            // Each run starts from a fresh state, so one row's outcome cannot carry into the next.
            const Outcome out = read(description(row.where, line, true), description(row.where, line, false));
            // The trace names the row, the edge and the full line, so any failed expectation below
            // shows which value was read.
            SCOPED_TRACE(std::string(row.field) + (fitting ? ", fits: " : ", too big: ") + line);
            if (fitting) {
                // The stored checks show the narrowing: 2147483547 + 100 is 2147483647, whose low
                // 8 bits give GradientCode 255, and 2147483647 kept to its low 16 bits is -1 in
                // ValueB.
                EXPECT_EQ(out.st->ErrorCode, row.fits_code);
                // The check runs only on the expected code, so a wrong code is reported by itself
                // and not again through the values it left.
                if (row.stored && out.st->ErrorCode == row.fits_code) row.stored(*out.st);
                continue;
            }
            // The read failure: no position, every description handed back.
            EXPECT_EQ(out.st->ErrorCode, 25);
            EXPECT_FALSE(out.st->ErrorHasPosition);
            // Both flags are checked, including the one for the description that did not hold the
            // bad value.
            EXPECT_TRUE(out.route_consumed);
            EXPECT_TRUE(out.service_consumed);
        }
    }
}

}  // namespace
}  // namespace sb
