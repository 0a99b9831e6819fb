#pragma once
// Placement of single objects into the segment table. A procedure that
// rejects its object sets ErrorCode and leaves ErrorPosition alone.

#include <cstdint>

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

// Refuses an 81st zone with ErrorCode 23; segments outside the table are skipped.
void memo_montagna(RunState& st, std::int32_t inizio, std::int32_t fine, std::int32_t& tipo);
void memo_rallentamento(RunState& st, std::int32_t posizione, std::int16_t v, std::int32_t l, std::int16_t f_tt,
                        std::int32_t f_ta, std::int32_t d_v);
void memo_segnale(RunState& st, std::int32_t posizione, std::int32_t sx, std::int32_t s1, std::int32_t s2,
                  std::int32_t s3, std::int32_t rapp, std::int32_t dx, std::int32_t d1, std::int32_t d2,
                  std::int32_t d3, std::int32_t& tempo);
// Returns false when a board value does not fit 16 bits (a read failure for the caller).
bool memo_indicatori_v_max(RunState& st, std::int32_t posizione, std::int32_t vas, std::int32_t vbs,
                           std::int32_t vcs, std::int16_t strisces, std::int32_t vad, std::int32_t vbd,
                           std::int32_t vcd, std::int16_t strisced);
void progressive_ordina(RunState& st);

template <typename X, typename Y>
auto minimo(X x, Y y) {
    using R = decltype(x + y);
    return x > y ? static_cast<R>(y) : static_cast<R>(x);
}

}  // namespace sb
