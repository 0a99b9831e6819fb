// Large and pathological descriptions stay linear and bounded: each case runs
// at a size where any work that grows faster than the input would not finish,
// and checks the counts of what was done where the program exposes them.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/binary_encode.hpp"
#include "compile/compile_step.hpp"
#include "format/diagnostics.hpp"
#include "format/field_reader.hpp"
#include "compile/reader.hpp"
#include "content/scenario_names.hpp"
#include "fuzz/null_files.hpp"

namespace sb {
namespace {

constexpr std::size_t TenMegabytes = 10u << 20;

struct Compiled {
    std::unique_ptr<RunState> st = std::make_unique<RunState>();
    std::size_t bytes_written = 0;
};

// The whole compile step, writing nothing to disk.
Compiled compile(const std::string& route, const std::string& service) {
    Compiled out;
    fuzz::NullFiles files;
    set_scenario_names(*out.st);
    out.st->files = &files;
    MemoryDescription r("linea.txt", route), s("servizio.txt", service);
    Descriptions d{r, s};
    memorizza_percorso(*out.st, true, d);
    out.bytes_written = files.bytes_written;
    return out;
}

std::string route_with(const std::string& general, const std::string& features, std::int32_t length = 43000) {
    return "[generale]\r\nlunghezza percorso, " + std::to_string(length) + "\r\n" + general + "[curve]\r\n" +
           features + "[fine]\r\n";
}
const std::string plain_service = "[generale]\r\nvelocita, 0, 80\r\naderenza, 0, 100\r\n[fine]\r\n";

TEST(LargeInput, TenMegabyteLineWithoutAComma) {
    const std::string line(TenMegabytes, 'x');
    // In the general section, among the route features, and as a signboard text.
    const auto general = compile(route_with(line + "\r\n", ""), plain_service);
    EXPECT_EQ(general.st->ErrorCode, 0);
    const auto feature = compile(route_with("", "pendenza, 100, 5\r\n" + line + "\r\npendenza, 200, 0\r\n"), plain_service);
    EXPECT_EQ(feature.st->ErrorCode, 0);
    EXPECT_EQ(feature.st->Segments[2].GradientCode, 105);
    // A text longer than its 16-bit length field can state is a read failure at its line.
    const auto board = compile(route_with("", "cartello_indicatore, 900, " + line + "\r\n"), plain_service);
    EXPECT_EQ(board.st->ErrorCode, 25);
    EXPECT_EQ(board.st->ErrorSource.line, 4);
}

TEST(LargeInput, UnterminatedQuotedFieldRunsToTheEnd) {
    std::string rest;
    while (rest.size() < TenMegabytes) rest += "pendenza, 100, 5\r\n";
    // The text takes every line after the quote, far more than a text may hold.
    const auto out = compile(route_with("", "cartello_indicatore, 900, \"(Ponte\r\n" + rest), plain_service);
    EXPECT_EQ(out.st->ErrorCode, 25);
    EXPECT_EQ(out.st->ErrorSource.line, 4);

    const std::string quoted = "\"" + rest;
    FieldReader fields(quoted);
    Text text;
    ASSERT_TRUE(fields.read_text(text));
    EXPECT_EQ(text, rest);
    EXPECT_TRUE(fields.at_end());
    EXPECT_FALSE(fields.read_text(text));
}

TEST(LargeInput, MillionMetreRouteWithACurveEveryHundredMetres) {
    std::string curves;
    for (int p = 0; p < 1000000; p += 100) curves += "curvad5, " + std::to_string(p) + ", 50\r\n";
    const auto out = compile(route_with("", curves, 1000000), plain_service);
    const RunState& st = *out.st;
    EXPECT_EQ(st.ErrorCode, 0);
    // Each metre of the plan is stepped once: the cursor stops two short of the last.
    const long long M = 1000000 + 7000;
    ASSERT_EQ(st.Plan.last_metre(), M);
    EXPECT_EQ(st.Plan.cursor, M - 1);
    EXPECT_EQ(st.Segments.last(), 20140);
    // Plan: 2 integers, M - 3 doubles, 2 empty elements per coordinate.
    const std::size_t plan_bytes = 2 * (2 * 4 + (M - 3) * 10 + 2 * 2);
    EXPECT_EQ(out.bytes_written, plan_bytes + scenario_bytes(st.Scenario).size() + 15 * 20141);
}

// A quarter of a million lines here; the full million (100 MB) is a benchmark case.
TEST(LargeInput, QuarterMillionLineDescription) {
    // A gradient every 4 m: the cursor writes at least one segment per line and
    // stops at the end of the table, whatever the number of lines.
    std::string lines;
    lines.reserve(6u << 20);
    for (int p = 0; p < 1000000; p += 4) lines += "pendenza, " + std::to_string(p) + ", " + std::to_string(p % 7) + "\r\n";
    const auto out = compile(route_with("", lines, 1000000), plain_service);
    EXPECT_EQ(out.st->ErrorCode, 0);
    for (long long s = 0; s <= out.st->Segments.last() - 3; ++s) {
        ASSERT_GE(out.st->Segments[s].GradientCode, 100) << s;
        ASSERT_LE(out.st->Segments[s].GradientCode, 106) << s;
    }
}

// A read error quotes its field by the first few hundred bytes, whatever the field's length.
TEST(LargeInput, ReadErrorQuotesAHugeFieldByItsStart) {
    struct Case {
        std::string field;
        std::string after;  // how the message goes on after the quoted field
    };
    const Case cases[] = {
        {std::string(TenMegabytes, '1'), "» è fuori dall'intervallo del campo"},
        {std::string(TenMegabytes, '1') + "x", "» non è un numero intero"},
        {"12x", "» non è un numero intero"},
    };
    for (const Case& c : cases) {
        Diagnostics told;
        RunState st;
        set_scenario_names(st);
        fuzz::NullFiles files;
        st.files = &files;
        MemoryDescription r("linea.txt", route_with("", "pendenza, " + c.field + ", 5\r\n")),
            s("servizio.txt", plain_service);
        Descriptions d{r, s, &told};
        memorizza_percorso(st, true, d);
        ASSERT_EQ(told.list().size(), 1u) << c.after;
        const std::string& message = told.list()[0].message;
        const std::string quoted = c.field.size() > 300 ? c.field.substr(0, 300) + "…" : c.field;
        EXPECT_NE(message.find("«" + quoted + c.after), std::string::npos) << message.substr(0, 400);
        EXPECT_LT(message.size(), 1000u);
    }
}

}  // namespace
}  // namespace sb
