/*
 * Checks the 25-byte check text and the two check codes made from a service number and a scenario
 * name, then stamp_tables, which puts fixed stamps and those codes into the scene slot and segment
 * 1. stamp_tables ends the run by throwing RunEnd when any field it would write already holds a
 * value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "compile/check_codes.hpp"
#include "compile/placement.hpp"
#include "platform/encoding.hpp"

namespace sb {
namespace {

// n is the index of the last segment record, so n + 1 records are made and the table exists only
// for n >= 0; n = 0 gives a table with record 0 alone.
RunState named(const Text& train, const Text& scenario, int n = 10) {
    RunState st;
    st.Scenario[ServiceSlot].text = train;
    st.Scenario[SceneSlot].text = scenario;
    st.Segments.records.assign(static_cast<std::size_t>(n) + 1, SegmentRecord{});
    st.Segments.exists = n >= 0;
    return st;
}

TEST(CheckCodes, WorkedValues) {
    struct Case {
        Text train, scenario, text;
        std::int16_t og;
        std::int32_t st;
    };
    // The text joins the service number and the lowercased name, pads with the aabbcc… run and
    // cuts at 25 bytes: "1234567890" plus 17 letters is 27 bytes, so two drop, while the 23-byte
    // "823canicattì_zivuzodazi" takes "aa"; 25 bytes of 0xFF give 25 × 255 = 6375.
    const Case cases[] = {
        {"823", w1252("Canicattì_ZivuzodazI"), w1252("823canicattì_zivuzodaziaa"), 2640, 36107},
        {"823", w1252("CANICATTÌ_ZIVUZODAZI"), w1252("823canicattì_zivuzodaziaa"), 2640, 36107},
        {"", "", "aabbccddeeffgghhiillmmnno", 2583, 34355},
        {"823", w1252("Canicattì_AgrigentoC"), w1252("823canicattì_agrigentocaa"), 2580, 35146},
        {"12345", "abcdefghijklmnopqrst", "12345abcdefghijklmnopqrst", 2385, 34455},     // exactly 25
        {"1234567890", "ABCDEFGHIJKLMNOPQ", "1234567890abcdefghijklmno", 2085, 31285},  // 27
        {"", "\x81", "\x81" "aabbccddeeffgghhiillmmnn", 2601, 34181},  // undefined in the code page
        {std::string(25, '\xFF'), "", std::string(25, '\xFF'), 6375, 82875},
    };
    for (const auto& c : cases) {
        const RunState st = named(c.train, c.scenario);
        EXPECT_EQ(CheckText(st), c.text) << to_utf8(c.scenario);
        EXPECT_EQ(codice_gara_og(st), c.og) << to_utf8(c.scenario);
        EXPECT_EQ(codice_gara_st(st), c.st) << to_utf8(c.scenario);
    }
}

// Segment 1 gets the same code as codice_gara_og and the scene the same as codice_gara_st; fields
// set beforehand, and segments 0 and 2, must stay as they were.
TEST(StampTables, WritesStampsAndCodesAndNothingElse) {
    RunState st = named("823", w1252("Canicattì_ZivuzodazI"));
    st.Segments[1].Kind = ZoneMarker;
    st.Segments[1].GradientCode = 100;
    st.Scenario[SceneSlot].Num1 = 7;
    stamp_tables(st);
    EXPECT_EQ(st.Scenario[SceneSlot].Word1, 610);
    EXPECT_EQ(st.Scenario[SceneSlot].Num4, 36107);
    EXPECT_EQ(st.Scenario[SceneSlot].Num1, 7);
    EXPECT_EQ(st.Segments[1].ValueA, 5121);
    EXPECT_EQ(st.Segments[1].ValueB, 2640);
    EXPECT_EQ(st.Segments[1].Kind, ZoneMarker);
    EXPECT_EQ(st.Segments[1].GradientCode, 100);
    EXPECT_EQ(st.Segments[0].ValueA, 0);
    EXPECT_EQ(st.Segments[2].ValueA, 0);
}

// Every case must end with status 3. The after values show the order: a Stamp error leaves Word1
// unwritten, while a CheckCode error comes after both stamps are written and before either code
// is.
TEST(StampTables, ReservedFieldsInUseEndTheRun) {
    struct Case {
        const char* name;
        void (*prepare)(RunState&);
        ErroreNumber number;
        std::int16_t word1_after, value_a_after, value_b_after;
        std::int32_t num4_after;
    };
    const Case cases[] = {
        {"signal at 0 with a first value",
         [](RunState& st) {
             std::int32_t tempo = 0;
             memo_segnale(st, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, tempo);
         },
         ErroreNumber::Stamp, 0, 10, 0, 0},
        {"signal at 24 with only a second value",
         [](RunState& st) {
             std::int32_t tempo = 0;
             memo_segnale(st, 24, 0, 0, 2, 0, 0, 0, 0, 0, 0, tempo);
         },
         ErroreNumber::CheckCode, 610, 5121, 20, 0},
        {"reduction point in segment 1", [](RunState& st) { st.Segments[1].ValueA = 180; }, ErroreNumber::Stamp, 0, 180, 0, 0},
        {"scene stamp field", [](RunState& st) { st.Scenario[SceneSlot].Word1 = -1; }, ErroreNumber::Stamp, -1, 0, 0, 0},
        {"scene code field", [](RunState& st) { st.Scenario[SceneSlot].Num4 = 1; }, ErroreNumber::CheckCode, 610, 5121, 0, 1},
    };
    for (const auto& c : cases) {
        RunState st = named("823", "x");
        c.prepare(st);
        int status = 0;
        std::optional<ErroreNumber> number;
        try {
            stamp_tables(st);
        } catch (const RunEnd& end) {
            status = end.status;
            number = end.errore;
        }
        EXPECT_EQ(status, 3) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
        EXPECT_EQ(st.Scenario[SceneSlot].Word1, c.word1_after) << c.name;
        EXPECT_EQ(st.Segments[1].ValueA, c.value_a_after) << c.name;
        EXPECT_EQ(st.Segments[1].ValueB, c.value_b_after) << c.name;
        EXPECT_EQ(st.Scenario[SceneSlot].Num4, c.num4_after) << c.name;
    }
}

// Position 25 lies past segment 1, so segment 1 still takes the empty name's code, 2583.
TEST(StampTables, SignalAt25IsInSegment2AndHarmless) {
    RunState st = named("", "");
    std::int32_t tempo = 0;
    memo_segnale(st, 25, 0, 1, 1, 1, 0, 0, 0, 0, 0, tempo);
    EXPECT_NO_THROW(stamp_tables(st));
    EXPECT_EQ(st.Segments[1].ValueB, 2583);
}

// With no record 1, only the scene is stamped and record 0 stays untouched.
TEST(StampTables, TableWithoutRecordOneOnlyStampsTheScene) {
    RunState st = named("", "", 0);
    EXPECT_NO_THROW(stamp_tables(st));
    EXPECT_EQ(st.Scenario[SceneSlot].Word1, 610);
    EXPECT_EQ(st.Scenario[SceneSlot].Num4, 34355);
    EXPECT_EQ(st.Segments[0].ValueA, 0);
}

}  // namespace
}  // namespace sb
