#pragma once
// What the parts of the drawing share: the page's measures, the facts read
// from the tables, and the small texts every panel writes.

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "tool/plot_svg.hpp"

namespace sb::tool::plot {

inline constexpr double PageWidth = 1400;  // a laptop screen's width
inline constexpr double Margin = 20;
inline constexpr double PanelWidth = PageWidth - 2 * Margin;
inline constexpr double SegmentMetres = SegmentLength;

// The plan is simplified until it has at most this many points in all;
// together with the other caps this keeps a 1000 km route well under 2 MB.
inline constexpr std::size_t MaxPlanPoints = 12000;
inline constexpr double PlanTolerancePx = 0.4;  // below what anyone can see
inline constexpr double MaxPlanDrawingHeight = 520;
// Markers closer than this along the profile are drawn as one, with one tooltip.
inline constexpr double MarkerBucketPx = 4;
inline constexpr std::size_t MaxTitlesPerMarker = 4;

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Texts and numbers (plot_text.cpp)

Text trimmed(const Text& text);
// A text of the tables (Windows-1252), trimmed and cut to `max_chars`, as escaped UTF-8.
std::string shown(const Text& cp1252, std::size_t max_chars);
// "(Deviazione   )(Sx Agrigento)" is how boards are written: show it as "Deviazione / Sx Agrigento".
Text signboard_rows(const Text& raw);
// Rough width of a label; good enough to keep labels apart.
double text_width(std::string_view utf8, double font_px);
// Italian decimals: "43,0".
std::string decimal_it(double v, int decimals);
std::string whole(double v);
// A tick label: whole numbers when the step allows it.
std::string tick_label(double v, double step);
// Station time in seconds as hh:mm; nothing for 0 (no time) or a negative value.
std::string clock_text(std::int32_t seconds);
std::string metres_text(double m);
// 1, 2 or 5 times a power of ten, at least `raw`.
double nice_at_least(double raw);

struct AxisRange {
    double lo = 0, hi = 1, step = 1;
};
AxisRange nice_range(double lo, double hi, int ticks);

// What the tables say (plot_facts.cpp)

struct Station {
    int slot = 0;
    std::int32_t position = 0, zone_start = 0, zone_end = 0;
    std::uint8_t kind = 0;
    std::int32_t seconds = 0;
    Text name;
};

// The line's own kilometre values: a kilometre reference holds from its
// position to the next one's, rising or falling with the route position.
class Chainage {
public:
    explicit Chainage(const ScenarioTable& scenario);
    bool any() const { return !refs_.empty(); }
    double at(double position) const;  // metres of chainage
    // Positions in [from, to] where the chainage is a multiple of `step`, with that chainage.
    std::vector<std::pair<double, double>> round_values(double from, double to, double step) const;
    // Positions where one reference takes over from another.
    std::vector<double> changes() const;

private:
    struct Reference {
        double start, km, sign;
    };
    std::vector<Reference> refs_;  // by start, ascending
};

struct Facts {
    long long last_segment = 0;  // N
    double route_length = 0;     // metres; where the run-out begins
    double profile_end = SegmentMetres;
    bool length_from_table = false;
    // Where the build stopped writing the profile before the route's end, when it did.
    std::optional<double> unwritten_from;
    std::vector<Station> stations;
    std::size_t signals = 0, signboards = 0;
    // The part of the route drawn, and the labels of its axis.
    double from = 0, to = SegmentMetres;
    bool progressive = false;
    std::optional<double> highlight;
    Chainage chainage{ScenarioTable{}};
    bool shows(double position) const { return position >= from && position <= to; }
    // Axis ticks: (position, value shown) every `step` metres of the chosen labelling.
    std::vector<std::pair<double, double>> ticks(double step) const;
    std::string tick_text(double value, double step) const;
};

Facts gather(const PlotInput& in, const PlotView& view);

// Station names are cut where an upright label would no longer fit above the profile.
inline constexpr std::size_t MaxStationLabel = 28;
std::string station_label(const Station& s);
std::string station_title(const Station& s);

// Geometry (plot_geometry.cpp)

// Per pixel column, the first, lowest, highest and last point in their order:
// the line looks the same and has at most four points per column.
std::vector<PlotPoint> reduce_columns(const std::vector<PlotPoint>& pts);

struct Box {
    double x0, y0, x1, y1;
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    double overlap_area(const Box& o) const {
        const double w = std::min(x1, o.x1) - std::max(x0, o.x0), h = std::min(y1, o.y1) - std::max(y0, o.y0);
        return w > 0 && h > 0 ? w * h : 0;
    }
    bool inside(double w, double h) const { return x0 >= 2 && y0 >= 2 && x1 <= w - 2 && y1 <= h - 2; }
};

}  // namespace sb::tool::plot
