#pragma once
// The panels of the page, each drawn below the one before: every function
// appends its panel at `top` and returns the height it took.

#include <algorithm>
#include <string>

#include "tool/plot_common.hpp"

namespace sb::tool::plot {

double draw_plan(std::string& out, double top, const DecodedPlan& plan, const Facts& facts);
double draw_profile(std::string& out, double top, const PlotInput& in, const Facts& facts);
double draw_legend(std::string& out, double top, bool with_plan);

// The route position axis of the profile, in the panel's pixels.
struct PositionAxis {
    double left = 0, right = 1;
    double from = 0, to = 1;  // metres shown at left and right
    double x(double metres) const { return left + (std::clamp(metres, from, to) - from) / (to - from) * (right - left); }
};

// The profile's axis for the part of the route drawn; the page maps the pointer through it.
inline constexpr double ProfileLeft = 150, ProfileRight = PanelWidth - 18;
PositionAxis profile_axis(const Facts& facts);

// Rows of symbols for signals, slowdowns, speed boards, reduction points and signboards.
inline constexpr int ObjectLanes = 5;
inline constexpr double LaneHeight = 24;
void draw_object_rows(std::string& out, const PlotInput& in, const PositionAxis& axis, double lanes_top);

}  // namespace sb::tool::plot
