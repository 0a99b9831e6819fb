// Small description pairs, each with one object whose trace in the tables is
// partly overwritten, that must come back byte for byte all the same.

#include <gtest/gtest.h>

#include "decompile_support.hpp"

namespace sb::test {
namespace {

// A 5 km route and a service with one station at 2000 m, whose marker takes segment 43 (2100 m).
std::string route_with(const std::string& lines) {
    // Every other route field is zero and the route holds one flat gradient from 0; the case's
    // lines go right before [fine], each ending in CRLF like the rest.
    return "[generale]\r\nlunghezza percorso,    5000\r\nprogressiva chilometrica uno,    0,    0,    0\r\n"
           "progressiva chilometrica due,    0,    0,    0\r\nprogressiva chilometrica tre,    0,    0,    0\r\n"
           "sfondo uno,    0\r\nsfondo due,    0\r\nsfondo tre,    0\r\nripetizione segnali 4 codici,    0,    0\r\n"
           "[pendenze]\r\npendenza,  0,  0\r\n" +
           lines + "[fine]\r\n";
}

std::string service_with(const std::string& before_station, const std::string& after) {
    // The [generale], [aderenze] and [vel_limite] sections are fixed; before_station lines go in
    // [stazioni] ahead of the single station PROVA at 2000 m and after lines follow it.
    return "[generale]\r\nnumero vetture,    4\r\npercentuale massa frenata,    100\r\nsabbia,    0\r\n"
           "orologio,    8,    0,    0\r\n[aderenze]\r\naderenza,  0,  100\r\n[vel_limite]\r\nvelocita,  0,  80\r\n"
           "[stazioni]\r\n" +
           before_station + "stazione,    2000, 12,  400,  0, 0, 0,  1,1,0,  4,1,1,    1,  8,15, 0, PROVA\r\n" + after +
           "[fine]\r\n";
}

struct Case {
    const char* name;
    std::string route_lines, before_station, after_station;
    const char* decompiled;  // a line the decompiled pair must hold
};

// Each case puts an object where the station marker or another object overwrites part of its
// trace; the expected line is the form it comes back in, e.g. the speed board's 75 and 10 return
// as 0 and a blank, and the touching curves 1 + 300 and 301 + 200 return as one curvad4 from 1 of
// 500.
const Case cases[] = {
    {"speed board under the station marker", "indicatori_vmax,  2100,  75,  80,  80,  1,  10,  ,  ,  2\r\n", "", "",
     "indicatori_vmax,   2100,   0,  80,  80,  1,  ,  ,  ,  2"},
    {"signboard under the station marker", "cartello_indicatore,  2100,   (Ponte)\r\ncartello_indicatore,  900,   (F)\r\n",
     "", "", "cartello_indicatore,   2100,   (Ponte)"},
    {"signal under the station marker", "", "segnale,  2100,  2, 3, 1, 0, 1,  1, 0, 0, 0, 150\r\n", "",
     "segnale,    2100,   2, 0, 1,  0, 1,    1,  0,0,0,150"},
    {"zone markers under signboards and signals", "montagna,   500,  1500,  12\r\ncartello_indicatore,  600,   (P.L.)\r\n",
     "", "segnale,  800,  1, 4, 1, 0, 0,  0, 0, 0, 0, 0\r\n", "montagna,     500,   1500,  12"},
    {"zones 150 m apart and 200 m apart",
     "montagna,   500,  1000,  12\r\nmontagna,   1150,  1600,  11\r\nmontagna,   1800,  2600,  14\r\n", "", "",
     "montagna,    1800,   2600,  14"},
    {"touching curves of one class, overlapping ones, one from metre 1",
     "curvad4,  1,  300\r\ncurvad4,  301,  200\r\ncurvas2,  450,  300\r\ncurvad6,  4000,  6000\r\n", "", "",
     "curvad4,      1,   500"},
    {"signals whose approach codes overlap, written against route order", "",
     "", "segnale,  3000,  1, 4, 1, 0, 0,  2, 0, 0, 0, 0\r\nsegnale,  2900,  2, 3, 1, 0, 0,  1, 0, 0, 0, 200\r\n",
     "segnale,    2900,   2, 3, 1,  0, 0,    1,  0,0,0,200"},
    {"a signal whose approach codes the station's overwrite", "", "segnale,  2050,  0, 3, 1, 0, 0,  1, 0, 0, 0, 0\r\n",
     "", "segnale,    2050,   0, 3, 1,  0, 0,    1,  0,0,0, 0"},
    {"texts that need quotes", "cartello_indicatore,  900,   \"  (Ponte, vecchio)  \"\r\n", "", "",
     "cartello_indicatore,    900,   \"  (Ponte, vecchio)  \""},
};

TEST(DecompileCases, OverwrittenTracesComeBackIdentical) {
    for (const Case& c : cases) {
        // Each case is built both with and without the plan output.
        for (const bool plan : {true, false}) {
            const CompiledFiles built =
                compile_in_memory(route_with(c.route_lines), service_with(c.before_station, c.after_station), plan);
            ASSERT_EQ(built.status, 0) << c.name;
            const tool::Decompilation d = tool::decompile(scenario_of(built));
            ASSERT_TRUE(d.identical()) << c.name << ": " << d.problems.front().where << ": " << d.problems.front().what;
            // rfind at 0 tests the prefix: curve lines are looked for only in builds with the
            // plan, every other expected line in both, and the text must hold it whole with its
            // CRLF.
            if (plan || std::string_view(c.decompiled).rfind("curva", 0) != 0) {
                EXPECT_NE((d.route + d.service).find(std::string(c.decompiled) + "\r\n"), std::string::npos)
                    << c.name << "\n" << d.route << d.service;
            }
            const CompiledFiles again = compile_in_memory(d.route, d.service, plan);
            EXPECT_TRUE(again.dat == built.dat && again.sim == built.sim && again.plan == built.plan) << c.name;
        }
    }
}

}  // namespace
}  // namespace sb::test
