#include "model/binary_encode.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/binary_layout.hpp"

namespace sb {

namespace {

static_assert(std::numeric_limits<double>::is_iec559, "the plan file stores IEEE 754 doubles");

// Little-endian stores whatever the host's byte order; on a little-endian
// host each is one move.
template <typename Unsigned>
inline char* le(char* p, Unsigned v) {
    static_assert(std::is_unsigned_v<Unsigned>);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        for (std::size_t i = 0; i < sizeof v; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return p + sizeof v;
}
inline char* u8(char* p, std::uint8_t v) { return le(p, v); }
inline char* u16(char* p, std::uint16_t v) { return le(p, v); }
inline char* i16(char* p, std::int16_t v) { return le(p, static_cast<std::uint16_t>(v)); }
inline char* i32(char* p, std::int32_t v) { return le(p, static_cast<std::uint32_t>(v)); }
inline char* f64(char* p, double v) { return le(p, std::bit_cast<std::uint64_t>(v)); }

// Fills records in a small buffer that stays in the cache and moves it to the
// output a block at a time: the plan of the longest route is tens of
// megabytes, and appending it a byte at a time cost more than writing it out.
class Packer {
public:
    // Collects the bytes for take().
    explicit Packer(std::size_t size) : block_size_(1 << 15), block_(new char[block_size_]) { out_.reserve(size); }
    // Hands each block to `sink` instead, while it is still in the cache.
    explicit Packer(const PieceSink& sink) : sink_(&sink), block_size_(1 << 18), block_(new char[block_size_]) {}
    // Room for one record of at most RecordRoom bytes; `done` says where it ended.
    char* room() {
        if (used_ > block_size_ - RecordRoom) flush();
        return block_.get() + used_;
    }
    void done(const char* end) { used_ = static_cast<std::size_t>(end - block_.get()); }
    // Bytes left in the block after room(); at least RecordRoom.
    std::size_t space() const { return block_size_ - used_; }
    void bytes(std::string_view s) {
        flush();
        out_ += s;
    }
    std::string take() {
        flush();
        return std::move(out_);
    }

    static constexpr std::size_t RecordRoom = 64;

private:
    void flush() {
        if (sink_)
            (*sink_)(std::string_view(block_.get(), used_));
        else
            out_.append(block_.get(), used_);
        used_ = 0;
    }
    const PieceSink* sink_ = nullptr;
    std::size_t block_size_;
    std::unique_ptr<char[]> block_;
    std::string out_;
    std::size_t used_ = 0;
};

constexpr auto tag(PlanState state) { return static_cast<std::uint16_t>(state); }

// The metres of each state form three runs: 16-bit integers below
// min(2, cursor), doubles from there to the cursor, empty from the cursor on.
struct PlanRuns {
    long long int16_end;   // metres [0, int16_end) are Int16
    long long double_end;  // metres [int16_end, double_end) are Double, the rest Empty
    long long last;
};

PlanRuns plan_runs(const TrackPlan& plan) {
    const long long last = plan.last_metre();
    const long long cursor = std::clamp<long long>(plan.cursor, 0, last + 1);
    const long long int16_end = std::min<long long>(cursor, std::min<long long>(2, last + 1));
    return {int16_end, std::max(cursor, int16_end), last};
}

void pack_coordinate(Packer& out, const PlanRuns& runs, const PlanCoordinates& values) {
    for (long long m = 0; m < runs.int16_end; ++m) {
        char* p = out.room();
        p = u16(p, tag(PlanState::Int16));
        out.done(i16(p, static_cast<std::int16_t>(values[static_cast<std::size_t>(m)])));
    }
    // Nearly the whole file: a block's worth of elements at a time, without a
    // test for room between them.
    const double* v = values.data() + runs.int16_end;
    for (auto left = static_cast<std::size_t>(runs.double_end - runs.int16_end); left > 0;) {
        char* p = out.room();
        const std::size_t n = std::min(left, out.space() / 10);
        for (std::size_t i = 0; i < n; ++i) p = f64(u16(p, tag(PlanState::Double)), v[i]);
        out.done(p);
        v += n;
        left -= n;
    }
    for (long long m = runs.double_end; m <= runs.last; ++m) out.done(u16(out.room(), tag(PlanState::Empty)));
}

std::size_t stored_text_size(const ScenarioEntry& e) { return std::min(e.text.size(), MaxTextBytes); }

}  // namespace

std::string track_plan_bytes(const TrackPlan& plan) {
    const PlanRuns runs = plan_runs(plan);
    if (runs.last < 0) return {};
    const auto count = [](long long from, long long to) { return static_cast<std::size_t>(std::max(0LL, to - from)); };
    const std::size_t half = 4 * count(0, runs.int16_end) + 10 * count(runs.int16_end, runs.double_end) +
                             2 * count(runs.double_end, runs.last + 1);
    Packer out(2 * half);
    pack_coordinate(out, runs, plan.x);
    pack_coordinate(out, runs, plan.y);
    return out.take();
}

void track_plan_pieces(const TrackPlan& plan, const PieceSink& sink) {
    const PlanRuns runs = plan_runs(plan);
    if (runs.last < 0) return;
    Packer out(sink);
    pack_coordinate(out, runs, plan.x);
    pack_coordinate(out, runs, plan.y);
    out.take();
}

std::string scenario_bytes(const ScenarioTable& table) {
    std::size_t size = 0;
    for (const ScenarioEntry& e : table) size += ScenarioRecordFixedBytes + stored_text_size(e);
    Packer out(size);
    for (const ScenarioEntry& e : table) {
        char* p = out.room();
        p = u8(p, e.Flag);
        p = i32(p, e.Num1);
        p = i32(p, e.Num2);
        p = i32(p, e.Num3);
        p = u8(p, e.Tag);
        // A text longer than its length field can say is cut, so that the
        // records after it are still found where the length says.
        const std::size_t n = stored_text_size(e);
        out.done(u16(p, static_cast<std::uint16_t>(n)));
        out.bytes(std::string_view(e.text).substr(0, n));
        p = out.room();
        p = i16(p, e.Word1);
        p = i16(p, e.Word2);
        p = i16(p, e.Word3);
        p = i16(p, e.Word4);
        p = i16(p, e.Word5);
        p = u8(p, e.Byte1);
        p = u8(p, e.Byte2);
        p = u8(p, e.Byte3);
        p = u8(p, e.Byte4);
        out.done(i32(p, e.Num4));
    }
    return out.take();
}

std::string segment_bytes(const SegmentTable& table) {
    Packer out(table.records.size() * SegmentRecordBytes);
    for (const SegmentRecord& r : table.records) {
        char* p = out.room();
        p = u8(p, r.Kind);
        p = i16(p, r.ValueA);
        p = i16(p, r.ValueB);
        p = i16(p, r.ValueC);
        p = i16(p, r.ValueD);
        p = u8(p, r.SignalTime);
        p = u8(p, r.ApproachMark);
        p = u8(p, r.ZoneKind);
        p = u8(p, r.SpeedStep);
        p = u8(p, r.GradientCode);
        out.done(u8(p, r.AdhesionCode));
    }
    return out.take();
}

}  // namespace sb
