/*
 * Builds small track plans, segment tables and scenario tables by hand and compares their
 * encodings with hex strings written out byte by byte. It then runs write_binary_files on a real
 * temporary folder and checks three things: the file names it builds from the scenario name and
 * train number, that longer older files are fully replaced, and that with WritePlan at 0 an older
 * plan is kept and no plan is created.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "compile/binary_files.hpp"
#include "model/binary_encode.hpp"
#include "platform/encoding.hpp"
#include "test_support.hpp"

namespace sb {
namespace {

namespace fs = std::filesystem;

// "02 00 ff" -> the three bytes.
std::string hex(const std::string& spaced) {
    // Tokens are split on whitespace and each is read as base 16, so a trailing space is harmless:
    // "02 00 ff" gives 0x02, 0x00, 0xFF.
    std::istringstream in(spaced);
    std::string out, byte;
    while (in >> byte) out += static_cast<char>(std::stoi(byte, nullptr, 16));
    return out;
}

TrackPlan plan_of(long long last_metre, long long cursor) {
    TrackPlan p;
    p.exists = true;
    // Any 99 that showed up in the output would mean a metre at or past the cursor had been
    // encoded.
    p.x.assign(static_cast<std::size_t>(last_metre) + 1, 99.0);  // 99: never meant to be written
    p.y.assign(static_cast<std::size_t>(last_metre) + 1, 99.0);
    // Metres 0 and 1 are expected as tag 02 with a 16-bit value; from metre 2 on, tag 05 with an
    // 8-byte little-endian double, even for a whole value such as 2.0.
    p.x[0] = 0, p.y[0] = 0, p.x[1] = 0, p.y[1] = 1;
    if (last_metre >= 3) p.x[2] = -0.5, p.y[2] = 2.0, p.x[3] = 2.0, p.y[3] = 3.0;
    p.cursor = cursor;
    return p;
}

// The cursor counts the metres written. With 4, metres 0–3 are written and 4–5 are empty in each
// half; with 3, metre 3 is empty too; with 0, all twelve entries are empty. A plan whose exists
// flag is unset gives no bytes at all.
TEST(TrackPlanBytes, TaggedElementsXThenY) {
    const std::string m0 = "02 00 00 00 ", x1 = "02 00 00 00 ", y1 = "02 00 01 00 ";
    const std::string x2 = "05 00 00 00 00 00 00 00 e0 bf ", y2 = "05 00 00 00 00 00 00 00 00 40 ";
    const std::string x3 = "05 00 00 00 00 00 00 00 00 40 ", y3 = "05 00 00 00 00 00 00 00 08 40 ";
    const std::string empty = "00 00 ";
    struct Case {
        const char* name;
        long long cursor;
        std::string want;
    };
    const Case cases[] = {
        {"complete", 4, m0 + x1 + x2 + x3 + empty + empty + m0 + y1 + y2 + y3 + empty + empty},
        {"stopped early", 3, m0 + x1 + x2 + empty + empty + empty + m0 + y1 + y2 + empty + empty + empty},
        {"never started", 0, empty + empty + empty + empty + empty + empty + empty + empty + empty + empty + empty + empty},
    };
    for (const auto& c : cases) EXPECT_EQ(track_plan_bytes(plan_of(5, c.cursor)), hex(c.want)) << c.name;
    EXPECT_EQ(track_plan_bytes(TrackPlan{}), "");
}

// Expected layout: Kind as one byte, then ValueA–ValueD as 16-bit little-endian values (5121
// becomes 01 14, −2 becomes fe ff), then six single bytes. Unset records, record 0 included, are
// fifteen zero bytes.
TEST(SegmentBytes, FifteenBytesPerRecord) {
    SegmentTable t;
    t.exists = true;
    t.records.resize(3);
    SegmentRecord& r = t.records[1];
    r.Kind = 0xAB;
    r.ValueA = 5121;
    r.ValueB = -2;
    r.ValueC = -32768;
    r.ValueD = 0x1234;
    r.SignalTime = 200;
    r.ApproachMark = 61;
    r.ZoneKind = 2;
    r.SpeedStep = 16;
    r.GradientCode = 99;
    r.AdhesionCode = 255;
    const std::string bytes = segment_bytes(t);
    ASSERT_EQ(bytes.size(), 45u);
    EXPECT_EQ(bytes.substr(0, 15), std::string(15, '\0'));
    EXPECT_EQ(bytes.substr(15, 15), hex("ab 01 14 fe ff 00 80 34 12 c8 3d 02 10 63 ff"));
    EXPECT_EQ(bytes.substr(30, 15), std::string(15, '\0'));
}

// Each entry takes 34 bytes plus its text: 87 entries, plus "Sì" (2 bytes in Windows-1252) and
// "823". Num1, Num2, Num3 and Num4 take 4 bytes each, the Words 2 bytes each, and the text sits
// after Tag, behind a 16-bit length. So entry 86's "03 00" falls at byte 14.
TEST(ScenarioBytes, RecordLayoutAndTextLength) {
    ScenarioTable t{};
    ScenarioEntry& e = t[1];
    e.Flag = 12;
    e.Num1 = -300;
    e.Num2 = 300;
    e.Num3 = 0x01020304;
    e.Tag = 7;
    e.text = w1252("Sì");
    e.Word1 = 610;
    e.Word2 = -1;
    e.Word3 = 1;
    e.Word4 = 0x0203;
    e.Word5 = -32768;
    e.Byte1 = 1, e.Byte2 = 2, e.Byte3 = 3, e.Byte4 = 255;
    e.Num4 = 36107;
    t[86].text = "823";
    const std::string bytes = scenario_bytes(t);
    ASSERT_EQ(bytes.size(), 87u * 34 + 2 + 3);
    EXPECT_EQ(bytes.substr(0, 34), std::string(34, '\0'));  // empty text: just its two length bytes
    EXPECT_EQ(bytes.substr(34, 36), hex("0c d4 fe ff ff 2c 01 00 00 04 03 02 01 07 02 00 53 ec "
                                        "62 02 ff ff 01 00 03 02 00 80 01 02 03 ff 0b 8d 00 00"));
    EXPECT_EQ(bytes.substr(bytes.size() - 37), hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 00 38 32 33 "
                                                   "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
}

// Writes through system_files() into a temporary folder and reads the results back from disk. The
// fixture's segment table has 4 records and its plan runs to metre 5 with the cursor at 4.
class WriteBinaryFiles : public testing::Test {
protected:
    void SetUp() override {
        st_.OutputDir = dir_;
        st_.ScenarioName = w1252("Canicattì_ZivuzodazI");
        st_.TrainNumber = "823";
        st_.Segments.exists = true;
        st_.Segments.records.resize(4);
        st_.Segments.records[1].ValueA = 5121;
        st_.Scenario[SceneSlot].text = st_.ScenarioName;
        st_.Plan = plan_of(5, 4);
    }

    static std::string read(const fs::path& p) { return test::slurp(p); }
    static void write(const fs::path& p, const std::string& bytes) { test::spit(p, bytes); }
    std::size_t files_in_dir() const { return temp_.names().size(); }

    test::TempDir temp_;
    fs::path dir_ = temp_.path();
    RunState st_{system_files()};
};

TEST_F(WriteBinaryFiles, WritesAllThreeWithThePlan) {
    st_.WritePlan = 1;
    // The older .dat is 1000 bytes, so any leftover tail would show up next to the 60 bytes now
    // expected (4 records × 15).
    write(dir_ / "Canicattì_ZivuzodazI_823.dat", std::string(1000, 'x'));  // longer: no tail may survive
    write_binary_files(st_);
    EXPECT_EQ(read(dir_ / "Canicattì_ZivuzodazI_linea.dat"), track_plan_bytes(st_.Plan));
    EXPECT_EQ(read(dir_ / "Canicattì_ZivuzodazI_823.sim"), scenario_bytes(st_.Scenario));
    EXPECT_EQ(read(dir_ / "Canicattì_ZivuzodazI_823.dat"), segment_bytes(st_.Segments));
    EXPECT_EQ(read(dir_ / "Canicattì_ZivuzodazI_823.dat").size(), 60u);
    EXPECT_EQ(files_in_dir(), 3u);

    // Writing again over existing files must give the same bytes and leave no extra file in the
    // folder.
    write_binary_files(st_);  // a second run gives the same bytes
    EXPECT_EQ(read(dir_ / "Canicattì_ZivuzodazI_823.sim"), scenario_bytes(st_.Scenario));
    EXPECT_EQ(files_in_dir(), 3u);
}

TEST_F(WriteBinaryFiles, LeavesAnOlderPlanAloneWithoutWritePlan) {
    st_.WritePlan = 0;
    write(dir_ / "Canicattì_ZivuzodazI_linea.dat", "older plan");
    write_binary_files(st_);
    EXPECT_EQ(read(dir_ / "Canicattì_ZivuzodazI_linea.dat"), "older plan");
    EXPECT_EQ(read(dir_ / "Canicattì_ZivuzodazI_823.sim"), scenario_bytes(st_.Scenario));
    EXPECT_EQ(read(dir_ / "Canicattì_ZivuzodazI_823.dat"), segment_bytes(st_.Segments));
    EXPECT_EQ(files_in_dir(), 3u);

    // Once the older plan is gone, a run without WritePlan must not create one.
    fs::remove(dir_ / "Canicattì_ZivuzodazI_linea.dat");
    write_binary_files(st_);
    EXPECT_FALSE(fs::exists(dir_ / "Canicattì_ZivuzodazI_linea.dat"));
}

}  // namespace
}  // namespace sb
