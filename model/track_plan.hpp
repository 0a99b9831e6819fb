#pragma once
// The track seen from above, one point per metre, built by stepping along the
// track and turning by a fixed angle per metre inside each curve.

#include <cstdint>

#include "model/tables.hpp"

namespace sb {

// Metres 0 to length + 7000, all empty.
void create_plan(TrackPlan& plan, std::int32_t route_length);
// Metres 0 and 1: the origin and one step along +y.
void start_plan(TrackPlan& plan);

enum class CurveResult { Added, BeyondPlan, CursorLimit };
// Straight steps up to the curve's start, then curve steps with turn k per metre.
CurveResult add_curve(TrackPlan& plan, long long start, long long length, double k);
// Straight steps to the end of the plan, leaving its last two metres empty.
void finish_plan(TrackPlan& plan);

}  // namespace sb
