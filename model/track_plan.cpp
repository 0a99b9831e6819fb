#include "model/track_plan.hpp"

#include <algorithm>

namespace sb {
namespace {

// Steps at metres from..to, each from the two points before it. The step is
// never re-normalised: a curve step lengthens it by sqrt(1 + k^2).
//
// The last two points ride in registers rather than being read back from the
// arrays just written: each step depends on the one before, so the read-back
// sat on that chain and set the pace of the whole plan. The expressions are
// those of the plain form, operation for operation, so every double comes
// out bit for bit the same (straight steps too keep their k * d term: it
// decides the sign of a zero).
void steps(TrackPlan& plan, long long from, long long to, double k) {
    if (to < from) return;
    double* const x = plan.x.data();
    double* const y = plan.y.data();
    auto m = static_cast<std::size_t>(from);
    double x2 = x[m - 2], x1 = x[m - 1], y2 = y[m - 2], y1 = y[m - 1];
    for (const auto end = static_cast<std::size_t>(to); m <= end; ++m) {
        const double dx = x1 - x2;
        const double dy = y1 - y2;
        const double nx = x1 + dx + k * dy;
        const double ny = y1 + dy - k * dx;
        x[m] = nx;
        y[m] = ny;
        x2 = x1, x1 = nx;
        y2 = y1, y1 = ny;
    }
    plan.cursor = to + 1;
}

}  // namespace

void create_plan(TrackPlan& plan, std::int32_t route_length) {
    const auto metres = static_cast<std::size_t>(route_length) + RunOutMetres + 1;
    // Fresh arrays: zero without a pass of their own (see LargeAllocator).
    plan.x = PlanCoordinates(metres);
    plan.y = PlanCoordinates(metres);
    plan.cursor = 0;
    plan.exists = true;
}

void start_plan(TrackPlan& plan) {
    plan.x[0] = 0;
    plan.y[0] = 0;
    plan.x[1] = 0;
    plan.y[1] = 1;
    plan.cursor = 2;
}

CurveResult add_curve(TrackPlan& plan, long long start, long long length, double k) {
    const long long last = plan.last_metre();
    // Steps while the cursor is at most `stop`. Before each step a cursor
    // beyond the plan fails; after it, a cursor beyond the limit fails. Both
    // are found ahead, so the steps between run without tests.
    const auto steps_until = [&](long long stop, double turn) {
        const long long from = plan.cursor;
        if (from > stop) return CurveResult::Added;
        const long long beyond = std::max(from, last + 1);  // first metre that may not be stepped
        const long long limit = std::max<long long>(from, PlanCursorLimit);  // stepping it takes the cursor past the limit
        if (beyond <= stop && beyond <= limit) {
            steps(plan, from, beyond - 1, turn);
            return CurveResult::BeyondPlan;
        }
        if (limit <= stop) {
            steps(plan, from, limit, turn);
            return CurveResult::CursorLimit;
        }
        steps(plan, from, stop, turn);
        return CurveResult::Added;
    };
    const CurveResult straight = steps_until(start, 0.0);
    return straight != CurveResult::Added ? straight : steps_until(start + length, k);
}

void finish_plan(TrackPlan& plan) { steps(plan, plan.cursor, plan.last_metre() - 2, 0.0); }

}  // namespace sb
