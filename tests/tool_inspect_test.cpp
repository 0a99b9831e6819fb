// The binary-file decoders on hand-made bytes, and scenario_tool inspect.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/binary_encode.hpp"
#include "content/description_content.hpp"
#include "format/document_writer.hpp"
#include "platform/encoding.hpp"
#include "tests/tool_process.hpp"
#include "model/binary_decode.hpp"

namespace sb {
namespace {

using testing_tool::Outcome;
using testing_tool::slurp;
using testing_tool::spit;

// Little-endian bytes written straight from the layouts, independent of the decoders.
struct Le {
    // The bytes built so far; every writer below appends to it and returns the builder, so calls
    // chain left to right in file order.
    std::string b;
    // Keeps only the low eight bits, so a value such as 0x1FF is written as the single byte 0xFF.
    Le& u8(unsigned v) {
        b += static_cast<char>(v & 0xFF);
        return *this;
    }
    // Low byte first, then high: 0x1234 becomes 0x34 0x12.
    Le& u16(unsigned v) { return u8(v).u8(v >> 8); }
    // Negative values go through their two's-complement pattern, so -2 is masked to 0xFFFE and
    // written as FE FF; -32768 gives 00 80.
    Le& i16(int v) { return u16(static_cast<unsigned>(v) & 0xFFFF); }
    // The value is cut to 32 bits and written as its low half, then its high half, each
    // little-endian, so -1 becomes four 0xFF bytes.
    Le& i32(long long v) {
        const auto u = static_cast<std::uint32_t>(v);
        return u16(u & 0xFFFF).u16(u >> 16);
    }
    // The double's bit pattern is copied whole into an integer and written low word first, giving
    // the little-endian IEEE layout whatever the host's byte order; NaN keeps its bits too.
    Le& f64(double d) {
        std::uint64_t u = 0;
        std::memcpy(&u, &d, sizeof u);
        return i32(static_cast<long long>(u & 0xFFFFFFFF)).i32(static_cast<long long>(u >> 32));
    }
    // Appends bytes unchanged; used for text whose length field is written separately.
    Le& raw(const std::string& s) {
        b += s;
        return *this;
    }
};

// One segment record: Kind, A, B, C, D, then six bytes.
std::string segment(unsigned kind, int a, int b, int c, int d, std::vector<unsigned> bytes = {0, 0, 0, 0, 0, 0}) {
    // A record is 1 + 4×2 + 6 = 15 bytes when the default six trailing bytes are used; the
    // truncation and size cases below count in those 15-byte steps.
    Le le;
    le.u8(kind).i16(a).i16(b).i16(c).i16(d);
    // Each value is written as one byte with no length check, so a list of another size would
    // change the record length.
    for (const unsigned x : bytes) le.u8(x);
    return le.b;
}

// An empty slot: the same layout as a filled one with a zero text length, 34 bytes in all (1 + 3×4
// + 1 + 2 + 18); the malformed-file cases cut the scenario in these 34-byte steps.
std::string empty_slot() { return Le().u8(0).i32(0).i32(0).i32(0).u8(0).u16(0).raw(std::string(18, '\0')).b; }

// A scenario file whose slots are all empty except `slot`, which holds `record`.
std::string scenario_with(int slot, const std::string& record) {
    std::string bytes;
    // ScenarioSlots copies in order; the slot numbered `slot` gets `record`, the rest get
    // empty_slot(), so a slot outside the range leaves every slot empty.
    for (int s = 0; s < ScenarioSlots; ++s) bytes += s == slot ? record : empty_slot();
    return bytes;
}

// Slot 85 as the build writes it: scenery values, the name, the stamp and the check code.
std::string slot85() {
    // The name is converted before its size is taken, so the length field counts encoded bytes,
    // not UTF-8 bytes.
    const std::string name = w1252("Canicattì_ZivuzodazI");
    // Offsets: the flag at 0, three 32-bit values at 1–12, the tag at 13, the text length at
    // 14–15; the malformed-file test overwrites bytes 14 and 15. After the text come 18 bytes:
    // five 16-bit words with both extremes, four bytes, and a 32-bit value.
    return Le().u8(7).i32(27500).i32(-1).i32(1).u8(255).u16(static_cast<unsigned>(name.size())).raw(name)
        .i16(610).i16(-2).i16(3).i16(-32768).i16(32767).u8(1).u8(2).u8(3).u8(250).i32(35146).b;
}

// Plan elements.
std::string empty_el() { return Le().u16(0).b; }
// Each element starts with a 16-bit tag: 0 for an empty metre (2 bytes), 2 for a 16-bit integer (4
// bytes), 5 for a double (10 bytes).
std::string int_el(int v) { return Le().u16(2).i16(v).b; }
// Doubles take the tag plus eight value bytes, 10 bytes per element.
std::string dbl_el(double v) { return Le().u16(5).f64(v).b; }

// Writes every x element, then every y element; the decoder must split the element count in half,
// which is why an odd count is refused below.
std::string plan_of(const std::vector<std::string>& x, const std::vector<std::string>& y) {
    std::string bytes;
    for (const auto& e : x) bytes += e;
    for (const auto& e : y) bytes += e;
    return bytes;
}

// The start of every plan a build writes: metres 0 and 1 as integers, doubles, two empty metres.
std::string small_plan() {
    // Twelve elements of sizes 4, 4, 10, 10, 2, 2 per axis, 64 bytes in all; the truncation test
    // lists these sizes to find the cuts that leave whole metres.
    return plan_of({int_el(0), int_el(0), dbl_el(0.5), dbl_el(1.5), empty_el(), empty_el()},
                   {int_el(0), int_el(1), dbl_el(2.0), dbl_el(3.0), empty_el(), empty_el()});
}

// A substring test: the error expectations match only the part of the message that matters.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Hides which decoder is used so the tables of cases can mix kinds; an empty result means the
// bytes were accepted.
std::string decode_error(FileKind kind, const std::string& bytes) {
    switch (kind) {
        case FileKind::Segments: return decode_segments(bytes).error;
        case FileKind::Scenario: return decode_scenario(bytes).error;
        case FileKind::Plan: return decode_plan(bytes).error;
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

// One case per decoder, with the signed fields at both 16-bit extremes and the byte fields up to
// 255, to show sign and width are read correctly.
TEST(ScenarioFiles, OneRecordOfEachKindDecodesToItsFields) {
    const auto seg = decode_segments(segment(0, 0, 0, 0, 0) +
                                           segment(1, -2, 300, -32768, 32767, {200, 31, 2, 16, 99, 255}));
    // ASSERT rather than EXPECT: indexing the table after a failed decode would read past its end.
    ASSERT_TRUE(seg.ok()) << seg.error;
    ASSERT_EQ(seg.table.size(), 2u);
    // An all-zero record decodes but counts as holding nothing.
    EXPECT_FALSE(holds_anything(seg.table[0]));
    const SegmentRecord& r = seg.table[1];
    EXPECT_EQ(r.Kind, 1);
    EXPECT_EQ(r.ValueA, -2);
    EXPECT_EQ(r.ValueB, 300);
    EXPECT_EQ(r.ValueC, -32768);
    EXPECT_EQ(r.ValueD, 32767);
    EXPECT_EQ(r.SignalTime, 200);
    EXPECT_EQ(r.ApproachMark, 31);
    EXPECT_EQ(r.ZoneKind, 2);
    EXPECT_EQ(r.SpeedStep, 16);
    EXPECT_EQ(r.GradientCode, 99);
    EXPECT_EQ(r.AdhesionCode, 255);

    const auto sim = decode_scenario(scenario_with(85, slot85()));
    ASSERT_TRUE(sim.ok()) << sim.error;
    const ScenarioEntry& e = sim.table[85];
    EXPECT_EQ(e.Flag, 7);
    EXPECT_EQ(e.Num1, 27500);
    EXPECT_EQ(e.Num2, -1);
    EXPECT_EQ(e.Num3, 1);
    EXPECT_EQ(e.Tag, 255);
    EXPECT_EQ(e.text, w1252("Canicattì_ZivuzodazI"));
    EXPECT_EQ(e.Word1, 610);
    EXPECT_EQ(e.Word2, -2);
    EXPECT_EQ(e.Word3, 3);
    EXPECT_EQ(e.Word4, -32768);
    EXPECT_EQ(e.Word5, 32767);
    EXPECT_EQ(e.Byte1, 1);
    EXPECT_EQ(e.Byte2, 2);
    EXPECT_EQ(e.Byte3, 3);
    EXPECT_EQ(e.Byte4, 250);
    EXPECT_EQ(e.Num4, 35146);
    // Filling only slot 85 proves each slot is decoded from its own offset; a misread text length
    // would shift every later slot and fill one of them.
    for (int s = 0; s < ScenarioSlots; ++s)
        if (s != 85) {
            EXPECT_FALSE(holds_anything(sim.table[static_cast<std::size_t>(s)])) << s;
        }

    const auto plan = decode_plan(small_plan());
    ASSERT_TRUE(plan.ok()) << plan.error;
    const auto& p = plan.table;
    // Twelve elements make six metres: half go to x, half to y.
    ASSERT_EQ(p.metres(), 6u);
    const std::vector<PlanState> states = {PlanState::Int16,  PlanState::Int16, PlanState::Double,
                                           PlanState::Double, PlanState::Empty, PlanState::Empty};
    EXPECT_EQ(p.x_state, states);
    EXPECT_EQ(p.y_state, states);
    // Empty metres decode as 0 in the value vectors; only the state vector tells them apart from a
    // real 0.
    EXPECT_EQ(p.x, (std::vector<double>{0, 0, 0.5, 1.5, 0, 0}));
    EXPECT_EQ(p.y, (std::vector<double>{0, 1, 2, 3, 0, 0}));
}

TEST(ScenarioFiles, MalformedBytesAreRefusedWithAReason) {
    const std::string sim = scenario_with(85, slot85());
    std::string long_text_slot = slot85();
    // The two-byte text length sits at offsets 14 and 15 of the slot; 0xFFFF asks for far more
    // bytes than the file holds.
    long_text_slot[14] = '\xFF';  // length 0xFFFF: far beyond the file
    long_text_slot[15] = '\xFF';
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each reason is matched as a substring of the decoder's Italian message; the expected text
    // includes the index and the counts that the decoder reports, so a wrong offset shows as a
    // mismatch.
    const struct {
        const char* name;
        FileKind kind;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty segments", FileKind::Segments, "", "vuoto"},
        {"half a record", FileKind::Segments, segment(1, 1, 1, 1, 1).substr(0, 14), "record 0 troncato"},
        {"record and a byte", FileKind::Segments, segment(1, 1, 1, 1, 1) + "x", "record 1 troncato"},
        {"too many segments", FileKind::Segments, std::string((MaxSegmentRecords + 1) * 15, '\0'),
         "troppo grande"},
        {"empty scenario", FileKind::Scenario, "", "slot 0 troncato"},
        {"86 slots", FileKind::Scenario, sim.substr(0, sim.size() - 34), "slot 86 troncato"},
        {"cut after the text", FileKind::Scenario, sim.substr(0, sim.size() - 34 - 10), "slot 85 troncato dopo il testo"},
        {"text beyond the file", FileKind::Scenario, scenario_with(85, long_text_slot),
         "slot 85: la lunghezza del testo (65535 byte"},
        {"trailing bytes", FileKind::Scenario, sim + "xy", "2 byte in più dopo lo slot 86"},
        {"empty plan", FileKind::Plan, "", "vuota"},
        {"half a tag", FileKind::Plan, small_plan() + "\x05", "elemento 12 troncato"},
        {"unknown tag", FileKind::Plan, int_el(0) + Le().u16(3).b, "tipo 3 sconosciuto"},
        {"short integer", FileKind::Plan, int_el(0) + int_el(1).substr(0, 3), "richiede 2 byte, ne restano 1"},
        {"short double", FileKind::Plan, dbl_el(1) + dbl_el(2).substr(0, 9), "richiede 8 byte, ne restano 7"},
        {"odd element count", FileKind::Plan, plan_of({int_el(0), int_el(0)}, {int_el(0)}), "dispari (3)"},
        {"not a number", FileKind::Plan, plan_of({int_el(0), dbl_el(nan)}, {int_el(0), dbl_el(1)}),
         "metro 1, coordinata x"},
        {"too many metres", FileKind::Plan, std::string(4 * (MaxPlanMetres + 1), '\0'), "1007002 metri"},
        {"beyond the largest plan", FileKind::Plan, std::string(max_file_bytes(FileKind::Plan) + 2, '\0'),
         "troppo grande"},
    };
    // Every case must be refused with its reason; an empty error (accepted bytes) never contains a
    // non-empty reason, so it fails too.
    for (const auto& c : cases) {
        const std::string error = decode_error(c.kind, c.bytes);
        EXPECT_TRUE(contains(error, c.reason)) << c.name << ": \"" << error << "\"";
    }
}

// Every cut of a valid file is refused unless it leaves whole segment records or an even
// number of whole plan elements; random bytes never make a decoder read out of bounds
// (run under the asan preset to see it).
TEST(ScenarioFiles, TruncationsAreRefusedAndNoiseIsHarmless) {
    // One valid sample per decoder: two segment records, the 87-slot scenario, and the six-metre
    // plan.
    const std::string samples[] = {segment(14, 80, 0, 0, 0) + segment(1, 2, 3, 4, 5), scenario_with(85, slot85()),
                                   small_plan()};
    const FileKind kinds[] = {FileKind::Segments, FileKind::Scenario, FileKind::Plan};
    // Segments: only a cut at 15 leaves one whole record, since cut 0 is refused as empty.
    // Scenario: no shorter cut is valid. Plan: filled in by the loop below.
    std::vector<std::size_t> valid_cuts[3] = {{15}, {}, {}};
    std::size_t offset = 0, elements = 0;
    // Cumulative sizes give 4, 8, 18, 28, 30, 32, 36, 40, 50, 60, 62; the cuts after an even
    // element count (8, 28, 32, 40, 60) split evenly into x and y, so they decode. The twelfth
    // element is left out because the full 64 bytes is never a cut.
    for (const std::size_t size : {4, 4, 10, 10, 2, 2, 4, 4, 10, 10, 2}) {  // small_plan() element by element
        offset += size;
        if (++elements % 2 == 0) valid_cuts[2].push_back(offset);
    }
    for (int k = 0; k < 3; ++k) {
        // The whole sample must decode first, or every cut below would be judged against a broken
        // file.
        ASSERT_EQ(decode_error(kinds[k], samples[k]), "");
        for (std::size_t cut = 0; cut < samples[k].size(); ++cut) {
            // A cut is expected to decode exactly when it is in the list for its kind; every other
            // prefix, including the empty one, must be refused.
            const bool whole = std::find(valid_cuts[k].begin(), valid_cuts[k].end(), cut) != valid_cuts[k].end();
            EXPECT_EQ(decode_error(kinds[k], samples[k].substr(0, cut)).empty(), whole)
                << kind_word(kinds[k]) << " " << cut;
        }
    }
    // A fixed seed makes the same noise on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = samples[round % 3];
        // One to four bytes are overwritten at random positions, which can hit lengths, tags or
        // counts.
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) bytes[random() % bytes.size()] = static_cast<char>(random());
        // The result is cut or grown to any size from 0 to seven bytes beyond the original; growth
        // pads with 0x05, the low byte of the double tag.
        bytes.resize(random() % (bytes.size() + 8), '\x05');
        // Every sample is fed to all three decoders, so each also meets the other formats'
        // layouts.
        for (const FileKind kind : kinds) {
            // The error is discarded: only the absence of out-of-bounds reads, crashes or hangs is
            // checked.
            const std::string error = decode_error(kind, bytes);
            (void)error;
        }
    }
}

TEST(ScenarioFiles, PlanSummary) {
    const struct {
        const char* name;
        std::string bytes;
        std::size_t points;
        double length;
        std::optional<double> heading;
        double min_x, max_x, min_y, max_y;
    } cases[] = {
        {"straight", plan_of({int_el(0), int_el(0), dbl_el(0), empty_el()}, {int_el(0), int_el(1), dbl_el(2), empty_el()}),
         3, 2.0, 0.0, 0, 0, 0, 2},
        {"turned right", plan_of({int_el(0), int_el(0), dbl_el(1)}, {int_el(0), int_el(1), dbl_el(1)}), 3, 2.0, 90.0,
         0, 1, 0, 1},
        {"turned left and back", plan_of({int_el(0), dbl_el(-3)}, {int_el(0), dbl_el(-4)}), 2, 5.0,
         std::atan2(-3.0, -4.0) * 180 / std::numbers::pi, -3, 0, -4, 0},
        // A gap breaks the polyline: only steps between neighbouring points count.
        {"gap", plan_of({int_el(0), empty_el(), int_el(5), int_el(5)}, {int_el(0), empty_el(), int_el(0), int_el(1)}),
         3, 1.0, 0.0, 0, 5, 0, 1},
        {"nothing", plan_of({empty_el()}, {empty_el()}), 0, 0.0, std::nullopt, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = decode_plan(c.bytes);
        ASSERT_TRUE(plan.ok()) << plan.error;
        const auto s = summarize_plan(plan.table);
        EXPECT_EQ(s.points, c.points);
        EXPECT_DOUBLE_EQ(s.length, c.length);
        // The presence of a heading is asserted first so that dereferencing it below is only done
        // when both have one.
        ASSERT_EQ(s.final_heading_degrees.has_value(), c.heading.has_value());
        if (c.heading) {
            EXPECT_NEAR(*s.final_heading_degrees, *c.heading, 1e-9);
        }
        // The box is compared exactly: its bounds are taken from decoded values, not computed.
        EXPECT_EQ(s.min_x, c.min_x);
        EXPECT_EQ(s.max_x, c.max_x);
        EXPECT_EQ(s.min_y, c.min_y);
        EXPECT_EQ(s.max_y, c.max_y);
    }
    // small_plan has two metres of each state on x.
    const auto s = summarize_plan(decode_plan(small_plan()).table);
    EXPECT_EQ(s.x.int16, 2u);
    EXPECT_EQ(s.x.doubles, 2u);
    EXPECT_EQ(s.x.empty, 2u);
}

// Plan files are named by the _linea.dat ending and other .dat files hold segments; case is
// ignored, and a name without the dot ending gives no kind.
TEST(ScenarioFiles, KindFromName) {
    const struct {
        const char* name;
        std::optional<FileKind> kind;
    } cases[] = {
        {"Canicattì_ZivuzodazI_linea.dat", FileKind::Plan},
        {"Canicattì_ZivuzodazI_823.dat", FileKind::Segments},
        {"Canicattì_ZivuzodazI_823.sim", FileKind::Scenario},
        {"X_LINEA.DAT", FileKind::Plan},
        {"x.Sim", FileKind::Scenario},
        {"x_linea.txt", std::nullopt},
        {"dat", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(kind_from_name(c.name), c.kind) << c.name;
}

// ---- the encoders read back through the decoders ----

TEST(ScenarioFiles, ReadsBackWhatTheBuildWrites) {
    SegmentTable segments;
    // Only record 2 is filled; records 0 and 1 stay empty but must still be written and counted.
    segments.records.resize(3);
    segments.exists = true;
    // Fields in record order: Kind, the four values, then the six byte fields.
    segments[2] = {SignalSegment, 21, -30, 10, 3, 101, 31, 2, 16, 99, 100};
    const auto seg = decode_segments(segment_bytes(segments));
    ASSERT_TRUE(seg.ok()) << seg.error;
    ASSERT_EQ(seg.table.size(), 3u);
    EXPECT_EQ(seg.table[2].ValueB, -30);
    EXPECT_EQ(seg.table[2].AdhesionCode, 100);

    // Value-initialised, so every slot but 85 and 86 is empty and encodes to the short empty
    // layout.
    ScenarioTable scenario{};
    scenario[85].text = w1252("Canicattì_ZivuzodazI");
    scenario[85].Num4 = 35146;
    scenario[86].Word5 = 30;
    const auto sim = decode_scenario(scenario_bytes(scenario));
    ASSERT_TRUE(sim.ok()) << sim.error;
    EXPECT_EQ(sim.table[85].text, scenario[85].text);
    EXPECT_EQ(sim.table[85].Num4, 35146);
    EXPECT_EQ(sim.table[86].Word5, 30);

    TrackPlan plan;
    // Metre 2 holds 0.25 so that it must be written as a double.
    plan.x = {0, 0, 0.25, 0, 0};
    plan.y = {0, 1, 2, 0, 0};
    // The expected states show metres 0 and 1 as integers, metre 2 as a double, and metres 3 and
    // 4, from the cursor on, as empty even though their values are 0.
    plan.cursor = 3;
    plan.exists = true;
    const auto decoded = decode_plan(track_plan_bytes(plan));
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(decoded.table.x_state,
              (std::vector<PlanState>{PlanState::Int16, PlanState::Int16, PlanState::Double, PlanState::Empty,
                                      PlanState::Empty}));
    EXPECT_EQ(decoded.table.x[2], 0.25);
}

// ---- scenario_tool inspect ----

class InspectCommand : public testing_tool::ToolTest {};

TEST_F(InspectCommand, ShowsWhatEachFileHolds) {
    // Records 1, 3 and 4 hold content; records 0 and 2 are all zero, so the listing counts 3 of 5.
    spit(dir_ / "s_1.dat", segment(0, 0, 0, 0, 0) + segment(0, 5121, 2580, 0, 0, {0, 0, 0, 16, 99, 100}) +
                               segment(0, 0, 0, 0, 0) + segment(1, 21, 0, 0, 3, {0, 0, 0, 0, 0, 0}) +
                               segment(9, 1, 0, 0, 0));
    // A .sim file with the same stem sits next to the .dat, and the segment listing names it as
    // the source of station names and board texts.
    spit(dir_ / "s_1.sim", scenario_with(85, slot85()));
    spit(dir_ / "s_linea.dat", small_plan());
    const struct {
        std::vector<std::string> args;
        // Segment 1 shows speed 16 × 5 = 80 km/h and gradient 99 − 100 = −1 ‰. In the plan, the
        // steps 1 + √1.25 + √2 give 3.532 m, and the last step (1, 1) gives 45 degrees.
        std::string out;
    } cases[] = {
        {{"s_1.dat"},
         "File dei segmenti: s_1.dat\n"
         "5 record (segmenti 0-4), 3 con contenuto\n"
         "nomi delle stazioni e testi dei cartelli da: s_1.sim\n"
         "segmento 1: timbro 5121, codice di controllo 2580, velocità 80 km/h, pendenza -1 ‰, aderenza 100; "
         "grezzi: A=5121, B=2580, velocità/5=16, pendenza+100=99, aderenza=100\n"
         "segmento 3: segnale a 100 m (sx=1, s1=2, s2=0, s3=0, rapp=0, dx=0, d1=1, d2=0, d3=0); "
         "grezzi: tipo=1, A=21, D=3\n"
         "segmento 4: oggetto di tipo sconosciuto 9 a 150 m; grezzi: tipo=9, A=1\n"},
        {{"s_1.sim"},
         "File dello scenario: s_1.sim\n"
         "87 slot, 1 con contenuto\n"
         "slot 85: scenario «Canicattì_ZivuzodazI» (sfondo uno=27500, sfondo due=1, sfondo tre=-1, timbro=610, "
         "codice di controllo=35146); grezzi: indicatore=7, num1=27500, num2=-1, num3=1, etichetta=255, "
         "testo=«Canicattì_ZivuzodazI», parola1=610, parola2=-2, parola3=3, parola4=-32768, parola5=32767, byte1=1, "
         "byte2=2, byte3=3, byte4=250, num4=35146\n"},
        {{"s_linea.dat", "--points"},
         "Planimetria: s_linea.dat\n"
         "metri: 6 (0-5)\n"
         "x: vuoti 2, interi a 16 bit 2, double 2\n"
         "y: vuoti 2, interi a 16 bit 2, double 2\n"
         "punti (x e y presenti): 4\n"
         "riquadro: x da 0.000 a 1.500, y da 0.000 a 3.000\n"
         "lunghezza della linea: 3.532 m\n"
         "direzione finale: 45.000 gradi (da +y, positivi verso +x)\n"
         "metro 0: 0 0\nmetro 1: 0 1\nmetro 2: 0.5 2\nmetro 3: 1.5 3\nmetro 4: - -\nmetro 5: - -\n"},
    };
    // Each run must succeed, print exactly the expected text and write nothing to the error
    // stream.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"inspect"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = tool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
}

// Every kind of object, worked back into the fields of the line that placed it. The
// segments are laid out as the build lays them: approach codes 1 to 4 segments before
// a station marker, the slowdown's board 24 segments and its markers 25 to 28 segments
// before its start.
TEST_F(InspectCommand, EveryObjectInTheWordsOfItsDescriptionLine) {
    // 46 empty records; the lambda below overwrites single positions so the layout mirrors what
    // the build writes.
    std::vector<std::string> records(46, segment(0, 0, 0, 0, 0));
    const auto put = [&](std::size_t s, std::string r) { records[s] = std::move(r); };
    put(3, segment(1, 21, 35, 0, 7, {101, 0, 0, 0, 0, 0}));    // sx 2 and dx 1 in D = 7
    put(4, segment(1, -5, 40, 0, -1));                          // sums that do not split
    // Approach codes 80 + i sit i segments before the station marker at segment 10: 81 at 9
    // through 84 at 6.
    for (unsigned i = 1; i <= 4; ++i) put(10 - i, segment(0, 0, 0, 0, 0, {0, 80 + i, 0, 0, 0, 0}));
    put(10, segment(10, 1, 0, 0, 0));
    // Slowdown warnings 1 to 4 at segments 15 down to 12, 25 to 28 segments before the start at
    // 40.
    for (int i = 0; i < 4; ++i) put(static_cast<std::size_t>(15 - i), segment(5, i + 1, 0, 0, 0));
    // The board, 24 segments before the slowdown start at 40, is shown with that start at 1950 m.
    put(16, segment(4, 30, 0, 0, 0));
    // A = 1502 is read back as vas 75 km/h and vad 10 km/h, written as 75 × 20 + 10 / 5; B = 1600
    // gives 80 and 0 the same way.
    put(20, segment(6, 75 * 20 + 10 / 5, 1600, -1, 12));
    put(21, segment(12, 120, 0, 0, 0));
    put(22, segment(13, 0, 0, 0, 0));
    put(23, segment(14, 80, 0, 0, 0));
    put(24, segment(11, 0, 0, 0, 0, {0, 0, 3, 0, 0, 0}));
    // A slowdown start with speed 30, d_v 7 and flag 1; its end at segment 43 is three segments
    // later, shown as l=150 m.
    put(40, segment(3, 30, 7, 1, 0));
    put(43, segment(2, 30, 7, 1, 0));
    // A second start with no end after it: the listing reports the end as not found.
    put(44, segment(3, 90, 0, 0, 0));
    std::string bytes;
    for (const auto& r : records) bytes += r;
    spit(dir_ / "k_1.dat", bytes);
    const Outcome r = tool({"inspect", "k_1.dat"});
    ASSERT_EQ(r.status, 0) << r.err;
    const char* lines[] = {
        "segmento 3: segnale a 100 m (sx=2, s1=2, s2=3, s3=0, rapp=0, dx=1, d1=1, d2=5, d3=0, tempo=101); "
        "grezzi: tipo=1, A=21, B=35, D=7, tempo del segnale=101\n",
        "segmento 4: segnale a 150 m (sx, rapp e dx=non ricavabili da D=-1, s1 e d1=non ricavabili da A=-5, s2=4, "
        "s3=0, d2=0, d3=0); grezzi: tipo=1, A=-5, B=40, D=-1\n",
        "segmento 6: codice di avvicinamento 84 (n. 4 della stazione dello slot 1); grezzi: avvicinamento=84\n",
        "segmento 9: codice di avvicinamento 81 (n. 1 della stazione dello slot 1); grezzi: avvicinamento=81\n",
        "segmento 10: stazione (slot=1, fine della zona=550 m); grezzi: tipo=10, A=1\n",
        "segmento 12: preavviso di rallentamento a 550 m (numero=4); grezzi: tipo=5, A=4\n",
        "segmento 15: preavviso di rallentamento a 700 m (numero=1); grezzi: tipo=5, A=1\n",
        "segmento 16: avviso di rallentamento a 750 m (v=30 km/h, d_v=0, inizio=1950 m); grezzi: tipo=4, A=30\n",
        "segmento 20: indicatori di velocità a 950 m (vas=75 km/h, vbs=80 km/h, vcs e vcd=non ricavabili da C=-1, "
        "strisces=1, vad=10 km/h, vbd=0 km/h, strisced=2); grezzi: tipo=6, A=1502, B=1600, C=-1, D=12\n",
        "segmento 21: punto di riduzione a 1050 m (valore=120); grezzi: tipo=12, A=120\n",
        "segmento 22: punto di riduzione senza valore a 1100 m; grezzi: tipo=13\n",
        "segmento 23: cartello indicatore a 1100 m (slot=80); grezzi: tipo=14, A=80\n",
        "segmento 24: contrassegno di zona di montagna a 1200 m (tipo=13 (o un altro tipo oltre 10, per una zona "
        "a 150 m o meno dalla precedente)); zona di montagna di tipo 3; grezzi: tipo=11, zona=3\n",
        "segmento 40: inizio rallentamento a 1950 m (v=30 km/h, l=150 m, f_tt=1, f_ta=1, d_v=7); "
        "grezzi: tipo=3, A=30, B=7, C=1\n",
        "segmento 43: fine rallentamento a 2100 m (v=30 km/h, f_tt=1, d_v=7, inizio=1950 m); "
        "grezzi: tipo=2, A=30, B=7, C=1\n",
        "segmento 44: inizio rallentamento a 2150 m (v=90 km/h, l=fine non trovata, f_tt=0, f_ta=0, d_v=0); "
        "grezzi: tipo=3, A=90\n",
    };
    // Each expected line must appear somewhere in the output; order and other lines are not
    // checked.
    for (const char* line : lines) EXPECT_TRUE(contains(r.out, line)) << line << "in:\n" << r.out;
}

TEST_F(InspectCommand, JsonCarriesTheSameContent) {
    spit(dir_ / "s_1.dat", segment(0, 0, 0, 0, 0) + segment(14, 80, 0, 0, 0));
    // Slot 80 holds a three-byte text (a quote, a backslash and byte 0x01) to check the JSON
    // escapes; the .bin name gives no kind, so --kind is required.
    spit(dir_ / "x.bin", scenario_with(80, Le().u8(0).i32(0).i32(0).i32(0).u8(0).u16(3).raw("\"\\\x01").raw(std::string(18, '\0')).b));
    spit(dir_ / "s_linea.dat", small_plan());
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"s_1.dat"},
         "{\"file\":\"s_1.dat\",\"kind\":\"dat\",\"records\":2,\"nomi_da\":null,\"segments\":[{\"segment\":1,"
         "\"start_m\":0,\"Kind\":14,\"kind_name\":\"SignboardSegment\",\"label\":\"cartello indicatore\",\"ValueA\":80,"
         "\"ValueB\":0,\"ValueC\":0,\"ValueD\":0,\"SignalTime\":0,\"ApproachMark\":0,\"ZoneKind\":0,\"SpeedStep\":0,"
         "\"GradientCode\":0,\"AdhesionCode\":0,\"nome\":\"cartello indicatore\",\"posizione_m\":0,"
         "\"campi\":{\"slot\":80},\"proprieta\":{}}]}\n"},
        {{"x.bin", "--kind", "sim"},
         "{\"file\":\"x.bin\",\"kind\":\"sim\",\"slots\":[{\"slot\":80,\"role\":\"cartello indicatore\",\"Flag\":0,"
         "\"Num1\":0,\"Num2\":0,\"Num3\":0,\"Tag\":0,\"Word1\":0,\"Word2\":0,\"Word3\":0,\"Word4\":0,\"Word5\":0,"
         "\"Byte1\":0,\"Byte2\":0,\"Byte3\":0,\"Byte4\":0,\"Num4\":0,\"Text\":\"\\\"\\\\\\u0001\","
         "\"nome\":\"cartello indicatore\",\"posizione_m\":null,\"campi\":{\"testo\":\"\\\"\\\\\\u0001\"}}]}\n"},
        {{"s_linea.dat", "--points"},
         "{\"file\":\"s_linea.dat\",\"kind\":\"plan\",\"metres\":6,\"last_metre\":5,"
         "\"x\":{\"empty\":2,\"int16\":2,\"double\":2},\"y\":{\"empty\":2,\"int16\":2,\"double\":2},"
         "\"point_count\":4,\"bounding_box\":{\"min_x\":0,\"max_x\":1.5,\"min_y\":0,\"max_y\":3},"
         "\"length_m\":3.53224755112299,\"final_heading_degrees\":45,"
         "\"points\":[[0,0,0],[1,0,1],[2,0.5,2],[3,1.5,3],[4,null,null],[5,null,null]]}\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"inspect", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = tool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(InspectCommand, RefusesWhatItCannotRead) {
    // Five bytes: too short for one 15-byte record, and as a plan, two 2-byte empty elements then
    // one stray byte, hence "elemento 2 troncato".
    spit(dir_ / "corto.dat", std::string(5, '\0'));
    spit(dir_ / "strano.bin", "x");
    const struct {
        std::vector<std::string> args;
        const char* in_stderr;
    } cases[] = {
        {{"corto.dat"}, "\"corto.dat\": file di tipo dat non valido: record 0 troncato"},
        {{"corto.dat", "--json"}, "file di tipo dat non valido"},
        {{"corto.dat", "--kind", "plan"}, "file di tipo plan non valido: elemento 2 troncato"},
        {{"strano.bin"}, "non si capisce il tipo del file"},
        {{"strano.bin", "--kind", "xyz"}, "tipo \"xyz\" sconosciuto"},
        {{"corto.dat", "--points"}, "--points vale solo per la planimetria"},
        {{"manca.sim"}, "Impossibile leggere \"manca.sim\""},
        {{}, "manca il FILE"},
    };
    // Every refusal must exit with status 1, explain itself on the error stream, and print nothing
    // on standard output.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"inspect"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = tool(args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
        EXPECT_TRUE(contains(r.err, c.in_stderr)) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

// The lines of a segment listing that name an object, an approach code or the stamps,
// with the header: the rest only repeats the profiles.
std::string object_lines(const std::string& listing) {
    // Keeps the header lines (those not starting with "segmento ") and the segment lines that show
    // a kind, an approach code or a stamp.
    std::string kept;
    std::size_t start = 0;
    while (start < listing.size()) {
        const std::size_t end = listing.find('\n', start);
        // Each line keeps its newline; a last line without one is taken up to the end.
        const std::string line = listing.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        if (line.rfind("segmento ", 0) != 0 || contains(line, "tipo=") || contains(line, "avvicinamento=") ||
            contains(line, "timbro"))
            kept += line;
        // Stops after a last line with no newline, since find gave no position to continue from.
        start = end == std::string::npos ? listing.size() : end + 1;
    }
    return kept;
}

// Compiles the shipped descriptions and compares inspect's listings with the golden files
// in tests/golden; SB_UPDATE_GOLDEN=1 rewrites them after a deliberate change.
TEST_F(InspectCommand, ReadsBackWhatCompileWrote) {
    // Both descriptions are produced from the shipped content and compiled into out/, so the
    // golden files follow any change in that content.
    spit(dir_ / "linea.txt", document_bytes(route_description_lines()));
    spit(dir_ / "servizio.txt", document_bytes(service_description_lines()));
    const Outcome c = tool({"compile", "--route", "linea.txt", "--service", "servizio.txt", "--out", "out", "--name",
                            "Canicattì_ZivuzodazI", "--train", "823"});
    ASSERT_EQ(c.status, 0) << c.err;
    const std::string base = "out/Canicattì_ZivuzodazI_";
    const fs::path golden_dir = fs::path(SB_SOURCE_DIR) / "tests" / "golden";
    // With the variable set, each listing is written over its golden file before the comparison,
    // which then passes.
    const bool update = std::getenv("SB_UPDATE_GOLDEN") != nullptr;
    const struct {
        std::string file;
        const char* golden;
        bool objects_only;
    } listings[] = {{base + "823.dat", "inspect_823_dat.txt", true}, {base + "823.sim", "inspect_823_sim.txt", false}};
    // The author's language only: none of the program's own identifiers.
    const char* english[] = {"SignalSegment", "Slowdown", "SpeedBoard", "StationMark", "ZoneMarker", "ReductionPoint",
                             "SignboardSegment", "NoObject", "Value", "SignalTime", "ApproachMark", "ZoneKind",
                             "SpeedStep", "GradientCode", "AdhesionCode", "Flag", "Num", "Tag", "Text", "Word", "Byte"};
    // Only the segment listing is reduced to object lines; the scenario listing is compared whole.
    for (const auto& l : listings) {
        const Outcome r = tool({"inspect", l.file});
        ASSERT_EQ(r.status, 0) << r.err;
        // The listing must use the Italian wording, never the program's identifiers.
        for (const char* word : english) EXPECT_FALSE(contains(r.out, word)) << word << " in " << l.file;
        const std::string shown = l.objects_only ? object_lines(r.out) : r.out;
        const fs::path golden = golden_dir / l.golden;
        if (update) spit(golden, shown);
        EXPECT_EQ(shown, slurp(golden)) << l.file << " differs from " << golden;
    }

    const Outcome plan = tool({"inspect", base + "linea.dat"});
    EXPECT_EQ(plan.status, 0) << plan.err;
    // 50001 metres: two empty, two integer and 49997 double metres per axis, with 49999 points
    // where x and y are both present.
    for (const char* line : {"metri: 50001 (0-50000)\n", "x: vuoti 2, interi a 16 bit 2, double 49997\n",
                             "y: vuoti 2, interi a 16 bit 2, double 49997\n", "punti (x e y presenti): 49999\n"})
        EXPECT_TRUE(contains(plan.out, line)) << line;
    // Per axis: 2 × 2 + 2 × 4 + 49997 × 10 = 499982 bytes, twice that is 999964. The segment file
    // is 1001 records of 15 bytes.
    EXPECT_EQ(fs::file_size(dir_ / (base + "linea.dat")), 999964u);
    EXPECT_EQ(fs::file_size(dir_ / (base + "823.dat")), 15015u);
}

// A folder stands for the file of the one scenario compiled in it; with several, they are listed.
TEST_F(InspectCommand, FolderShowsItsOneScenarioOrListsThem) {
    // Generates descriptions for one route and train, then compiles them, so out/ holds exactly
    // one scenario.
    ASSERT_EQ(tool({"descriptions", "--out", "src", "--name", "cuneo", "--train", "4321"}).status, 0);
    ASSERT_EQ(tool({"compile", "--route", "src/cuneo_linea.txt", "--service", "src/cuneo_4321-.txt", "--out", "out"}).status,
              0);
    const auto in_out = [](const char* name) { return utf8_of(fs::path("out") / name); };
    const struct {
        std::vector<std::string> folder_args, file_args;
    } same[] = {
        {{"inspect", "out"}, {"inspect", in_out("cuneo_4321.dat")}},
        {{"inspect", "out", "--kind", "sim", "--json"}, {"inspect", in_out("cuneo_4321.sim"), "--json"}},
        {{"inspect", "out", "--kind", "plan"}, {"inspect", in_out("cuneo_linea.dat")}},
    };
    // Both name the file with the system's separator, a backslash on Windows: compared as slashes.
    for (const auto& c : same) {
        SCOPED_TRACE(c.folder_args.back());
        // Inspecting the folder must print exactly what inspecting the matching file prints.
        const Outcome folder = tool(c.folder_args), file = tool(c.file_args);
        EXPECT_EQ(folder.status, 0) << folder.err;
        EXPECT_EQ(testing_tool::with_slashes(folder.out), testing_tool::with_slashes(file.out));
    }

    // Copies under train "1" give the folder a second scenario, which makes a bare folder
    // ambiguous.
    fs::copy(dir_ / "out" / "cuneo_4321.dat", dir_ / "out" / "cuneo_1.dat");
    fs::copy(dir_ / "out" / "cuneo_4321.sim", dir_ / "out" / "cuneo_1.sim");
    const Outcome several = tool({"inspect", "out"});
    EXPECT_EQ(several.status, 1);
    EXPECT_EQ(several.out, "");
    EXPECT_TRUE(contains(several.err, "ci sono 2 scenari: indicare quale con --name e --train:\n"
                                      "  --name \"cuneo\" --train \"1\"\n  --name \"cuneo\" --train \"4321\"\n"))
        << several.err;
    // --train picks one of the scenarios; the path is printed with either separator depending on
    // the platform.
    const Outcome chosen = tool({"inspect", "out", "--train", "1"});
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_TRUE(contains(chosen.out, "File dei segmenti: out/cuneo_1.dat\n") ||
                contains(chosen.out, "File dei segmenti: out\\cuneo_1.dat\n"))
        << chosen.out;
    // --name and --train are accepted only with a folder; a file path with --train is refused.
    const Outcome named_file = tool({"inspect", "out/cuneo_1.dat", "--train", "1"});
    EXPECT_EQ(named_file.status, 1);
    EXPECT_TRUE(contains(named_file.err, "solo quando si indica una CARTELLA")) << named_file.err;
}

// --solo-oggetti keeps exactly the segments that hold an object, in the same words.
TEST_F(InspectCommand, ObjectsOnlyListsTheSegmentsThatHoldAnObject) {
    // Compiles the shipped descriptions, whose segment file holds 998 records with content.
    ASSERT_EQ(tool({"descriptions", "--out", "src"}).status, 0);
    ASSERT_EQ(tool({"compile", "--route", "src/Canicattì_ZivuzodazI_linea.txt", "--service",
                    "src/Canicattì_ZivuzodazI_823-.txt", "--out", "out"})
                  .status,
              0);
    const Outcome all = tool({"inspect", "out"});
    ASSERT_EQ(all.status, 0) << all.err;
    std::string expected;
    std::size_t objects = 0;
    // Rebuilds the objects-only listing from the full one: the segment lines with a kind in their
    // raw fields, in order.
    for (std::size_t start = 0; start < all.out.size();) {
        const std::size_t end = all.out.find('\n', start) + 1;
        const std::string line = all.out.substr(start, end - start);
        start = end;
        if (line.rfind("segmento ", 0) != 0 || !contains(line, "grezzi: tipo=")) continue;
        expected += line;
        ++objects;
    }
    EXPECT_EQ(objects, 81u);  // twelve signals, eight stations, 35 boards...
    // Both spellings of the option must give the header count and the same segment lines.
    for (const char* option : {"--solo-oggetti", "--objects-only"}) {
        const Outcome only = tool({"inspect", "out", option});
        ASSERT_EQ(only.status, 0) << only.err;
        EXPECT_TRUE(contains(only.out, "998 con contenuto, 81 con un oggetto (elencati solo questi)\n")) << only.out;
        EXPECT_EQ(only.out.substr(only.out.find("segmento ")), expected);
    }
    const Outcome json = tool({"inspect", "out", "--solo-oggetti", "--json"});
    // Each object contributes three braces (its own, "campi" and "proprieta"), plus one for the
    // outer object, so the count of '{' gives the number of listed objects.
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '{') - 1 - 3 * static_cast<long>(objects), 0) << json.out;
}

}  // namespace
}  // namespace sb
