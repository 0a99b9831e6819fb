#include "compile/compile_step.hpp"
#include "compile/error_messages.hpp"
#include "compile/placement.hpp"
#include "compile/rule_advice.hpp"

namespace sb {

namespace {

constexpr std::int16_t PointValue = 180;
constexpr std::int16_t FastSlowdown = 110;  // from this speed on, no repeated points

void place_point(SegmentTable& seg, long long s, RuleAdvice& advice) {
    seg[s].Kind = ReductionPoint;
    seg[s].ValueA = PointValue;
    advice.placed(s);
}

std::int32_t metres(long long segment) { return static_cast<std::int32_t>(segment * SegmentLength); }

// Rule 1: a point just before every signal up to 20 segments ahead of a warning board.
void points_before_signals(RunState& st, long long i, RuleAdvice& advice) {
    SegmentTable& seg = st.Segments;
    for (long long k = 1; k <= 20; ++k) {
        const long long d = i - k;
        if (d < 3) return;
        if (seg[d].Kind != SignalSegment) continue;
        if (seg.is_free(d - 1)) {
            place_point(seg, d - 1, advice);
        } else if (seg.is_free(d - 2)) {
            place_point(seg, d - 2, advice);
        } else if (seg[d - 1].Kind == ReductionPoint) {
            seg[d - 1].ValueA = static_cast<std::int16_t>(minimo(PointValue, seg[d - 1].ValueA));
        } else if (seg[d - 2].Kind == ReductionPoint) {
            seg[d - 2].ValueA = static_cast<std::int16_t>(minimo(PointValue, seg[d - 2].ValueA));
        } else {
            set_error(st, 11, metres(d));
            advice.error(11, d, metres(d), {d - 1, d - 2});
        }
    }
}

// Rule 2: one point in each of three windows ahead of a slowdown start.
void points_ahead_of_start(RunState& st, long long i, RuleAdvice& advice) {
    SegmentTable& seg = st.Segments;
    for (const long long near : {5, 11, 18}) {
        const long long far = near + 2;
        if (i <= far) continue;
        bool placed = false;
        for (long long back = near; back <= far && !placed; ++back) {
            if (seg.is_free(i - back)) {
                place_point(seg, i - back, advice);
                placed = true;
            }
        }
        if (!placed) {
            set_error(st, 12, metres(i));
            advice.error(12, i, metres(i), {i - near, i - near - 1, i - far});
        }
    }
}

// Rule 3: a point every 8 segments along a slow slowdown. Returns the segment
// where the scan stopped: the slowdown end, or N when no end follows.
long long points_along_slowdown(RunState& st, long long i, RuleAdvice& advice) {
    SegmentTable& seg = st.Segments;
    const long long n = seg.last();
    long long m = 0;
    long long k = i;
    while (k < n) {
        ++k;
        ++m;
        if (m == 8) {
            if (seg.is_free(k)) {
                place_point(seg, k, advice);
                m = 0;
            } else if (seg.is_free(k - 1)) {
                place_point(seg, k - 1, advice);
                m = 1;
            } else if (seg.is_free(k + 1)) {
                place_point(seg, k + 1, advice);
                m = -1;
            } else {
                set_error(st, 13, metres(k));
                advice.error(13, i, metres(k), {k, k - 1, k + 1});
            }
        }
        if (seg[k].Kind == SlowdownEnd) break;
    }
    return k;
}

// The same end as rule 3 finds, without placing anything.
long long slowdown_end(const SegmentTable& seg, long long i) {
    long long k = i;
    while (k < seg.last()) {
        ++k;
        if (seg[k].Kind == SlowdownEnd) break;
    }
    return k;
}

// Rule 4: a point before the first signal within 12 segments after the end k.
void point_before_next_signal(RunState& st, long long i, long long k, RuleAdvice& advice) {
    SegmentTable& seg = st.Segments;
    long long m = 0;
    for (long long q = k; q <= k + 12 && q <= seg.last(); ++q) {
        if (seg[q].Kind == SignalSegment) {
            m = q - 1;
            break;
        }
    }
    if (m <= 0) return;
    if (seg.is_free(m)) {
        place_point(seg, m, advice);
    } else if (seg.is_free(m - 1)) {
        place_point(seg, m - 1, advice);
    } else {
        set_error(st, 13, metres(k));
        advice.error(13, i, metres(k), {m, m - 1});
    }
}

}  // namespace

void post_processing(RunState& st, Diagnostics* diagnostics) {
    SegmentTable& seg = st.Segments;
    RuleAdvice advice(seg, diagnostics);
    for (long long i = 1; i <= static_cast<long long>(seg.last()) - 2; ++i) {
        if (seg[i].Kind == SlowdownWarning) points_before_signals(st, i, advice);
        if (seg[i].Kind == SlowdownStart) {
            points_ahead_of_start(st, i, advice);
            // A fast slowdown gets no repeated points, but the point before the
            // next signal is still wanted, so its end is looked up the same way
            // rule 3 would have found it.
            const long long end =
                seg[i].ValueA < FastSlowdown ? points_along_slowdown(st, i, advice) : slowdown_end(seg, i);
            point_before_next_signal(st, i, end, advice);
        }
    }
}

}  // namespace sb
