#include <algorithm>
#include <array>
#include <cmath>

#include "tool/plot_common.hpp"

namespace sb::tool {
namespace {

double distance_to_segment_sq(const PlotPoint& p, const PlotPoint& a, const PlotPoint& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length_sq = dx * dx + dy * dy;
    double t = 0;
    if (length_sq > 0) t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length_sq, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

// Drops every point closer than `tolerance` to the last one kept: linear, and
// it brings a million metres down to what the screen can show.
std::vector<PlotPoint> radial_pass(const std::vector<PlotPoint>& points, double tolerance) {
    if (points.size() <= 2) return points;
    std::vector<PlotPoint> out{points.front()};
    const double limit = tolerance * tolerance;
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const double dx = points[i].x - out.back().x, dy = points[i].y - out.back().y;
        if (dx * dx + dy * dy >= limit) out.push_back(points[i]);
    }
    out.push_back(points.back());
    return out;
}

// Douglas–Peucker without recursion, on chunks of bounded length so that no
// input, however contrived, makes it quadratic in the whole route.
std::vector<PlotPoint> douglas_peucker(const std::vector<PlotPoint>& p, double tolerance) {
    const std::size_t n = p.size();
    if (n <= 2) return p;
    constexpr std::size_t Chunk = 1024;
    std::vector<char> keep(n, 0);
    const double limit = tolerance * tolerance;
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    for (std::size_t start = 0; start + 1 < n; start += Chunk) stack.emplace_back(start, std::min(start + Chunk, n - 1));
    for (const auto& [a, b] : stack) keep[a] = keep[b] = 1;
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        if (b <= a + 1) continue;
        double worst = -1;
        std::size_t at = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            const double d = distance_to_segment_sq(p[i], p[a], p[b]);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        if (worst > limit) {
            keep[at] = 1;
            stack.emplace_back(a, at);
            stack.emplace_back(at, b);
        }
    }
    std::vector<PlotPoint> out;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) out.push_back(p[i]);
    return out;
}


}  // namespace

namespace plot {

// Per pixel column, the first, lowest, highest and last point in their order:
// the line looks the same and has at most four points per column.
std::vector<PlotPoint> reduce_columns(const std::vector<PlotPoint>& pts) {
    std::vector<PlotPoint> picked;
    std::size_t i = 0;
    while (i < pts.size()) {
        const double column = std::floor(pts[i].x);
        std::size_t j = i, low = i, high = i;
        while (j < pts.size() && std::floor(pts[j].x) == column) {
            if (pts[j].y < pts[low].y) low = j;
            if (pts[j].y > pts[high].y) high = j;
            ++j;
        }
        std::array<std::size_t, 4> idx{i, low, high, j - 1};
        std::sort(idx.begin(), idx.end());
        for (std::size_t k = 0; k < idx.size(); ++k)
            if (k == 0 || idx[k] != idx[k - 1]) picked.push_back(pts[idx[k]]);
        i = j;
    }
    // Middle points of straight horizontal or vertical runs add nothing.
    std::vector<PlotPoint> out;
    for (const auto& p : picked) {
        while (out.size() >= 2) {
            const auto& a = out[out.size() - 2];
            const auto& b = out.back();
            const bool flat = a.y == b.y && b.y == p.y && a.x <= b.x && b.x <= p.x;
            const bool upright = a.x == b.x && b.x == p.x && (a.y - b.y) * (b.y - p.y) >= 0;
            if (!flat && !upright) break;
            out.pop_back();
        }
        out.push_back(p);
    }
    return out;
}

}  // namespace plot

std::vector<PlotPoint> simplify_polyline(const std::vector<PlotPoint>& points, double tolerance) {
    if (!(tolerance > 0)) return points;
    // Half the tolerance for each pass: their errors add up.
    return douglas_peucker(radial_pass(points, tolerance / 2), tolerance / 2);
}

}  // namespace sb::tool
