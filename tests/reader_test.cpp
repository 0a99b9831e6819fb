/*
 * Drives memorizza_dati with in-memory route and service descriptions and checks the RunState it
 * fills: error codes with their optional positions and source locations, the segment table's
 * kinds, markers and speed, gradient and adhesion profiles, the scenario slots and the track plan.
 * Most tests go through read, which builds a fresh RunState for each call, so no state carries
 * over between cases. route_with and service_with wrap bare feature lines in the section headers
 * the reader expects. The shipped descriptions serve as a full worked example, and the other tests
 * each isolate one rule.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/description_content.hpp"
#include "compile/reader.hpp"
#include "content/scenario_names.hpp"

namespace sb {
namespace {

using MaybeText = std::optional<std::string>;

// Bundles the filled RunState with whether each description reported itself consumed once the read
// was over; a new RunState is created with each outcome.
struct ReadOutcome {
    std::unique_ptr<RunState> st = std::make_unique<RunState>();
    bool route_consumed = false;
    bool service_consumed = false;
};

// Sets the scenario names before reading, then WritePlan (1 by default; 0 skips the plan, as in
// ShippedRouteWithoutPlan), and reads both texts under the names linea.txt and servizio.txt, which
// ErrorPointsAtTheSourceLine expects back in ErrorSource. A nullopt text is read as an absent
// file, as the "route missing" and "service missing" cases show.
ReadOutcome read(const MaybeText& route, const MaybeText& service, std::int32_t write_plan = 1) {
    ReadOutcome out;
    set_scenario_names(*out.st);
    out.st->WritePlan = write_plan;
    MemoryDescription r("linea.txt", route), s("servizio.txt", service);
    Descriptions d{r, s};
    memorizza_dati(*out.st, d);
    // The consumed flags are sampled after memorizza_dati returns, so they reflect whatever the
    // reader did to each description during the call.
    out.route_consumed = r.consumed();
    out.service_consumed = s.consumed();
    return out;
}

std::string shipped_route() { return document_bytes(route_description_lines()); }
std::string shipped_service() { return document_bytes(service_description_lines()); }

// A 43000 m route with the given feature lines.
std::string route_with(const std::string& features, const std::string& general = "") {
    // General lines go between the length line and [curve], and feature lines between [curve] and
    // [fine]; every line ends in CRLF, so callers must end their own lines the same way.
    return "[generale]\r\nlunghezza percorso,    43000\r\n" + general + "[curve]\r\n" + features + "[fine]\r\n";
}
std::string service_with(const std::string& lines) { return "[generale]\r\n" + lines + "[fine]\r\n"; }

// Speed 80 and adhesion 100 from metre 0: a minimal service for tests where only the route
// matters.
const std::string plain_service = service_with("velocita, 0, 80\r\naderenza, 0, 100\r\n");

TEST(Reader, ReadsTheShippedDescriptions) {
    const auto out = read(shipped_route(), shipped_service());
    const RunState& st = *out.st;
    EXPECT_EQ(st.ErrorCode, 0);
    EXPECT_TRUE(out.route_consumed);
    EXPECT_TRUE(out.service_consumed);
    ASSERT_TRUE(st.Segments.exists);
    // The segment table ends at index 1000 and the plan at metre 50000, even though the route
    // length is 43000.
    EXPECT_EQ(st.Segments.last(), 1000);
    EXPECT_EQ(st.Plan.last_metre(), 50000);
    EXPECT_EQ(st.Plan.state(49998), TrackPlan::State::Double);
    EXPECT_EQ(st.Plan.state(49999), TrackPlan::State::Empty);
    EXPECT_EQ(st.Plan.state(50000), TrackPlan::State::Empty);
    EXPECT_EQ(st.Scenario[84].Num1, 105);
    EXPECT_EQ(st.Scenario[84].Num2, 43000);
    EXPECT_EQ(st.Scenario[84].Num3, 8);
    EXPECT_EQ(st.Scenario[85].Num1, 27500);
    EXPECT_EQ(st.Scenario[85].Num2, 0);
    EXPECT_EQ(st.Scenario[85].Num3, 1);
    EXPECT_EQ(st.Scenario[85].text, "Canicatt\xEC_ZivuzodazI");
    EXPECT_EQ(st.Scenario[86].text, "823");
    EXPECT_EQ(st.Scenario[86].Num3, 0);  // repetition end 0: no codes
    EXPECT_EQ(st.Scenario[86].Word1, 120);
    EXPECT_EQ(st.Scenario[86].Word3, 11);
    EXPECT_EQ(st.Scenario[86].Word4, 14);
    EXPECT_EQ(st.Scenario[86].Word5, 30);
    // First station: zone -300 to 300, marker in 5, approach codes 81..83 in 4..2.
    const auto& first = st.Scenario[1];
    EXPECT_EQ(first.text, "CANICATT\xEC");
    EXPECT_EQ(first.Num1, -300);
    EXPECT_EQ(first.Num2, 300);
    EXPECT_EQ(first.Num3, 0);
    EXPECT_EQ(first.Num4, 11 * 3600 + 15 * 60);
    EXPECT_EQ(st.Segments[5].Kind, StationMark);
    EXPECT_EQ(st.Segments[5].ValueA, 1);
    EXPECT_EQ(st.Segments[4].ApproachMark, 81);
    EXPECT_EQ(st.Segments[3].ApproachMark, 82);
    EXPECT_EQ(st.Segments[2].ApproachMark, 83);
    EXPECT_EQ(st.Segments[1].ApproachMark, 0);
    // Last station, kind 6 at 42100, length 300: zone 41800 to 42250, marker in 844.
    EXPECT_EQ(st.Scenario[8].Num1, 41800);
    EXPECT_EQ(st.Scenario[8].Num2, 42250);
    EXPECT_EQ(st.Segments[844].Kind, StationMark);
    EXPECT_EQ(st.Segments[844].ValueA, 8);
    // Signboards from slot 80 down: 35 of them.
    EXPECT_EQ(st.Scenario[80].text, "(F)");
    EXPECT_EQ(st.Scenario[46].text, "(Scalo         )(AGRIGENTO C.le)");
    EXPECT_EQ(st.Segments[15].Kind, SignboardSegment);  // board at 700
    EXPECT_EQ(st.Segments[15].ValueA, 80);
    // Speed 80 in 0..600, 75 from 601 up to the next line; profiles filled to N - 3.
    EXPECT_EQ(st.Segments[600].SpeedStep, 16);
    EXPECT_EQ(st.Segments[601].SpeedStep, 15);
    EXPECT_EQ(st.Segments[997].SpeedStep, 6);
    EXPECT_EQ(st.Segments[998].SpeedStep, 0);
    EXPECT_EQ(st.Segments[997].GradientCode, 100);
    EXPECT_EQ(st.Segments[998].GradientCode, 0);
    EXPECT_EQ(st.Segments[0].GradientCode, 99);
    EXPECT_EQ(st.Segments[6].GradientCode, 100);
    EXPECT_EQ(st.Segments[0].AdhesionCode, 100);
    EXPECT_EQ(st.Segments[8].AdhesionCode, 70);
    EXPECT_EQ(st.Segments[997].AdhesionCode, 100);
    EXPECT_EQ(st.Segments[998].AdhesionCode, 0);
}

// With WritePlan 0, the same descriptions read without error but leave Plan.exists false.
TEST(Reader, ShippedRouteWithoutPlan) {
    const auto out = read(shipped_route(), shipped_service(), 0);
    EXPECT_EQ(out.st->ErrorCode, 0);
    EXPECT_FALSE(out.st->Plan.exists);
}

// One row of the error table. An empty position means ErrorHasPosition must be false; the two
// flags give the consumed state each description should report afterwards.
struct ErrorCase {
    const char* name;
    MaybeText route;
    MaybeText service;
    std::int32_t code;
    std::optional<std::int32_t> position;  // nullopt: not set
    bool route_consumed;
    bool service_consumed;
};

// In this table, every case with code 25 expects no position and both descriptions consumed. Route
// cases with codes 102, 1, 3, 4, 5, 6, 21 and 103 leave the service unconsumed. In the repetition
// cases, 1025 and 5010 are refused with codes 3 and 4, while 1000 and 5000 pass in
// RepetitionStretch.
TEST(Reader, ErrorCodesPositionsAndDeletedDescriptions) {
    const std::string svc = plain_service;
    const std::vector<ErrorCase> cases = {
        {"route missing", std::nullopt, svc, 101, {}, false, false},
        {"no [generale]", "lunghezza percorso, 43000\r\n[fine]\r\n", svc, 102, {}, true, false},
        {"[generale] is the last field", "[generale]\r\n", svc, 102, {}, true, false},
        {"empty route", "", svc, 25, {}, true, true},
        {"empty service", route_with(""), "", 25, {}, true, true},
        {"service missing", route_with(""), std::nullopt, 25, {}, true, true},
        {"length over 1000000", "[generale]\r\nlunghezza percorso, 1000001\r\n[fine]\r\n", svc, 1, {}, true, false},
        {"negative length", "[generale]\r\nlunghezza percorso, -5\r\n[fine]\r\n", svc, 1, {}, true, false},
        {"no length line", "[generale]\r\nsfondo uno, 5\r\n[curve]\r\n[fine]\r\n", svc, 25, {}, true, true},
        {"repetition start", route_with("", "ripetizione segnali 9 codici, 1025, 5000\r\n"), svc, 3, {}, true, false},
        {"repetition end", route_with("", "ripetizione segnali 9 codici, 1000, 5010\r\n"), svc, 4, {}, true, false},
        {"repetition codes", route_with("", "ripetizione segnali codici, 1000, 5000\r\n"), svc, 5, {}, true, false},
        {"curve without class", route_with("curvad, 400, 200\r\n"), svc, 103, {}, true, false},
        {"curve beyond the plan", route_with("curvad4, 49000, 2000\r\n"), svc, 25, {}, true, true},
        {"signboard on a board", route_with("cartello_indicatore, 925, (A)\r\ncartello_indicatore, 975, (B)\r\n"), svc,
         6, 975, true, false},
        {"route position beyond the table", route_with("pendenza, 49901, 5\r\n"), svc, 15, 49901, true, true},
        {"route value missing at the end", "[generale]\r\nlunghezza percorso, 43000\r\n[curve]\r\npendenza, 100",
         svc, 25, {}, true, true},
        {"overflowing number", route_with("pendenza, 3000000000, 5\r\n"), svc, 25, {}, true, true},
        {"station position", route_with(""), service_with("stazione, 9175, 22, 400, 0,0,1, 0,0,0, 4,1,1, 0, 0,0,0, X\r\n"),
         8, 9175, true, true},
        {"station length", route_with(""), service_with("stazione, 9150, 22, 450, 0,0,1, 0,0,0, 4,1,1, 0, 0,0,0, X\r\n"),
         9, 9150, true, true},
        {"station zone within 100 m", route_with(""),
         service_with("stazione, 0, 22, 200, 0,0,0, 0,0,0, 4,1,1, 0, 0,0,0, X\r\n"), 24, {}, true, true},
        {"stations too close", route_with(""),
         service_with("stazione, 1000, 22, 400, 0,0,1, 0,0,0, 4,1,1, 0, 0,0,0, A\r\n"
                      "stazione, 1700, 22, 400, 0,0,1, 0,0,0, 4,1,1, 0, 0,0,0, B\r\n"),
         22, 1700, true, true},
        {"station beyond the table", route_with(""),
         service_with("stazione, 49250, 22, 400, 0,0,1, 0,0,0, 4,1,1, 0, 0,0,0, A\r\n"), 15, 49250, true, true},
        {"station byte field overflow", route_with(""),
         service_with("stazione, 1000, 300, 400, 0,0,1, 0,0,0, 4,1,1, 0, 0,0,0, A\r\n"), 25, {}, true, true},
        {"reduction mark on a board", route_with("cartello_indicatore, 950, (A)\r\n"),
         service_with("abbattimento, 1000, 5\r\n"), 7, 1000, true, true},
        {"speed too high for a byte", route_with(""), service_with("velocita, 0, 1300\r\nvelocita, 500, 80\r\n"), 25, {},
         true, true},
        {"km reference not a multiple of 50", route_with("", "progressiva uno, 29425, 95300, 0\r\n"), plain_service, 2,
         {}, true, true},
        {"service without [generale]", route_with(""), "velocita, 0, 80\r\n[fine]\r\n", 0, {}, true, true},
        {"speed board on a signboard", route_with("cartello_indicatore, 950, (A)\r\nindicatori_vmax, 960, 75, 80, 80, 0, , , , 0\r\n"),
         svc, 21, 960, true, false},
        {"speed board value beyond 16 bits", route_with("indicatori_vmax, 960, 2000, 80, 80, 0, , , , 0\r\n"), svc, 25,
         {}, true, true},
        {"signal on a station marker", route_with(""),
         service_with("stazione, 1000, 22, 400, 0,0,0, 0,0,0, 4,1,1, 0, 0,0,0, A\r\nsegnale, 1100, 1,4,1,0,0,0,0,0,0,0\r\n"),
         16, 1100, true, true},
        {"slowdown start occupied", route_with("cartello_indicatore, 19900, (A)\r\n"),
         service_with("rallentamento, 19900, 30, 150, 1, 1, 0\r\n"), 18, 19900, true, true},
        {"route 15 then a signal", route_with("pendenza, 49950, 5\r\n"),
         service_with("segnale, 18800, 2,3,1,0,0,0,0,0,0,0\r\nvelocita, 0, 80\r\n"), 15, 18800, true, true},
        {"signboard text beyond 65535 bytes", route_with("cartello_indicatore, 950, " + std::string(70000, 'x') + "\r\n"),
         svc, 25, {}, true, true},
        {"plan cursor beyond 1000000",
         "[generale]\r\nlunghezza percorso, 995000\r\n[curve]\r\ncurvad4, 999900, 200\r\n[fine]\r\n", svc, 103, {},
         true, false},
    };
    // Each row gets its own fresh read, and its name is streamed into every expectation so a
    // failure identifies the row.
    for (const auto& c : cases) {
        const auto out = read(c.route, c.service);
        EXPECT_EQ(out.st->ErrorCode, c.code) << c.name;
        // Comparing with has_value means a row without a position also checks that none was
        // recorded.
        EXPECT_EQ(out.st->ErrorHasPosition, c.position.has_value()) << c.name;
        if (c.position) {
            EXPECT_EQ(out.st->ErrorPosition, *c.position) << c.name;
        }
        EXPECT_EQ(out.route_consumed, c.route_consumed) << c.name;
        EXPECT_EQ(out.service_consumed, c.service_consumed) << c.name;
    }
}

TEST(Reader, ErrorPointsAtTheSourceLine) {
    const auto out = read(route_with("pendenza, 0, 1\r\n  curvad, 400, 200\r\n"), plain_service);
    EXPECT_EQ(out.st->ErrorCode, 103);
    EXPECT_EQ(out.st->ErrorSource.file, "linea.txt");
    EXPECT_EQ(out.st->ErrorSource.line, 5);
    EXPECT_EQ(out.st->ErrorSource.column, 3);
}

TEST(Reader, RepetitionStretch) {
    // Num1 and Num2 take the stretch's start and end, and Num3 takes the code count, 9. An end of
    // 0 drops the count to 0.
    auto out = read(route_with("", "ripetizione segnali 9 codici, 1000, 5000\r\n"), plain_service);
    EXPECT_EQ(out.st->Scenario[86].Num1, 1000);
    EXPECT_EQ(out.st->Scenario[86].Num2, 5000);
    EXPECT_EQ(out.st->Scenario[86].Num3, 9);
    out = read(route_with("", "ripetizione segnali 9 codici, 1000, 0\r\n"), plain_service);
    EXPECT_EQ(out.st->Scenario[86].Num3, 0);
}

TEST(Reader, GradientProfile) {
    // The code is 100 plus the gradient: -1 gives 99, 0 gives 100 and 7 gives 107. Each line
    // applies from segment position/50 (300 gives 6, 1000 gives 20) up to the next line, and the
    // last runs to segment 997 while 998 stays 0.
    const auto out = read(route_with("pendenza, 0, -1\r\npendenza, 300, 0\r\npendenza, 1000, 7\r\n"), plain_service);
    const auto& seg = out.st->Segments;
    for (int s = 0; s <= 5; ++s) EXPECT_EQ(seg[s].GradientCode, 99) << s;
    for (int s = 6; s <= 19; ++s) EXPECT_EQ(seg[s].GradientCode, 100) << s;
    EXPECT_EQ(seg[20].GradientCode, 107);
    EXPECT_EQ(seg[997].GradientCode, 107);
    EXPECT_EQ(seg[998].GradientCode, 0);
}

TEST(Reader, SpeedAndAdhesionProfiles) {
    // Both "velocita" and "Velocita" are taken. 30050 / 50 = 601 starts the second speed, whose
    // step is 72 / 5 truncated to 14. Adhesion 300 is stored as 300 mod 256 = 44.
    const auto out = read(route_with(""), service_with("velocita, 0, 80\r\nVelocita, 30050, 72\r\naderenza, 0, 300\r\n"));
    const auto& seg = out.st->Segments;
    EXPECT_EQ(seg[0].SpeedStep, 16);
    EXPECT_EQ(seg[600].SpeedStep, 16);
    EXPECT_EQ(seg[601].SpeedStep, 14);
    EXPECT_EQ(seg[997].SpeedStep, 14);
    EXPECT_EQ(seg[0].AdhesionCode, 300 % 256);  // low 8 bits
}

TEST(Reader, ClockWithCommasOrBlanksIsTheSame) {
    // Blanks separate values as commas do, and a trailing blank before the line end changes
    // nothing.
    for (const char* clock : {"orologio, 11, 14, 30\r\n", "orologio,    11              14            30 \r\n"}) {
        const auto out = read(route_with(""), service_with(clock));
        EXPECT_EQ(out.st->Scenario[86].Word3, 11);
        EXPECT_EQ(out.st->Scenario[86].Word4, 14);
        EXPECT_EQ(out.st->Scenario[86].Word5, 30);
    }
}

TEST(Reader, CommentsAndUnknownLines) {
    // Two dash fields are skipped; a third is taken as a keyword field and ignored.
    const auto out = read(route_with("curvad5, 400, 200\r\n-----\r\n-----\r\ncurvad5, 800, 100\r\n"
                                     "---\r\n---\r\n---\r\npendenza, 100, 4\r\n"
                                     "Progressiva chilometrica uno, 5, 5, 5\r\n"),
                          plain_service);
    EXPECT_EQ(out.st->ErrorCode, 0);
    // The gradient line at 100 m lands in segment 2 with code 100 + 4.
    EXPECT_EQ(out.st->Segments[2].GradientCode, 104);
    // The plan turned in both curves.
    EXPECT_GT(out.st->Plan.x[900], out.st->Plan.x[700]);
}

// The ten dash lines are skipped. "sfondo uno, 7" sets Scenario[85].Num1, but the capitalised
// reference line does not match its keyword, so slots 81 to 83 keep Num2 at 0.
TEST(Reader, GeneralSectionSkipsTenCommentsAndMatchesCaseExactly) {
    std::string general;
    for (int i = 0; i < 10; ++i) general += "-- nota --\r\n";
    general += "sfondo uno, 7\r\nProgressiva chilometrica uno, 0, 154200, 1\r\n";
    const auto out = read(route_with("", general), plain_service);
    EXPECT_EQ(out.st->ErrorCode, 0);
    EXPECT_EQ(out.st->Scenario[85].Num1, 7);
    for (int slot : {81, 82, 83}) EXPECT_EQ(out.st->Scenario[slot].Num2, 0) << slot;
}

// The words of a keyword anywhere in its field, in any order; letter case
// counts only where the table says so (the reference lines, above).
TEST(Reader, LengthKeywordInAnyOrderAndCase) {
    // Words may come in any order or case, and may even be joined. A line missing a word is not
    // taken, which leaves no segment table and Num2 at 0.
    const struct {
        const char* line;
        bool read;
    } cases[] = {
        {"lunghezza percorso, 43000", true},
        {"Percorso della LUNGHEZZA, 43000", true},
        {"lunghezza, 43000", false},
        {"percorsolunghezza, 43000", true},
    };
    for (const auto& c : cases) {
        const auto out = read("[generale]\r\n" + std::string(c.line) + "\r\n[curve]\r\n[fine]\r\n", plain_service);
        EXPECT_EQ(out.st->Segments.exists, c.read) << c.line;
        EXPECT_EQ(out.st->Scenario[84].Num2, c.read ? 43000 : 0) << c.line;
    }
}

TEST(Reader, SignboardsRoundToTheirSegment) {
    // Boards take slots from 80 downward in file order, so (B) lands in 79. The board at 925 m is
    // recorded in segment 20 and the one at 1075 m in segment 22.
    const auto out = read(route_with("cartello_indicatore, 925, (A)\r\ncartello_indicatore, 1075, (B)\r\n"), plain_service);
    EXPECT_EQ(out.st->Segments[20].Kind, SignboardSegment);
    EXPECT_EQ(out.st->Segments[20].ValueA, 80);
    EXPECT_EQ(out.st->Segments[22].ValueA, 79);
    EXPECT_EQ(out.st->Scenario[79].text, "(B)");
}

TEST(Reader, LastLineOfTheFile) {
    // A gradient keyword with nothing after it is never interpreted; a complete
    // gradient line that ends the file still applies.
    auto out = read("[generale]\r\nlunghezza percorso, 43000\r\n[curve]\r\npendenza, 0, 5\r\npendenza", plain_service);
    EXPECT_EQ(out.st->ErrorCode, 0);
    out = read("[generale]\r\nlunghezza percorso, 43000\r\n[curve]\r\npendenza, 100, 5", plain_service);
    EXPECT_EQ(out.st->ErrorCode, 0);
    EXPECT_EQ(out.st->Segments[1].GradientCode, 100);
    EXPECT_EQ(out.st->Segments[2].GradientCode, 105);
}

TEST(Reader, TooManySignboardsAreRefused) {
    // Boards at 1000, 1100, … fill slots 80 down to 3, holding 78 boards (80 − 77 = 3). The 79th
    // raises code 10, and slot 2 stays empty.
    std::string boards;
    for (int i = 0; i < 79; ++i) boards += "cartello_indicatore, " + std::to_string(1000 + i * 100) + ", (X)\r\n";
    const auto out = read(route_with(boards), plain_service);
    EXPECT_EQ(out.st->ErrorCode, 10);
    EXPECT_EQ(out.st->Scenario[3].text, "(X)");  // the 78th board
    EXPECT_EQ(out.st->Scenario[2].text, "");
}

TEST(Reader, StationsAndSignboardsShareSeventyEightSlots) {
    std::string boards, stations;
    // 70 boards take slots 80 down to 11 and eight stations take 1 to 8, making 78. The ninth
    // station raises code 10 without a position, yet the service still reports itself consumed.
    for (int i = 0; i < 70; ++i) boards += "cartello_indicatore, " + std::to_string(100 + i * 100) + ", (X)\r\n";
    for (int i = 0; i < 9; ++i)
        stations += "stazione, " + std::to_string(10000 + i * 1000) + ", 22, 400, 0,0,0, 0,0,0, 4,1,1, 0, 0,0,0, S\r\n";
    const auto out = read(route_with(boards), service_with(stations));
    EXPECT_EQ(out.st->ErrorCode, 10);
    EXPECT_FALSE(out.st->ErrorHasPosition);
    EXPECT_EQ(out.st->Scenario[8].text, "S");  // the 78th slot in use
    EXPECT_TRUE(out.service_consumed);
}

TEST(Reader, EightyFirstMountainZoneIsRefused) {
    std::string zones;
    // Zone i runs from 1000 + 400i to 1200 + 400i. The 81st (i = 80) starts at 33000 and is
    // refused with code 23 at that position, while ZoneCount stops at 80.
    for (int i = 0; i < 81; ++i)
        zones += "montagna, " + std::to_string(1000 + i * 400) + ", " + std::to_string(1200 + i * 400) + ", 2\r\n";
    const auto out = read(route_with(zones), plain_service);
    EXPECT_EQ(out.st->ErrorCode, 23);
    EXPECT_EQ(out.st->ErrorPosition, 1000 + 80 * 400);
    EXPECT_EQ(out.st->ZoneCount, 80);
}

TEST(Reader, ErrorPositionIsRunState) {
    // A code that sets no position leaves the one set before.
    auto st = std::make_unique<RunState>();
    // The second call clears the flag but keeps 777, so a reader must check ErrorHasPosition
    // before trusting ErrorPosition.
    set_error(*st, 15, 777);
    set_error(*st, 2);
    EXPECT_EQ(st->ErrorPosition, 777);
    EXPECT_FALSE(st->ErrorHasPosition);
}

}  // namespace
}  // namespace sb
