#pragma once
// Placement of single objects into the segment table. A procedure that
// rejects its object sets ErrorCode and leaves ErrorPosition alone.

#include <cstdint>
#include <optional>

#include "model/run_state.hpp"

namespace sb {

// nearest(num / den) on exact integers: the quotient rounded half to even,
// floor-based so that negative numerators round the same way as positive ones.
// Every position-to-segment conversion goes through here, never through doubles.
constexpr long long nearest_div(long long num, long long den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    long long q = num / den;
    long long r = num % den;
    if (r < 0) {
        --q;
        r += den;
    }
    const long long rest = den - r;  // compared with r instead of 2 * r, which could overflow
    if (r > rest || (r == rest && (q & 1) != 0)) ++q;
    return q;
}

// Segment of an object at position p: nearest(p / SegmentLength + 1).
constexpr long long segment_of(long long p) { return nearest_div(p + SegmentLength, SegmentLength); }

// Whether a value worked out from description values fits the 32-bit or
// 16-bit arithmetic it is done in; one that does not is a read failure.
constexpr bool fits_long(long long v) { return v >= INT32_MIN && v <= INT32_MAX; }
constexpr bool fits_int(long long v) { return v >= INT16_MIN && v <= INT16_MAX; }

// Station kinds whose zone is laid out differently from the centred default.
// Kinds 5 and 6: the zone ends 150 m past the position. Kinds 7 and 8: it
// reaches the length on both sides. From kind 25 on: no marker, no approach codes.
constexpr bool is_terminal_station(std::uint8_t kind) { return kind == 5 || kind == 6; }
constexpr bool is_symmetric_station(std::uint8_t kind) { return kind == 7 || kind == 8; }
constexpr std::uint8_t UnmarkedStationKind = 25;
constexpr std::int32_t TerminalZoneOverrun = 150;
constexpr std::int32_t StationSpacing = 350;     // least gap between two station zones
constexpr std::int32_t LongStationLength = 600;  // shorter stations keep no Byte4

// Placements return false when a value does not fit where it goes (the
// reader's read failure); a refused object sets ErrorCode instead.

// Refuses an 81st zone with ErrorCode 23; segments outside the table are skipped.
bool memo_montagna(RunState& st, std::int32_t inizio, std::int32_t fine, std::int32_t& tipo);
bool memo_rallentamento(RunState& st, std::int32_t posizione, std::int16_t v, std::int32_t l, std::int16_t f_tt,
                        std::int32_t f_ta, std::int32_t d_v);
void memo_segnale(RunState& st, std::int32_t posizione, std::int32_t sx, std::int32_t s1, std::int32_t s2,
                  std::int32_t s3, std::int32_t rapp, std::int32_t dx, std::int32_t d1, std::int32_t d2,
                  std::int32_t d3, std::int32_t& tempo);
// Returns false when a board value does not fit 16 bits (a read failure for the caller).
bool memo_indicatori_v_max(RunState& st, std::int32_t posizione, std::int32_t vas, std::int32_t vbs,
                           std::int32_t vcs, std::int16_t strisces, std::int32_t vad, std::int32_t vbd,
                           std::int32_t vcd, std::int16_t strisced);
bool progressive_ordina(RunState& st);

// ---- the reader's own placements ------------------------------------------

// Signboard text of slot `slot` at position p: 0, or ErrorCode 6 / 10 to set.
std::int32_t place_signboard(RunState& st, std::int32_t p, int slot, int station_slot, const Text& text);
// "abbattimento": 0, or ErrorCode 7 to set.
std::int32_t place_reduction_mark(RunState& st, std::int32_t p, std::int32_t value);

// Zone, marker and approach codes of the station in `slot`, whose fields the
// reader has stored. Returns 0, the ErrorCode to set (24, 22, 10, or 15 when
// the marker falls beyond the table), or nullopt when a value does not fit.
std::optional<std::int32_t> place_station(RunState& st, int slot, std::int32_t length, int signboard_slot);

// One per-segment profile: a cursor and the value that holds from it on.
struct Profile {
    long long cursor = 0;
    long long previous = 0;
};
// Each writes the previous value from the cursor up to segment n - 1, at
// least once when n > 0; false when the value does not fit its byte.
bool fill_gradient(SegmentTable& seg, Profile& p, long long n);
bool fill_speed(SegmentTable& seg, Profile& p, long long n, bool stop_at_last);
void fill_adhesion(SegmentTable& seg, Profile& p, long long n);

template <typename X, typename Y>
auto minimo(X x, Y y) {
    using R = decltype(x + y);
    return x > y ? static_cast<R>(y) : static_cast<R>(x);
}

}  // namespace sb
