// The decompiler on the shipped scenario (golden texts), on binary files no
// description can produce (refused, nothing written), and as a command.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "decompile_support.hpp"
#include "model/binary_decode.hpp"
#include "model/binary_encode.hpp"
#include "platform/encoding.hpp"
#include "tool_process.hpp"

namespace sb::test {
namespace {

// Golden inputs and expected texts are read from the source tree that SB_SOURCE_DIR names, not
// from the build directory.
const fs::path golden_dir = fs::path(SB_SOURCE_DIR) / "tests" / "golden";
// The scenario name is held in Windows-1252 as Text expects; value() throws if the literal cannot
// be converted.
const Text shipped_name = to_cp1252("Canicattì_ZivuzodazI").value();

tool::CompiledScenario shipped(bool plan) {
    tool::CompiledScenario in;
    in.name = shipped_name;
    in.train = "823";
    in.dat = slurp(golden_dir / "823.dat");
    in.sim = slurp(golden_dir / "823.sim");
    if (plan) in.plan = slurp(golden_dir / "linea.dat");
    in.dat_name = "Canicattì_ZivuzodazI_823.dat";
    in.sim_name = "Canicattì_ZivuzodazI_823.sim";
    in.plan_name = "Canicattì_ZivuzodazI_linea.dat";
    return in;
}

// With and without the track plan: the golden texts, which compile back to the very same files.
TEST(DecompileShipped, GivesTheGoldenTextsThatCompileToTheSameBytes) {
    for (const bool plan : {true, false}) {
        const std::string suffix = plan ? "" : "_senza_planimetria";
        const tool::CompiledScenario in = shipped(plan);
        const tool::Decompilation d = tool::decompile(in);
        ASSERT_TRUE(d.identical()) << (d.problems.empty() ? "" : d.problems.front().what);
        EXPECT_EQ(d.route, slurp(golden_dir / ("decompiled_linea" + suffix + ".txt")));
        EXPECT_EQ(d.service, slurp(golden_dir / ("decompiled_823-" + suffix + ".txt")));

        // Same name and train as the input, so the names the compile writes into the scenario file
        // match those in the golden one.
        const CompiledFiles again = compile_in_memory(d.route, d.service, plan, shipped_name, "823");
        EXPECT_EQ(again.status, 0);
        // For plan false both plans are nullopt, so the test also expects a compile without a plan
        // to write no track plan file.
        EXPECT_TRUE(again.dat == in.dat && again.sim == in.sim && again.plan == in.plan) << "plan " << plan;
        // The shipped route's 88 curve lines come back as 87: two touching ones of one class are one curve.
        std::size_t curves = 0;
        // Counts lines that start with "curva" after a newline; searching again from at + 1 moves
        // past the match just found.
        for (std::size_t at = d.route.find("\ncurva"); at != std::string::npos; at = d.route.find("\ncurva", at + 1)) ++curves;
        EXPECT_EQ(curves, plan ? 87u : 0u);
    }
}

// One change to the shipped files that no description can make, and what the refusal must name.
struct Unproducible {
    // Label used in failure messages and, in the command tests, as a folder name.
    const char* name;
    // Edits the decoded segment table, the decoded scenario table or the raw plan bytes in place.
    std::function<void(std::vector<SegmentRecord>&, ScenarioTable&, std::string& plan)> change;
    // Must be a prefix of one problem's location.
    const char* where;
    // Must occur within that same problem's text.
    const char* what;
};

// The indices assume the shipped segment table reaches at least segment 811, as the zone case
// writes up to there.
const Unproducible unproducible[] = {
    {"unknown kind", [](auto& seg, auto&, auto&) { seg[500].Kind = 7; }, "segmento 500", "tipo 7 sconosciuto"},
    {"stamp", [](auto& seg, auto&, auto&) { seg[1].ValueA = 5120; }, "segmento 1", "al posto del timbro 5121"},
    {"check code", [](auto&, auto& slots, auto&) { slots[SceneSlot].Num4 += 1; }, "slot 85", "codice di controllo"},
    {"name", [](auto&, auto& slots, auto&) { slots[SceneSlot].text = "Altro"; }, "slot 85", "non è quello dei file"},
    {"value on a free segment", [](auto& seg, auto&, auto&) { seg[600].ValueC = 3; }, "segmento 600",
     "valori in un segmento libero"},
    {"plan point", [](auto&, auto&, std::string& plan) { plan[8 + 19998 * 10 + 2] ^= 1; },
     "planimetria, metro 20000", "nessun passo"},
    {"too many zones",
     [](auto& seg, auto&, auto&) {
         // For z from 0 to 80 this marks segments 10+10z and 11+10z, giving 81 two-segment runs
         // with untouched segments between them, one past the 80 the expected message names.
         for (std::size_t z = 0; z < 81; ++z) seg[10 + 10 * z].ZoneKind = seg[11 + 10 * z].ZoneKind = 1;
     },
     "zone di montagna", "al più 80"},
    {"kilometre order",
     [](auto&, auto& slots, auto&) {
         // Sets the first numbers of the third and second kilometre references to 0 and 5000, an
         // order the refusal for slots 81-83 reports.
         slots[KmReferenceTre].Num1 = 0;
         slots[KmReferenceDue].Num1 = 5000;
     },
     "slot 81-83", "progressive chilometriche"},
    {"signboard text",
     [](auto&, auto& slots, auto&) { slots[FirstSignboardSlot].text = " a\"b, c"; },
     "slot 80", "nessun campo di testo"},
    {"repetition codes", [](auto&, auto& slots, auto&) { slots[ServiceSlot].Num3 = 7; }, "slot 86", "4 o 9 codici"},
};

// The three binaries after one change, as raw bytes.
struct Mutated {
    std::string dat, sim, plan;
};

// Decodes the shipped binaries, applies one change and re-encodes them, so a change can be written
// as a field assignment; the plan is patched directly because it stays a byte string.
Mutated mutate(const Unproducible& u) {
    const tool::CompiledScenario in = shipped(true);
    auto seg = decode_segments(in.dat).table;
    auto slots = decode_scenario(in.sim).table;
    // shipped(true) always fills the plan, so dereferencing here is fine.
    std::string plan = *in.plan;
    u.change(seg, slots, plan);
    SegmentTable table;
    table.records = seg;
    // Marks the table as present so that segment_bytes emits it.
    table.exists = true;
    return {segment_bytes(table), scenario_bytes(slots), plan};
}

TEST(DecompileRefuses, EachKindOfUnproducibleFileWithItsReason) {
    for (const Unproducible& u : unproducible) {
        const Mutated m = mutate(u);
        tool::CompiledScenario in = shipped(true);
        in.dat = m.dat;
        in.sim = m.sim;
        in.plan = m.plan;
        const tool::Decompilation d = tool::decompile(in);
        ASSERT_FALSE(d.identical()) << u.name;
        const bool named = std::any_of(d.problems.begin(), d.problems.end(), [&](const tool::Unreproducible& p) {
            // rfind(where, 0) == 0 is a prefix test: "segmento 500" matches a location such as
            // "segmento 500 (24950 m)".
            return p.where.rfind(u.where, 0) == 0 && p.what.find(u.what) != std::string::npos;
        });
        EXPECT_TRUE(named) << u.name << ": " << d.problems.front().where << ": " << d.problems.front().what;
    }
}

// One byte off the scenario file's end makes it unreadable as a table; no route text comes back
// and the first problem names that file.
TEST(DecompileRefuses, FilesThatAreNoTables) {
    tool::CompiledScenario in = shipped(true);
    in.sim.pop_back();
    const tool::Decompilation d = tool::decompile(in);
    EXPECT_FALSE(d.identical());
    EXPECT_TRUE(d.route.empty());
    ASSERT_FALSE(d.problems.empty());
    EXPECT_EQ(d.problems.front().where, in.sim_name);
}

}  // namespace
}  // namespace sb::test

namespace sb::testing_tool {
namespace {

using test::unproducible;

// The shipped scenario's three files in `dir`, changed as `u` says.
void put_scenario(const fs::path& dir, const test::Unproducible* u) {
    // With u null the golden files are written unchanged, under the same names that shipped()
    // uses.
    fs::create_directories(dir);
    const test::Mutated m = u ? test::mutate(*u)
                              : test::Mutated{slurp(test::golden_dir / "823.dat"), slurp(test::golden_dir / "823.sim"),
                                              slurp(test::golden_dir / "linea.dat")};
    spit(dir / "Canicattì_ZivuzodazI_823.dat", m.dat);
    spit(dir / "Canicattì_ZivuzodazI_823.sim", m.sim);
    spit(dir / "Canicattì_ZivuzodazI_linea.dat", m.plan);
}

// Runs scenario_tool as a separate process; relative arguments such as "bin" are expected to
// resolve inside dir_, where put_scenario writes.
class DecompileCommand : public ToolTest {};

TEST_F(DecompileCommand, WritesThePairThatCompileTurnsBackIntoTheSameFiles) {
    put_scenario(dir_ / "bin", nullptr);
    const Outcome run = tool({"decompile", "--dir", "bin", "--out", "testi"});
    ASSERT_EQ(run.status, 0) << run.err;
    // with_slashes makes the listing independent of the platform's separator; the route text is
    // listed first, then the service text named by train with a trailing dash.
    EXPECT_EQ(with_slashes(run.out), "testi/Canicattì_ZivuzodazI_linea.txt\ntesti/Canicattì_ZivuzodazI_823-.txt\n");
    const Outcome back = tool({"compile", "--route", "testi/Canicattì_ZivuzodazI_linea.txt", "--service",
                               "testi/Canicattì_ZivuzodazI_823-.txt", "--out", "di_nuovo"});
    ASSERT_EQ(back.status, 0) << back.err;
    // All three rebuilt files must equal the originals byte for byte.
    for (const char* file : {"Canicattì_ZivuzodazI_823.dat", "Canicattì_ZivuzodazI_823.sim", "Canicattì_ZivuzodazI_linea.dat"})
        EXPECT_EQ(slurp(dir_ / "di_nuovo" / file), slurp(dir_ / "bin" / file)) << file;
}

TEST_F(DecompileCommand, RefusesWithItsOwnStatusAndWritesNothing) {
    for (const test::Unproducible& u : unproducible) {
        const fs::path bin = dir_ / u.name;
        put_scenario(bin, &u);
        const fs::path out = dir_ / (std::string(u.name) + " testi");
        const Outcome run = tool({"decompile", "--dir", utf8_of(bin), "--out", utf8_of(out)});
        // Status 5 means refused: nothing on standard output, the reason on standard error, and
        // the output folder never created.
        EXPECT_EQ(run.status, 5) << u.name << "\n" << run.err;
        EXPECT_EQ(run.out, "") << u.name;
        EXPECT_NE(run.err.find(u.what), std::string::npos) << u.name << "\n" << run.err;
        EXPECT_FALSE(fs::exists(out)) << u.name;
    }
}

TEST_F(DecompileCommand, ApproximateWritesTheNearestPairAndListsTheBytes) {
    // With --approssimato the nearest pair is still written, status 6 reports it, and each
    // differing byte is listed; the 0x03 is the ValueC of 3 the mutation set.
    put_scenario(dir_ / "bin", &unproducible[4]);  // a value on a free segment
    const Outcome run = tool({"decompile", "--dir", "bin", "--out", "testi", "--approssimato"});
    EXPECT_EQ(run.status, 6) << run.err;
    EXPECT_NE(run.err.find("Canicattì_ZivuzodazI_823.dat, byte 9005: nel file 0x03, dalle descrizioni 0x00"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::exists(dir_ / "testi" / "Canicattì_ZivuzodazI_823-.txt"));
}

TEST_F(DecompileCommand, JsonTellsTheOutcomeAndWhatCouldNotBeReproduced) {
    // Unknown segment kind: the JSON report must begin with the refused state, an empty list of
    // written files, and the first unreproducible entry with its location in metres.
    put_scenario(dir_ / "bin", &unproducible[0]);
    const Outcome run = tool({"decompile", "--dir", "bin", "--out", "testi", "--json"});
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.out.rfind("{\"stato\":\"rifiutato\",\"messaggio\":\"\",\"scritti\":[],\"non_riproducibile\":[{\"dove\":"
                            "\"segmento 500 (24950 m)\",\"cosa\":\"tipo 7 sconosciuto",
                            0),
              0u)
        << run.out;
}

TEST_F(DecompileCommand, WithoutTrackPlanTheRouteHasNoCurvesAndSaysWhy) {
    put_scenario(dir_ / "bin", nullptr);
    fs::remove(dir_ / "bin" / "Canicattì_ZivuzodazI_linea.dat");
    ASSERT_EQ(tool({"decompile", "--dir", "bin", "--out", "testi"}).status, 0);
    const std::string route = slurp(dir_ / "testi" / "Canicattì_ZivuzodazI_linea.txt");
    EXPECT_EQ(route.find("curva"), std::string::npos);
    EXPECT_NE(route.find("compilare con --no-plan"), std::string::npos);
}

TEST_F(DecompileCommand, SeveralScenariosInTheFolderAreListed) {
    put_scenario(dir_ / "bin", nullptr);
    // Copying the pair under train 824 leaves two scenarios in the folder, so without --train the
    // command stops with status 1, names the choices and writes nothing.
    fs::copy_file(dir_ / "bin" / "Canicattì_ZivuzodazI_823.dat", dir_ / "bin" / "Canicattì_ZivuzodazI_824.dat");
    fs::copy_file(dir_ / "bin" / "Canicattì_ZivuzodazI_823.sim", dir_ / "bin" / "Canicattì_ZivuzodazI_824.sim");
    const Outcome run = tool({"decompile", "--dir", "bin", "--out", "testi"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--train \"824\""), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "testi"));
    // The train named picks one; its slot 86 says 823, so the names do not match and nothing is written.
    EXPECT_EQ(tool({"decompile", "--dir", "bin", "--train", "824", "--out", "testi"}).status, 5);
    // Naming train 823 picks files whose slot 86 agrees, so this run succeeds.
    EXPECT_EQ(tool({"decompile", "--dir", "bin", "--train", "823", "--out", "testi"}).status, 0);
}

}  // namespace
}  // namespace sb::testing_tool
