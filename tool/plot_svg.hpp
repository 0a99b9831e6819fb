#pragma once
// Draws a compiled scenario as one self-contained SVG for the route author:
// the track plan seen from above and, along the route position, the elevation,
// gradient, line speed, adhesion and every placed object. All labels are Italian.
// The drawing never reads outside the tables it is given and stays small for
// the largest route a build can write.

#include <optional>
#include <string>
#include <vector>

#include "model/tables.hpp"
#include "model/binary_decode.hpp"

namespace sb::tool {

struct PlotInput {
    std::vector<SegmentRecord> segments;  // record 0 first
    ScenarioTable scenario{};
    std::optional<DecodedPlan> plan;  // absent: the profile alone is drawn
    // UTF-8; used in the title when slots 85 and 86 carry no text.
    std::string scenario_name;
    std::string train_number;
};

// Which part of the route is drawn, and how.
struct PlotView {
    // Route positions in metres; the whole table when absent. Clamped to it.
    std::optional<double> from, to;
    // Axis labelled with the line's chainage (the kilometre references) instead of metres from the start.
    bool progressive = false;
    // A position to point out, e.g. where a diagnostic is.
    std::optional<double> highlight;
    // A warning over the drawing (UTF-8), e.g. that the build had errors.
    std::string banner;
};

// The whole SVG document (UTF-8).
std::string plot_svg(const PlotInput& input, const PlotView& view = {});

struct PlotPoint {
    double x = 0, y = 0;
};

// A polyline with points dropped so that every original point stays within
// `tolerance` of the result; the first and last points are always kept.
std::vector<PlotPoint> simplify_polyline(const std::vector<PlotPoint>& points, double tolerance);

}  // namespace sb::tool
