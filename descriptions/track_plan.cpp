/*
 * Traces the route's plan as one x/y point per metre. start_plan must seed the first two points
 * before add_curve or finish_plan, because each step extends the two points before it.
 */
#include "descriptions/track_plan.hpp"

namespace sb {
namespace {

// The step is never re-normalised: a curve step lengthens it by sqrt(1 + k^2).
inline void step(TrackPlan& plan, double k) {
    const auto c = static_cast<std::size_t>(plan.cursor);
    // With start_plan's seed the direction is (0,1), so k = 0.1 puts the next point at (0.1, 2),
    // and k = 0 continues straight.
    const double dx = plan.x[c - 1] - plan.x[c - 2];
    const double dy = plan.y[c - 1] - plan.y[c - 2];
    plan.x[c] = plan.x[c - 1] + dx + k * dy;
    plan.y[c] = plan.y[c - 1] + dy - k * dx;
    ++plan.cursor;
}

}  // namespace

void create_plan(TrackPlan& plan, std::int32_t route_length) {
    const auto metres = static_cast<std::size_t>(route_length) + RunOutMetres + 1;
    plan.x.assign(metres, 0.0);
    plan.y.assign(metres, 0.0);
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
    // The bound is checked before each step, so no point is written past index last. A curve
    // starting behind the cursor gets only its remaining metres.
    const auto steps_until = [&](long long stop, double turn) {
        while (plan.cursor <= stop) {
            if (plan.cursor > last) return CurveResult::BeyondPlan;
            step(plan, turn);
            if (plan.cursor > PlanCursorLimit) return CurveResult::CursorLimit;
        }
        return CurveResult::Added;
    };
    const CurveResult straight = steps_until(start, 0.0);
    return straight != CurveResult::Added ? straight : steps_until(start + length, k);
}

void finish_plan(TrackPlan& plan) {
    while (plan.cursor <= plan.last_metre() - 2) step(plan, 0.0);
}

}  // namespace sb
