#include "compile/binary_files.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/file_names.hpp"

namespace sb {

namespace {

static_assert(std::numeric_limits<double>::is_iec559, "the plan file stores IEEE 754 doubles");

// Appends little-endian bytes whatever the host's byte order.
class Packer {
public:
    explicit Packer(std::size_t size) { out_.reserve(size); }
    void u8(std::uint8_t v) { out_ += static_cast<char>(v); }
    void u16(std::uint16_t v) { little(v, 2); }
    void i16(std::int16_t v) { little(static_cast<std::uint16_t>(v), 2); }
    void i32(std::int32_t v) { little(static_cast<std::uint32_t>(v), 4); }
    void f64(double v) { little(std::bit_cast<std::uint64_t>(v), 8); }
    void bytes(std::string_view s) { out_ += s; }
    std::string take() { return std::move(out_); }

private:
    void little(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    std::string out_;
};

enum PlanTag : std::uint16_t { EmptyTag = 0, Int16Tag = 2, DoubleTag = 5 };

std::size_t element_size(TrackPlan::State s) {
    switch (s) {
        case TrackPlan::State::Empty: return 2;
        case TrackPlan::State::Int16: return 4;
        case TrackPlan::State::Double: return 10;
    }
    return 2;
}

void pack_coordinate(Packer& out, const TrackPlan& plan, const std::vector<double>& values) {
    for (long long m = 0; m <= plan.last_metre(); ++m) {
        const double v = values[static_cast<std::size_t>(m)];
        switch (plan.state(m)) {
            case TrackPlan::State::Empty: out.u16(EmptyTag); break;
            case TrackPlan::State::Int16:
                out.u16(Int16Tag);
                out.i16(static_cast<std::int16_t>(v));
                break;
            case TrackPlan::State::Double:
                out.u16(DoubleTag);
                out.f64(v);
                break;
        }
    }
}

constexpr std::size_t ScenarioRecordFixedBytes = 34;
constexpr std::size_t MaxTextBytes = 0xFFFF;  // what the 16-bit length field can say

std::size_t stored_text_size(const ScenarioEntry& e) { return std::min(e.text.size(), MaxTextBytes); }

}  // namespace

std::string track_plan_bytes(const TrackPlan& plan) {
    std::size_t half = 0;
    for (long long m = 0; m <= plan.last_metre(); ++m) half += element_size(plan.state(m));
    Packer out(2 * half);
    pack_coordinate(out, plan, plan.x);
    pack_coordinate(out, plan, plan.y);
    return out.take();
}

std::string scenario_bytes(const ScenarioTable& table) {
    std::size_t size = 0;
    for (const ScenarioEntry& e : table) size += ScenarioRecordFixedBytes + stored_text_size(e);
    Packer out(size);
    for (const ScenarioEntry& e : table) {
        out.u8(e.Flag);
        out.i32(e.Num1);
        out.i32(e.Num2);
        out.i32(e.Num3);
        out.u8(e.Tag);
        // A text longer than its length field can say is cut, so that the
        // records after it are still found where the length says.
        const std::size_t n = stored_text_size(e);
        out.u16(static_cast<std::uint16_t>(n));
        out.bytes(std::string_view(e.text).substr(0, n));
        out.i16(e.Word1);
        out.i16(e.Word2);
        out.i16(e.Word3);
        out.i16(e.Word4);
        out.i16(e.Word5);
        out.u8(e.Byte1);
        out.u8(e.Byte2);
        out.u8(e.Byte3);
        out.u8(e.Byte4);
        out.i32(e.Num4);
    }
    return out.take();
}

std::string segment_bytes(const SegmentTable& table) {
    Packer out(table.records.size() * SegmentRecordBytes);
    for (const SegmentRecord& r : table.records) {
        out.u8(r.Kind);
        out.i16(r.ValueA);
        out.i16(r.ValueB);
        out.i16(r.ValueC);
        out.i16(r.ValueD);
        out.u8(r.SignalTime);
        out.u8(r.ApproachMark);
        out.u8(r.ZoneKind);
        out.u8(r.SpeedStep);
        out.u8(r.GradientCode);
        out.u8(r.AdhesionCode);
    }
    return out.take();
}

void write_binary_files(RunState& st) {
    std::vector<std::pair<fs::path, std::string>> files;
    files.reserve(3);
    // Without WritePlan an older plan file is left exactly as it is.
    if (st.WritePlan != 0) files.emplace_back(output_path(st, OutputFile::TrackPlanFile), track_plan_bytes(st.Plan));
    files.emplace_back(output_path(st, OutputFile::ScenarioFile), scenario_bytes(st.Scenario));
    files.emplace_back(output_path(st, OutputFile::SegmentFile), segment_bytes(st.Segments));
    replace_file_set(*st.files, files);
}

}  // namespace sb
