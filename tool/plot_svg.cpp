#include "tool/plot_svg.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string_view>

#include "platform/encoding.hpp"

namespace sb::tool {
namespace {

// ---- page geometry ----------------------------------------------------------

constexpr double PageWidth = 1400;  // a laptop screen's width
constexpr double Margin = 20;
constexpr double PanelWidth = PageWidth - 2 * Margin;
constexpr double SegmentMetres = SegmentLength;

// The plan is simplified until it has at most this many points in all;
// together with the other caps this keeps a 1000 km route well under 2 MB.
constexpr std::size_t MaxPlanPoints = 12000;
constexpr double PlanTolerancePx = 0.4;  // below what anyone can see
constexpr double MaxPlanDrawingHeight = 520;
// Markers closer than this along the profile are drawn as one, with one tooltip.
constexpr double MarkerBucketPx = 4;
constexpr std::size_t MaxTitlesPerMarker = 4;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// ---- text -------------------------------------------------------------------

// A coordinate with one decimal: plenty at screen resolution, and short.
std::string num(double v) {
    if (!std::isfinite(v)) v = 0;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    std::string s(buffer);
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    if (s == "-0") s = "0";
    return s;
}

// Escapes UTF-8 for element content; control characters, which XML forbids, become blanks.
std::string xml(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 && c != '\n') out += ' ';
                else out += c;
        }
    }
    return out;
}

Text trimmed(const Text& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == Text::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A text of the tables (Windows-1252), trimmed and cut to `max_chars`, as escaped UTF-8.
std::string shown(const Text& cp1252, std::size_t max_chars) {
    Text t = trimmed(cp1252);
    bool cut = false;
    if (t.size() > max_chars) {
        t.resize(max_chars);
        cut = true;
    }
    return xml(to_utf8(t)) + (cut ? "…" : "");
}

// "(Deviazione   )(Sx Agrigento)" is how boards are written: show it as "Deviazione / Sx Agrigento".
Text signboard_rows(const Text& raw) {
    const Text t = trimmed(raw);
    if (t.size() < 2 || t.front() != '(' || t.back() != ')') return t;
    Text out;
    std::size_t i = 0;
    while (i < t.size()) {
        if (t[i] != '(') return t;
        const auto close = t.find(')', i);
        if (close == Text::npos) return t;
        const Text row = trimmed(t.substr(i + 1, close - i - 1));
        if (!row.empty()) out += (out.empty() ? "" : " / ") + row;
        i = close + 1;
    }
    return out;
}

std::size_t code_points(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Rough width of a label; good enough to keep labels apart.
double text_width(std::string_view utf8, double font_px) { return static_cast<double>(code_points(utf8)) * 0.62 * font_px; }

// Italian decimals: "43,0".
std::string decimal_it(double v, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    std::string s(buffer);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

std::string whole(double v) {
    if (!std::isfinite(v)) return "0";
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.0f", v);
    std::string s(buffer);
    return s == "-0" ? "0" : s;
}

// A tick label: whole numbers when the step allows it.
std::string tick_label(double v, double step) {
    if (step >= 1) return whole(v);
    const int decimals = step >= 0.1 ? 1 : 2;
    std::string s = decimal_it(v, decimals);
    return s == "-0,0" || s == "-0,00" ? s.substr(1) : s;
}

// Station time in seconds as hh:mm; nothing for 0 (no time) or a negative value.
std::string clock_text(std::int32_t seconds) {
    if (seconds <= 0) return {};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60));
    return buffer;
}

std::string metres_text(double m) { return whole(m) + " m"; }

// 1, 2 or 5 times a power of ten, at least `raw`.
double nice_at_least(double raw) {
    if (!(raw > 0)) return 1;
    if (!std::isfinite(raw)) return raw;  // nothing fits: a step no loop ever takes twice
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double f : {1.0, 2.0, 5.0, 10.0})
        if (f * magnitude >= raw * (1 - 1e-9)) return f * magnitude;
    return 10 * magnitude;
}

struct AxisRange {
    double lo = 0, hi = 1, step = 1;
};

AxisRange nice_range(double lo, double hi, int ticks) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {};
    if (hi - lo < 1e-9) {
        lo -= 1;
        hi += 1;
    }
    AxisRange r;
    r.step = nice_at_least((hi - lo) / ticks);
    r.lo = std::floor(lo / r.step) * r.step;
    r.hi = std::ceil(hi / r.step) * r.step;
    if (r.hi - r.lo < r.step) r.hi = r.lo + r.step;
    return r;
}

// ---- what the tables say -----------------------------------------------------

struct Station {
    int slot = 0;
    std::int32_t position = 0, zone_start = 0, zone_end = 0;
    std::uint8_t kind = 0;
    std::int32_t seconds = 0;
    Text name;
};

struct Facts {
    long long last_segment = 0;  // N
    double route_length = 0;     // metres; where the run-out begins
    double profile_end = SegmentMetres;
    bool length_from_table = false;
    std::vector<Station> stations;
    std::size_t signals = 0, signboards = 0;
};

Facts gather(const PlotInput& in) {
    Facts f;
    f.last_segment = in.segments.empty() ? 0 : static_cast<long long>(in.segments.size()) - 1;
    f.profile_end = static_cast<double>(f.last_segment + 1) * SegmentMetres;
    const double from_table = std::max(0.0, static_cast<double>(f.last_segment) * SegmentMetres - RunOutMetres);
    const double stated = in.scenario[TrainSlot].Num2;
    // A scenario compiled with errors may carry no usable length; the table's size still tells it.
    if (stated > 0 && stated <= f.profile_end) {
        f.route_length = stated;
    } else {
        f.route_length = from_table;
        f.length_from_table = true;
    }

    std::array<bool, FirstSignboardSlot> marked{};
    for (const auto& r : in.segments) {
        if (r.Kind == StationMark && r.ValueA >= FirstStationSlot && r.ValueA < FirstSignboardSlot)
            marked[static_cast<std::size_t>(r.ValueA)] = true;
        f.signals += r.Kind == SignalSegment ? 1 : 0;
        f.signboards += r.Kind == SignboardSegment ? 1 : 0;
    }
    for (int slot = FirstStationSlot; slot < FirstSignboardSlot; ++slot) {
        ScenarioEntry numbers = in.scenario[static_cast<std::size_t>(slot)];
        const Text name = numbers.text;
        numbers.text.clear();
        // Signboard slots hold only a text; a station always has numbers or a marker.
        if (!holds_anything(numbers) && !marked[static_cast<std::size_t>(slot)]) continue;
        f.stations.push_back(
            {slot, numbers.Num3, numbers.Num1, numbers.Num2, numbers.Flag, numbers.Num4, name});
    }
    std::stable_sort(f.stations.begin(), f.stations.end(),
                     [](const Station& a, const Station& b) { return a.position < b.position; });
    return f;
}

// Station names are cut where an upright label would no longer fit above the profile.
constexpr std::size_t MaxStationLabel = 28;

std::string station_label(const Station& s) {
    std::string label = shown(s.name, MaxStationLabel);
    if (label.empty()) label = "stazione " + std::to_string(s.slot);
    const std::string time = clock_text(s.seconds);
    if (!time.empty()) label += "  " + time;
    return label;
}

std::string station_title(const Station& s) {
    std::string t = shown(s.name, 80);
    if (t.empty()) t = "stazione senza nome";
    t += "\nposizione " + metres_text(s.position) + ", zona da " + metres_text(s.zone_start) + " a " +
         metres_text(s.zone_end) + "\ntipo " + std::to_string(s.kind) + ", slot " + std::to_string(s.slot);
    const std::string time = clock_text(s.seconds);
    t += time.empty() ? "\nnessun orario" : "\norario " + time;
    return t;
}

// ---- polyline helpers ------------------------------------------------------------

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

void points_attribute(std::string& out, const std::vector<PlotPoint>& pts) {
    out += " points=\"";
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i) out += ' ';
        out += num(pts[i].x);
        out += ',';
        out += num(pts[i].y);
    }
    out += '"';
}

void polyline(std::string& out, const char* cls, const std::vector<PlotPoint>& pts) {
    if (pts.size() < 2) return;
    out += "<polyline class=\"";
    out += cls;
    out += '"';
    points_attribute(out, pts);
    out += "/>\n";
}

struct Box {
    double x0, y0, x1, y1;
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    double overlap_area(const Box& o) const {
        const double w = std::min(x1, o.x1) - std::max(x0, o.x0), h = std::min(y1, o.y1) - std::max(y0, o.y0);
        return w > 0 && h > 0 ? w * h : 0;
    }
    bool inside(double w, double h) const { return x0 >= 2 && y0 >= 2 && x1 <= w - 2 && y1 <= h - 2; }
};

void open_panel(std::string& out, const char* id, double top, double height) {
    out += "<svg id=\"" + std::string(id) + "\" x=\"" + num(Margin) + "\" y=\"" + num(top) + "\" width=\"" +
           num(PanelWidth) + "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(PanelWidth) + ' ' +
           num(height) + "\">\n";
    out += "<rect class=\"pannello\" x=\"0.5\" y=\"0.5\" width=\"" + num(PanelWidth - 1) + "\" height=\"" +
           num(height - 1) + "\"/>\n";
}

void text_at(std::string& out, double x, double y, const std::string& cls, const std::string& escaped,
             const char* anchor = nullptr) {
    out += "<text x=\"" + num(x) + "\" y=\"" + num(y) + '"';
    if (!cls.empty()) out += " class=\"" + cls + '"';
    if (anchor) out += " text-anchor=\"" + std::string(anchor) + '"';
    out += '>' + escaped + "</text>\n";
}

// ---- plan panel ------------------------------------------------------------------

class PlanPanel {
public:
    PlanPanel(const DecodedPlan& plan, const Facts& facts) : plan_(plan), facts_(facts) {}

    double draw(std::string& out, double top) {
        const std::size_t metres = plan_.metres();
        std::size_t first = metres;
        for (std::size_t m = 0; m < metres; ++m)
            if (plan_.has_point(m)) {
                first = m;
                break;
            }
        if (first == metres) return message(out, top, "La planimetria non contiene alcun punto: nulla da disegnare.");
        route_end_ = static_cast<std::size_t>(std::clamp(facts_.route_length, 0.0, static_cast<double>(metres - 1)));
        if (!place(first))
            return message(out, top, "La planimetria ha coordinate troppo grandi per essere disegnate.");

        open_panel(out, "planimetria", top, height_);
        lines(out);
        // The panel's own texts first, then station names, then kilometre numbers where room is left.
        taken_.push_back({0, 0, PanelWidth, Head - 4});
        taken_.push_back({0, height_ - Foot + 6, 420, height_});
        std::size_t last = first;
        for (std::size_t m = plan_.metres(); m-- > first;)
            if (plan_.has_point(m)) {
                last = m;
                break;
            }
        if (last < route_end_) {
            // A build stopped by an error leaves the rest of the plan empty: say where it stops.
            const std::string note = "la planimetria si ferma a " + metres_text(static_cast<double>(last)) +
                                     ", prima della fine della linea (" +
                                     metres_text(static_cast<double>(route_end_)) + ")";
            text_at(out, PanelWidth - 12, height_ - 14, "avvertenza", xml(note), "end");
            taken_.push_back({PanelWidth - 24 - text_width(note, 12), height_ - 30, PanelWidth, height_});
        }
        std::string names, kilometres;
        stations(names);
        km_ticks(kilometres);
        out += kilometres;
        route_end_mark(out);
        out += names;
        scale_bar(out);
        text_at(out, 12, 22, "nome-pannello", "Planimetria");
        text_at(out, PanelWidth - 12, 22, "nota",
                xml("vista dall'alto, ruotata con l'inizio della linea a sinistra; tacche ogni " +
                    decimal_km(tick_km_) + " di progressiva, numerate ogni " + decimal_km(label_km_)),
                "end");
        out += "</svg>\n";
        return height_;
    }

private:
    static constexpr double PadX = 70, PadY = 36, Head = 34, Foot = 40;

    static std::string decimal_km(double km) { return whole(km) + " km"; }

    static double message(std::string& out, double top, const char* text) {
        const double h = 80;
        open_panel(out, "planimetria", top, h);
        text_at(out, 12, 22, "nome-pannello", "Planimetria");
        text_at(out, 12, 52, "nota", xml(text));
        out += "</svg>\n";
        return h;
    }

    // Rotation so that the chord from the start to the route end runs left to
    // right (the frame of the plan is only relative to the first heading), then
    // one scale for both axes. False when the extent overflows a double.
    bool place(std::size_t first) {
        std::size_t end = first;
        for (std::size_t m = route_end_;; --m) {
            if (plan_.has_point(m)) {
                end = m;
                break;
            }
            if (m <= first) break;
        }
        x0_ = plan_.x[first];
        y0_ = plan_.y[first];
        const double dx = plan_.x[end] - x0_, dy = plan_.y[end] - y0_;
        const double angle = std::hypot(dx, dy) >= 1 ? std::atan2(dy, dx) : std::numbers::pi / 2;
        cos_ = std::cos(angle);
        sin_ = std::sin(angle);

        double umin = 0, umax = 0, vmin = 0, vmax = 0;
        bool any = false;
        for (std::size_t m = 0; m < plan_.metres(); ++m) {
            if (!plan_.has_point(m)) continue;
            const auto [u, v] = rotated(m);
            if (!std::isfinite(u) || !std::isfinite(v)) return false;
            if (!any) {
                umin = umax = u;
                vmin = vmax = v;
                any = true;
            }
            umin = std::min(umin, u);
            umax = std::max(umax, u);
            vmin = std::min(vmin, v);
            vmax = std::max(vmax, v);
        }
        const double du = std::max(umax - umin, 1.0), dv = std::max(vmax - vmin, 1.0);
        if (!std::isfinite(du) || !std::isfinite(dv) || !std::isfinite(umin + umax) || !std::isfinite(vmin + vmax))
            return false;
        scale_ = std::min((PanelWidth - 2 * PadX) / du, MaxPlanDrawingHeight / dv);
        const double drawing = std::max(dv * scale_, 60.0);
        height_ = Head + PadY + drawing + PadY + Foot;
        ox_ = PanelWidth / 2 - (umin + umax) / 2 * scale_;
        oy_ = Head + PadY + drawing / 2 + (vmin + vmax) / 2 * scale_;
        return true;
    }

    PlotPoint rotated(std::size_t m) const {
        const double x = plan_.x[m] - x0_, y = plan_.y[m] - y0_;
        return {cos_ * x + sin_ * y, -sin_ * x + cos_ * y};
    }
    PlotPoint screen(std::size_t m) const {
        const auto r = rotated(m);
        return {ox_ + r.x * scale_, oy_ - r.y * scale_};
    }

    // A drawn point near metre m, searching both ways, when the plan has one close by.
    std::optional<std::size_t> near_metre(double position, std::size_t reach = 200) const {
        const std::size_t metres = plan_.metres();
        const auto m = static_cast<std::size_t>(std::clamp(position, 0.0, static_cast<double>(metres - 1)));
        for (std::size_t d = 0; d <= reach; ++d) {
            if (m + d < metres && plan_.has_point(m + d)) return m + d;
            if (d <= m && plan_.has_point(m - d)) return m - d;
        }
        return std::nullopt;
    }

    // Unit direction of travel at metre m on the screen.
    PlotPoint direction(std::size_t m) const {
        const std::size_t metres = plan_.metres();
        for (const std::size_t reach : {25, 5, 1}) {
            const std::size_t a = m >= reach ? m - reach : 0, b = std::min(m + reach, metres - 1);
            if (a == b || !plan_.has_point(a) || !plan_.has_point(b)) continue;
            const auto pa = screen(a), pb = screen(b);
            const double len = std::hypot(pb.x - pa.x, pb.y - pa.y);
            if (len > 1e-9) return {(pb.x - pa.x) / len, (pb.y - pa.y) / len};
        }
        return {1, 0};
    }

    void lines(std::string& out) {
        std::vector<std::vector<PlotPoint>> route, runout;
        const std::size_t metres = plan_.metres();
        std::vector<PlotPoint> current_route, current_runout;
        const auto flush = [&] {
            if (current_route.size() >= 2) route.push_back(std::move(current_route));
            if (current_runout.size() >= 2) runout.push_back(std::move(current_runout));
            current_route.clear();
            current_runout.clear();
        };
        for (std::size_t m = 0; m < metres; ++m) {
            if (!plan_.has_point(m)) {
                flush();
                continue;
            }
            const auto p = screen(m);
            if (m <= route_end_) current_route.push_back(p);
            if (m >= route_end_) current_runout.push_back(p);
        }
        flush();

        double tolerance = PlanTolerancePx;
        std::vector<std::vector<PlotPoint>> simple_route, simple_runout;
        for (;;) {
            std::size_t total = 0;
            simple_route.clear();
            simple_runout.clear();
            for (const auto& l : route) total += (simple_route.emplace_back(simplify_polyline(l, tolerance))).size();
            for (const auto& l : runout) total += (simple_runout.emplace_back(simplify_polyline(l, tolerance))).size();
            // A route coiled on itself can still need more points than the cap; coarser is then no loss.
            if (total <= MaxPlanPoints || tolerance > PanelWidth) break;
            tolerance *= 2;
        }
        for (const auto& l : simple_runout) polyline(out, "prolungamento", l);
        for (const auto& l : simple_route) polyline(out, "linea", l);
    }

    void km_ticks(std::string& out) {
        const double px_per_km = 1000 * scale_;
        const double route_km = static_cast<double>(route_end_) / 1000;
        // Every kilometre when they stay 6 px apart, else the nearest round step that does.
        tick_km_ = nice_at_least(std::max({1.0, 6 / px_per_km, route_km / 2000}));
        label_km_ = nice_at_least(std::max({tick_km_, 45 / px_per_km, route_km / 200}));
        std::string ticks;
        for (long long k = 1;; ++k) {
            const double position = static_cast<double>(k) * tick_km_ * 1000;
            if (position > static_cast<double>(route_end_)) break;
            const auto m = static_cast<std::size_t>(position);
            if (!plan_.has_point(m)) continue;
            const auto p = screen(m);
            const auto t = direction(m);
            const PlotPoint left{t.y, -t.x};
            ticks += "M" + num(p.x - left.x * 5) + ' ' + num(p.y - left.y * 5) + "L" + num(p.x + left.x * 5) + ' ' +
                     num(p.y + left.y * 5);
            const double km = static_cast<double>(k) * tick_km_;
            if (std::fmod(km + 1e-9, label_km_) > 1e-6) continue;
            const std::string label = "km " + whole(km);
            const PlotPoint c{p.x + left.x * 15, p.y + left.y * 15};
            const double w = text_width(label, 10);
            const Box b{c.x - w / 2, c.y - 6, c.x + w / 2, c.y + 6};
            if (!b.inside(PanelWidth, height_) ||
                std::any_of(taken_.begin(), taken_.end(), [&](const Box& o) { return o.overlaps(b); }))
                continue;
            taken_.push_back(b);
            text_at(out, c.x, c.y + 3.5, "km", label, "middle");
        }
        if (!ticks.empty()) out += "<path class=\"tacca\" d=\"" + ticks + "\"/>\n";
    }

    void route_end_mark(std::string& out) {
        const auto m = near_metre(static_cast<double>(route_end_));
        if (!m) return;
        const auto p = screen(*m);
        const auto t = direction(*m);
        out += "<line class=\"fine-linea\" x1=\"" + num(p.x - t.y * 9) + "\" y1=\"" + num(p.y + t.x * 9) +
               "\" x2=\"" + num(p.x + t.y * 9) + "\" y2=\"" + num(p.y - t.x * 9) + "\"><title>fine della linea a " +
               metres_text(static_cast<double>(route_end_)) + "; oltre, il prolungamento</title></line>\n";
    }

    void stations(std::string& out) {
        for (const auto& s : facts_.stations) {
            const auto m = near_metre(s.position);
            if (!m) continue;
            const auto p = screen(*m);
            taken_.push_back({p.x - 5, p.y - 5, p.x + 5, p.y + 5});
        }
        for (const auto& s : facts_.stations) {
            const auto m = near_metre(s.position);
            if (!m) continue;
            const auto p = screen(*m);
            const auto t = direction(*m);
            const std::string name = station_label_short(s);
            // Bold capitals run wider than the average letter.
            const double w = text_width(name, 11) * 1.15 + 4, h = 14;
            // Right of the track first, then left, further out, then slid along the track; when
            // every place is crowded, the one that covers least of what is already there.
            Box chosen{};
            PlotPoint centre{};
            double least = std::numeric_limits<double>::infinity();
            for (const double distance : {12.0, 26.0, 44.0, 66.0, 92.0}) {
                for (const double slide : {0.0, 0.5, -0.5}) {
                    for (const double side : {1.0, -1.0}) {
                        const PlotPoint normal{-t.y * side, t.x * side};
                        // Out along the normal until the box's nearest edge is `distance` from the track.
                        const double reach = distance + std::abs(normal.x) * w / 2 + std::abs(normal.y) * h / 2 - 6;
                        const double along = slide * (w + 8);
                        const PlotPoint c{p.x + normal.x * reach + t.x * along, p.y + normal.y * reach + t.y * along};
                        const Box b{c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
                        if (!b.inside(PanelWidth, height_)) continue;
                        double covered = 0;
                        for (const Box& o : taken_) covered += b.overlap_area(o);
                        // Farther places must be clearly better to win over near ones.
                        const double cost = covered + distance * 0.01;
                        if (cost < least) {
                            least = cost;
                            chosen = b;
                            centre = c;
                        }
                    }
                    if (least < 1) break;
                }
                if (least < 1) break;
            }
            if (!std::isfinite(least)) {
                const PlotPoint c{std::clamp(p.x, w / 2 + 2, PanelWidth - w / 2 - 2),
                                  std::clamp(p.y - 16, h / 2 + 2, height_ - h / 2 - 2)};
                chosen = {c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
                centre = c;
            }
            taken_.push_back(chosen);
            out += "<g class=\"stazione-planimetria\"><title>" + station_title(s) + "</title>";
            // A leader line when the label had to move away from its station.
            const double away = std::hypot(centre.x - p.x, centre.y - p.y);
            if (away > 30) {
                const double ex = std::clamp(p.x, chosen.x0, chosen.x1), ey = std::clamp(p.y, chosen.y0, chosen.y1);
                out += "<line class=\"richiamo\" x1=\"" + num(p.x) + "\" y1=\"" + num(p.y) + "\" x2=\"" + num(ex) +
                       "\" y2=\"" + num(ey) + "\"/>";
            }
            out += "<circle class=\"punto-stazione\" cx=\"" + num(p.x) + "\" cy=\"" + num(p.y) + "\" r=\"4\"/>";
            out += "<text class=\"nome-stazione\" x=\"" + num(centre.x) + "\" y=\"" + num(centre.y + 4) +
                   "\" text-anchor=\"middle\">" + name + "</text></g>\n";
        }
    }

    static std::string station_label_short(const Station& s) {
        std::string label = shown(s.name, MaxStationLabel);
        return label.empty() ? "stazione " + std::to_string(s.slot) : label;
    }

    void scale_bar(std::string& out) {
        const double metres = nice_at_least(160 / scale_);
        const double w = metres * scale_;
        const double x = 16, y = height_ - 18;
        out += "<g class=\"scala\"><rect class=\"scala-piena\" x=\"" + num(x) + "\" y=\"" + num(y - 4) +
               "\" width=\"" + num(w / 2) + "\" height=\"5\"/><rect class=\"scala-vuota\" x=\"" + num(x + w / 2) +
               "\" y=\"" + num(y - 4) + "\" width=\"" + num(w / 2) + "\" height=\"5\"/>";
        const std::string label = metres >= 1000 ? whole(metres / 1000) + " km" : whole(metres) + " m";
        out += "<text x=\"" + num(x) + "\" y=\"" + num(y - 8) + "\" text-anchor=\"middle\" class=\"piccolo\">0</text>";
        out += "<text x=\"" + num(x + w) + "\" y=\"" + num(y - 8) + "\" text-anchor=\"middle\" class=\"piccolo\">" +
               label + "</text>";
        out += "<text x=\"" + num(x + w + 22) + "\" y=\"" + num(y + 1) +
               "\" class=\"piccolo\">scala uguale sui due assi</text></g>\n";
    }

    const DecodedPlan& plan_;
    const Facts& facts_;
    std::size_t route_end_ = 0;
    double x0_ = 0, y0_ = 0, cos_ = 1, sin_ = 0;
    double scale_ = 1, ox_ = 0, oy_ = 0, height_ = 200;
    double tick_km_ = 1, label_km_ = 1;
    std::vector<Box> taken_;
};

// ---- profile panel --------------------------------------------------------------

struct Band {
    double top = 0, height = 0;
    AxisRange range;
    bool empty = false;  // the file holds no value for it
    double y(double v) const { return top + height - (v - range.lo) / (range.hi - range.lo) * height; }
};

// One object along the profile, before nearby ones are merged.
struct Mark {
    double x = 0;
    std::uint8_t kind = 0;
    std::string title;
    std::string label;  // short text above the symbol, when there is room
};

struct Bar {
    double x0 = 0, x1 = 0;
    std::string title, label;
};

class ProfilePanel {
public:
    ProfilePanel(const PlotInput& in, const Facts& facts) : in_(in), facts_(facts) {}

    double draw(std::string& out, double top) {
        layout();
        open_panel(out, "profilo", top, height_);
        text_at(out, 12, 22, "nome-pannello", "Profilo lungo la linea");
        text_at(out, PanelWidth - 12, 22, "nota",
                xml("progressiva in km dall'inizio; ogni grandezza è quella del tratto di 50 m che inizia lì"), "end");
        backgrounds(out);
        x_axis(out);
        series(out);
        markers(out);
        route_end(out);
        stations(out);
        out += "</svg>\n";
        return height_;
    }

private:
    static constexpr double Left = 150, RightPad = 18, BandGap = 22, LaneHeight = 24;
    static constexpr int Lanes = 5;

    double x(double metres) const {
        const double w = PanelWidth - RightPad - Left;
        return Left + std::clamp(metres, 0.0, facts_.profile_end) / facts_.profile_end * w;
    }
    double right() const { return PanelWidth - RightPad; }

    // The profile codes hold 0 where nothing was ever written (the last segments,
    // or everything after an error): those stretches are left out.
    std::vector<double> values(int which) const {
        std::vector<double> v(in_.segments.size(), NaN);
        for (std::size_t n = 0; n < in_.segments.size(); ++n) {
            const auto& r = in_.segments[n];
            const int code = which == 0 ? r.GradientCode : which == 1 ? r.SpeedStep : r.AdhesionCode;
            if (code == 0) continue;
            v[n] = which == 0 ? code - 100 : which == 1 ? code * 5 : code;
        }
        return v;
    }

    void layout() {
        gradient_ = values(0);
        speed_ = values(1);
        adhesion_ = values(2);
        // Elevation at each segment boundary: the sum of the gradients before it.
        elevation_.assign(in_.segments.size() + 1, NaN);
        double h = 0;
        elevation_[0] = 0;
        for (std::size_t n = 0; n < gradient_.size(); ++n) {
            if (!std::isnan(gradient_[n])) h += gradient_[n] / 1000 * SegmentMetres;
            elevation_[n + 1] = h;
        }

        double longest = 0;
        for (const auto& s : facts_.stations) longest = std::max(longest, text_width(station_label(s), 11) * 1.15);
        header_ = std::clamp(longest + 14, 44.0, 240.0);

        double y = 34 + header_;
        const auto band = [&](Band& b, double height, const std::vector<double>& v, bool with_zero, int ticks) {
            b.top = y;
            b.height = height;
            double lo = std::numeric_limits<double>::infinity(), hi = -lo;
            for (const double d : v)
                if (!std::isnan(d)) {
                    lo = std::min(lo, d);
                    hi = std::max(hi, d);
                }
            b.empty = lo > hi;
            if (b.empty) lo = hi = 0;
            if (with_zero) {
                lo = std::min(lo, 0.0);
                hi = std::max(hi, 0.0);
            }
            b.range = nice_range(lo, hi, ticks);
            y += height + BandGap;
        };
        band(elevation_band_, 170, elevation_, false, 4);
        // Heights are sums of gradients: without any gradient there is no height either.
        elevation_band_.empty = std::all_of(gradient_.begin(), gradient_.end(), [](double g) { return std::isnan(g); });
        band(gradient_band_, 110, gradient_, true, 4);
        band(speed_band_, 100, speed_, true, 4);
        band(adhesion_band_, 76, adhesion_, true, 2);
        lanes_top_ = y;
        lanes_bottom_ = y + Lanes * LaneHeight;
        height_ = lanes_bottom_ + 44;
    }

    double content_top() const { return 34 + header_; }

    void backgrounds(std::string& out) {
        const double bottom = lanes_bottom_;
        // Beyond the route end: the run-out, shaded so it is not mistaken for line.
        if (facts_.route_length < facts_.profile_end) {
            const double x0 = x(facts_.route_length);
            out += "<rect class=\"prolungamento-area\" x=\"" + num(x0) + "\" y=\"" + num(34) + "\" width=\"" +
                   num(right() - x0) + "\" height=\"" + num(bottom - 34) + "\"><title>oltre la fine della linea (" +
                   metres_text(facts_.route_length) + "): prolungamento di " +
                   metres_text(facts_.profile_end - facts_.route_length) + "</title></rect>\n";
            const std::string label = "prolungamento";
            if (right() - x0 > text_width(label, 10) + 8)
                text_at(out, (x0 + right()) / 2, 46, "piccolo", label, "middle");
        }
        for (const Band* b : {&elevation_band_, &gradient_band_, &speed_band_, &adhesion_band_})
            out += "<rect class=\"banda\" x=\"" + num(Left) + "\" y=\"" + num(b->top) + "\" width=\"" +
                   num(right() - Left) + "\" height=\"" + num(b->height) + "\"/>\n";
        for (int lane = 0; lane < Lanes; ++lane)
            out += "<rect class=\"corsia\" x=\"" + num(Left) + "\" y=\"" + num(lanes_top_ + lane * LaneHeight) +
                   "\" width=\"" + num(right() - Left) + "\" height=\"" + num(LaneHeight) + "\"/>\n";

        band_axis(out, elevation_band_, "Altimetria", "quota (m) dalla", "somma delle pendenze");
        band_axis(out, gradient_band_, "Pendenza", "per mille (‰)", "");
        band_axis(out, speed_band_, "Velocità di linea", "km/h", "");
        band_axis(out, adhesion_band_, "Aderenza", "valore", "");
        static constexpr std::array<const char*, Lanes> lane_names = {"Segnali", "Rallentamenti", "Indicatori velocità",
                                                                      "Abbattimenti", "Cartelli"};
        for (int lane = 0; lane < Lanes; ++lane)
            text_at(out, Left - 8, lanes_top_ + lane * LaneHeight + 16, "corsia-nome", xml(lane_names[lane]), "end");
    }

    // Mountain zones as shaded stretches; stretches less than a pixel apart become one.
    void zones(std::string& out, double top, double bottom) {
        struct Run {
            std::size_t first, last;
            int kind;
            std::size_t count;
        };
        std::vector<Run> runs;
        for (std::size_t n = 0; n < in_.segments.size(); ++n) {
            const int kind = in_.segments[n].ZoneKind;
            if (kind == 0) continue;
            if (!runs.empty() && runs.back().last + 1 == n && runs.back().kind == kind) {
                runs.back().last = n;
                continue;
            }
            if (!runs.empty() && x(static_cast<double>(n) * SegmentMetres) -
                                         x(static_cast<double>(runs.back().last + 1) * SegmentMetres) < 1) {
                runs.back().last = n;
                runs.back().kind = std::max(runs.back().kind, kind);
                ++runs.back().count;
                continue;
            }
            runs.push_back({n, n, kind, 1});
        }
        for (const auto& r : runs) {
            const double from = static_cast<double>(r.first) * SegmentMetres;
            const double to = static_cast<double>(r.last + 1) * SegmentMetres;
            const double x0 = x(from), x1 = std::max(x(to), x0 + 1);
            std::string title = r.count > 1 ? std::to_string(r.count) + " zone di montagna" :
                                              "zona di montagna di tipo " + std::to_string(r.kind);
            title += " da " + metres_text(from) + " a " + metres_text(to);
            out += "<rect class=\"zona\" x=\"" + num(x0) + "\" y=\"" + num(top) + "\" width=\"" + num(x1 - x0) +
                   "\" height=\"" + num(bottom - top) + "\"><title>" + title + "</title></rect>\n";
        }
    }

    void band_axis(std::string& out, const Band& b, const char* name, const char* unit, const char* unit2) {
        text_at(out, 8, b.top + 14, "banda-nome", xml(name));
        text_at(out, 8, b.top + 29, "piccolo", xml(unit));
        if (*unit2) text_at(out, 8, b.top + 42, "piccolo", xml(unit2));
        if (b.empty) {
            text_at(out, (Left + right()) / 2, b.top + b.height / 2 + 4, "nota",
                    xml("nessun valore nel file dei segmenti"), "middle");
            return;
        }
        std::string grid;
        for (double v = b.range.lo; v <= b.range.hi + b.range.step * 1e-6; v += b.range.step) {
            const double y = b.y(v);
            if (v > b.range.lo + 1e-9 && v < b.range.hi - 1e-9) grid += "M" + num(Left) + ' ' + num(y) + "H" + num(right());
            text_at(out, Left - 6, y + 4, "piccolo", tick_label(v, b.range.step), "end");
        }
        if (b.range.lo < 0 && b.range.hi > 0)
            out += "<line class=\"zero\" x1=\"" + num(Left) + "\" y1=\"" + num(b.y(0)) + "\" x2=\"" + num(right()) +
                   "\" y2=\"" + num(b.y(0)) + "\"/>\n";
        if (!grid.empty()) out += "<path class=\"griglia\" d=\"" + grid + "\"/>\n";
    }

    void x_axis(std::string& out) {
        const double w = right() - Left;
        const double step_m = nice_at_least(facts_.profile_end / std::max(1.0, w / 90));
        std::string grid;
        const double y = lanes_bottom_;
        for (double m = 0; m <= facts_.profile_end + 1e-6; m += step_m) {
            const double px = x(m);
            grid.append("M").append(num(px)).append(" ").append(num(content_top())).append("V").append(num(y + 5));
            const std::string label = step_m >= 1000 ? whole(m / 1000) : decimal_it(m / 1000, step_m >= 100 ? 1 : 2);
            text_at(out, px, y + 18, "piccolo", "km " + label, "middle");
        }
        out += "<path class=\"griglia\" d=\"" + grid + "\"/>\n";
        text_at(out, Left, y + 36, "piccolo",
                xml("progressiva (km dall'inizio della linea); fine della tabella dei segmenti a " +
                    metres_text(facts_.profile_end)));
    }

    // Runs of equal values become two points each; gaps end a line.
    std::vector<std::vector<PlotPoint>> step_lines(const std::vector<double>& v, const Band& b) const {
        std::vector<std::vector<PlotPoint>> lines(1);
        std::size_t n = 0;
        while (n < v.size()) {
            if (std::isnan(v[n])) {
                if (!lines.back().empty()) lines.emplace_back();
                ++n;
                continue;
            }
            std::size_t end = n;
            while (end + 1 < v.size() && v[end + 1] == v[n]) ++end;
            const double y = b.y(v[n]);
            lines.back().push_back({x(static_cast<double>(n) * SegmentMetres), y});
            lines.back().push_back({x(static_cast<double>(end + 1) * SegmentMetres), y});
            n = end + 1;
        }
        for (auto& l : lines) l = reduce_columns(l);
        return lines;
    }

    void series(std::string& out) {
        // Elevation: filled down to the band's floor, then the line itself.
        std::vector<std::vector<PlotPoint>> parts(1);
        for (std::size_t n = 0; n < gradient_.size(); ++n) {
            if (std::isnan(gradient_[n])) {
                if (!parts.back().empty()) parts.emplace_back();
                continue;
            }
            auto& part = parts.back();
            if (part.empty()) part.push_back({x(static_cast<double>(n) * SegmentMetres), elevation_band_.y(elevation_[n])});
            part.push_back({x(static_cast<double>(n + 1) * SegmentMetres), elevation_band_.y(elevation_[n + 1])});
        }
        const double floor_y = elevation_band_.top + elevation_band_.height;
        for (auto& part : parts) {
            part = reduce_columns(part);
            if (part.size() < 2) continue;
            std::vector<PlotPoint> area = part;
            area.push_back({part.back().x, floor_y});
            area.push_back({part.front().x, floor_y});
            out += "<polygon class=\"quota-area\"";
            points_attribute(out, area);
            out += "/>\n";
        }
        // Zones over the filled elevation, under the lines, so neither hides the other.
        zones(out, content_top(), lanes_bottom_);
        for (const auto& part : parts) polyline(out, "quota", part);
        for (const auto& l : step_lines(gradient_, gradient_band_)) polyline(out, "pendenza", l);
        for (const auto& l : step_lines(speed_, speed_band_)) polyline(out, "velocita", l);
        for (const auto& l : step_lines(adhesion_, adhesion_band_)) polyline(out, "aderenza", l);
    }

    static std::string at_text(double position, std::size_t segment) {
        return " a " + metres_text(position) + " (segmento " + std::to_string(segment) + ")";
    }

    static std::string speed_board_text(std::int16_t value) {
        // Stored as left speed × 20 + right speed / 5.
        if (value <= 0) return "-";
        const int left = value / 20, right = value % 20 * 5;
        return right ? std::to_string(left) + " (destra " + std::to_string(right) + ")" : std::to_string(left);
    }

    void collect(std::array<std::vector<Mark>, Lanes>& lanes, std::vector<Bar>& bars) const {
        const auto& seg = in_.segments;
        for (std::size_t s = 1; s < seg.size(); ++s) {
            const auto& r = seg[s];
            const double position = static_cast<double>(s - 1) * SegmentMetres;
            const double px = x(position);
            const std::string at = at_text(position, s);
            switch (r.Kind) {
                case SignalSegment: {
                    std::string t = "segnale" + at + "\nvalori " + std::to_string(r.ValueA) + ", " +
                                    std::to_string(r.ValueB) + ", " + std::to_string(r.ValueC) + ", " +
                                    std::to_string(r.ValueD);
                    if (r.SignalTime) t += ", tempo " + std::to_string(r.SignalTime);
                    lanes[0].push_back({px, r.Kind, t, {}});
                    break;
                }
                case SlowdownWarning:
                    lanes[1].push_back({px, r.Kind, "avviso di rallentamento" + at + ": " + std::to_string(r.ValueA) +
                                                        " km/h", {}});
                    break;
                case SlowdownApproach:
                    lanes[1].push_back(
                        {px, r.Kind, "preavviso di rallentamento n. " + std::to_string(r.ValueA) + at, {}});
                    break;
                case SlowdownStart: {
                    // The end is the next end marker after it; a start without one is drawn alone.
                    std::size_t e = s + 1;
                    while (e < seg.size() && seg[e].Kind != SlowdownEnd && seg[e].Kind != SlowdownStart) ++e;
                    const bool paired = e < seg.size() && seg[e].Kind == SlowdownEnd;
                    const double end = paired ? static_cast<double>(e - 1) * SegmentMetres : position;
                    std::string t = "rallentamento a " + std::to_string(r.ValueA) + " km/h da " +
                                    metres_text(position) + (paired ? " a " + metres_text(end) : " (fine mancante)");
                    bars.push_back({px, x(end), t, std::to_string(r.ValueA)});
                    break;
                }
                case SlowdownEnd: {
                    std::size_t b = s;
                    bool paired = false;
                    while (b > 1) {
                        --b;
                        if (seg[b].Kind == SlowdownStart) paired = true;
                        if (seg[b].Kind == SlowdownStart || seg[b].Kind == SlowdownEnd) break;
                    }
                    if (!paired)
                        bars.push_back({px, px, "fine rallentamento" + at + " (inizio mancante)",
                                        std::to_string(r.ValueA)});
                    break;
                }
                case SpeedBoard: {
                    const std::string t = "indicatori di velocità" + at + "\nA " + speed_board_text(r.ValueA) +
                                          ", B " + speed_board_text(r.ValueB) + ", C " + speed_board_text(r.ValueC) +
                                          " km/h";
                    lanes[2].push_back({px, r.Kind, t, r.ValueA > 0 ? std::to_string(r.ValueA / 20) : ""});
                    break;
                }
                case ReductionPoint:
                    lanes[3].push_back({px, r.Kind, "abbattimento" + at + ", valore " + std::to_string(r.ValueA), {}});
                    break;
                case PlainReductionPoint:
                    lanes[3].push_back({px, r.Kind, "abbattimento senza valore" + at, {}});
                    break;
                case SignboardSegment: {
                    std::string t = "cartello" + at;
                    if (r.ValueA >= 0 && r.ValueA < ScenarioSlots) {
                        const std::string text = shown(signboard_rows(in_.scenario[static_cast<std::size_t>(r.ValueA)].text), 120);
                        t += text.empty() ? " (senza testo)" : ":\n" + text;
                    }
                    lanes[4].push_back({px, r.Kind, t, {}});
                    break;
                }
                default: break;  // stations and zone markers are drawn from their own data
            }
        }
    }

    static std::string merged_title(const std::vector<const std::string*>& titles) {
        if (titles.size() == 1) return *titles.front();
        std::string t = std::to_string(titles.size()) + " oggetti vicini:";
        for (std::size_t i = 0; i < titles.size() && i < MaxTitlesPerMarker; ++i) t += "\n" + *titles[i];
        if (titles.size() > MaxTitlesPerMarker)
            t += "\n… e altri " + std::to_string(titles.size() - MaxTitlesPerMarker);
        return t;
    }

    void symbol(std::string& out, std::uint8_t kind, double px, double cy, const std::string& title) const {
        const std::string t = "<title>" + title + "</title>";
        switch (kind) {
            case SignalSegment:
                out += "<g class=\"segnale\">" + t + "<path d=\"M" + num(px) + ' ' + num(cy + 9) + "V" +
                       num(cy - 1) + "\"/><circle cx=\"" + num(px) + "\" cy=\"" + num(cy - 4) + "\" r=\"3.5\"/></g>\n";
                break;
            case SlowdownWarning:
                out += "<path class=\"avviso\" d=\"M" + num(px) + ' ' + num(cy - 7) + "L" + num(px + 6) + ' ' +
                       num(cy + 5) + "L" + num(px - 6) + ' ' + num(cy + 5) + "Z\">" + t + "</path>\n";
                break;
            case SlowdownApproach:
                out += "<path class=\"preavviso\" d=\"M" + num(px) + ' ' + num(cy - 3) + "V" + num(cy + 7) + "\">" +
                       t + "</path>\n";
                break;
            case SpeedBoard:
                out += "<rect class=\"indicatore\" x=\"" + num(px - 4) + "\" y=\"" + num(cy - 3) +
                       "\" width=\"8\" height=\"10\">" + t + "</rect>\n";
                break;
            case ReductionPoint:
            case PlainReductionPoint:
                out += "<path class=\"abbattimento\" d=\"M" + num(px) + ' ' + num(cy - 6) + "L" + num(px + 5) + ' ' +
                       num(cy) + "L" + num(px) + ' ' + num(cy + 6) + "L" + num(px - 5) + ' ' + num(cy) + "Z\">" + t +
                       "</path>\n";
                break;
            default:
                out += "<rect class=\"cartello\" x=\"" + num(px - 4) + "\" y=\"" + num(cy - 4) +
                       "\" width=\"8\" height=\"7\">" + t + "</rect>\n";
                break;
        }
    }

    void markers(std::string& out) {
        std::array<std::vector<Mark>, Lanes> lanes;
        std::vector<Bar> bars;
        collect(lanes, bars);
        for (int lane = 0; lane < Lanes; ++lane) {
            const double cy = lanes_top_ + lane * LaneHeight + LaneHeight / 2 + 2;
            double label_end = -1e9;
            // Slowdown bars sit in their lane under the warning and approach symbols.
            if (lane == 1) {
                std::size_t i = 0;
                while (i < bars.size()) {
                    std::vector<const std::string*> titles;
                    const double start = bars[i].x0;
                    double x1 = bars[i].x1;
                    std::size_t j = i;
                    for (; j < bars.size() && bars[j].x0 < start + MarkerBucketPx; ++j) {
                        titles.push_back(&bars[j].title);
                        x1 = std::max(x1, bars[j].x1);
                    }
                    const double w = std::max(x1 - start, 3.0);
                    out += "<rect class=\"rallentamento\" x=\"" + num(start) + "\" y=\"" + num(cy - 3) +
                           "\" width=\"" + num(w) + "\" height=\"6\"><title>" + merged_title(titles) +
                           "</title></rect>\n";
                    const std::string& label = bars[i].label;
                    const double lw = text_width(label, 9);
                    if (j == i + 1 && start + w + 3 > label_end && start + w + 3 + lw < right()) {
                        text_at(out, start + w + 3, cy + 3, "marca", label);
                        label_end = start + w + 6 + lw;
                    }
                    i = j;
                }
            }
            auto& marks = lanes[static_cast<std::size_t>(lane)];
            std::size_t i = 0;
            while (i < marks.size()) {
                std::vector<const std::string*> titles;
                std::size_t j = i;
                for (; j < marks.size() && marks[j].x < marks[i].x + MarkerBucketPx; ++j) titles.push_back(&marks[j].title);
                symbol(out, marks[i].kind, marks[i].x, cy, merged_title(titles));
                const std::string& label = marks[i].label;
                const double lw = text_width(label, 9);
                if (!label.empty() && j == i + 1 && marks[i].x + 6 > label_end && marks[i].x + 6 + lw < right()) {
                    text_at(out, marks[i].x + 6, cy + 3, "marca", label);
                    label_end = marks[i].x + 9 + lw;
                }
                i = j;
            }
        }
    }

    void route_end(std::string& out) {
        if (facts_.route_length >= facts_.profile_end) return;
        const double px = x(facts_.route_length);
        out += "<line class=\"fine-linea-profilo\" x1=\"" + num(px) + "\" y1=\"" + num(34) + "\" x2=\"" + num(px) +
               "\" y2=\"" + num(lanes_bottom_) + "\"><title>fine della linea a " + metres_text(facts_.route_length) +
               "</title></line>\n";
    }

    void stations(std::string& out) {
        const double label_y = content_top() - 6;
        double last_label = -1e9;
        for (const auto& s : facts_.stations) {
            const double px = x(s.position);
            out += "<g class=\"stazione\"><title>" + station_title(s) + "</title><line x1=\"" + num(px) + "\" y1=\"" +
                   num(content_top() - 2) + "\" x2=\"" + num(px) + "\" y2=\"" + num(lanes_bottom_) + "\"/>";
            // Upright labels need about one line height between stations; a crowded one keeps its tooltip.
            if (px - last_label >= 12) {
                out += "<text class=\"nome-stazione\" transform=\"translate(" + num(px + 4) + ' ' + num(label_y) +
                       ") rotate(-90)\">" + station_label(s) + "</text>";
                last_label = px;
            }
            out += "</g>\n";
        }
    }

    const PlotInput& in_;
    const Facts& facts_;
    std::vector<double> gradient_, speed_, adhesion_, elevation_;
    Band elevation_band_, gradient_band_, speed_band_, adhesion_band_;
    double header_ = 44, lanes_top_ = 0, lanes_bottom_ = 0, height_ = 0;
};

// ---- legend ---------------------------------------------------------------------

double draw_legend(std::string& out, double top, bool with_plan) {
    struct Entry {
        std::string swatch;  // drawn in a 28 × 14 box at the origin
        const char* label;
    };
    std::vector<std::pair<const char*, std::vector<Entry>>> groups;
    if (with_plan)
        groups.push_back(
            {"Planimetria",
             {{"<path class=\"linea\" d=\"M2 7H26\"/>", "linea"},
              {"<path class=\"prolungamento\" d=\"M2 7H26\"/>", "prolungamento oltre la fine"},
              {"<path class=\"linea\" d=\"M2 7H26\"/><path class=\"fine-linea\" d=\"M14 -2V16\"/>", "fine della linea"},
              {"<path class=\"linea\" d=\"M2 7H26\"/><path class=\"tacca\" d=\"M8 2V12M20 2V12\"/>",
               "tacche di progressiva"},
              {"<circle class=\"punto-stazione\" cx=\"14\" cy=\"7\" r=\"4\"/>", "stazione"}}});
    groups.push_back(
        {"Profilo",
         {{"<rect class=\"quota-area\" x=\"2\" y=\"7\" width=\"24\" height=\"7\"/><path class=\"quota\" d=\"M2 7H26\"/>",
           "altimetria (somma delle pendenze)"},
          {"<path class=\"pendenza\" d=\"M2 10H12V4H26\"/>", "pendenza (‰)"},
          {"<path class=\"velocita\" d=\"M2 4H14V10H26\"/>", "velocità di linea (km/h)"},
          {"<path class=\"aderenza\" d=\"M2 10H16V5H26\"/>", "aderenza"},
          {"<rect class=\"zona\" x=\"2\" y=\"0\" width=\"24\" height=\"14\"/>", "zona di montagna"},
          {"<rect class=\"prolungamento-area\" x=\"2\" y=\"0\" width=\"24\" height=\"14\"/><path "
           "class=\"fine-linea-profilo\" d=\"M2 0V14\"/>",
           "fine della linea e prolungamento"},
          {"<g class=\"stazione\"><line x1=\"14\" y1=\"0\" x2=\"14\" y2=\"14\"/></g>", "stazione con orario (hh:mm)"}}});
    groups.push_back(
        {"Oggetti",
         {{"<g class=\"segnale\"><path d=\"M14 15V5\"/><circle cx=\"14\" cy=\"3\" r=\"3.5\"/></g>", "segnale"},
          {"<path class=\"avviso\" d=\"M14 1L20 13L8 13Z\"/>", "avviso di rallentamento"},
          {"<rect class=\"rallentamento\" x=\"4\" y=\"4\" width=\"20\" height=\"6\"/>",
           "rallentamento (dall'inizio alla fine, km/h)"},
          {"<path class=\"preavviso\" d=\"M10 2V12M14 2V12M18 2V12\"/>", "preavvisi di rallentamento"},
          {"<rect class=\"indicatore\" x=\"10\" y=\"2\" width=\"8\" height=\"10\"/>", "indicatori di velocità (km/h)"},
          {"<path class=\"abbattimento\" d=\"M14 1L19 7L14 13L9 7Z\"/>", "abbattimento"},
          {"<rect class=\"cartello\" x=\"10\" y=\"3\" width=\"8\" height=\"7\"/>", "cartello"}}});

    constexpr double Column = 330, Row = 22;
    std::size_t rows = 0;
    for (const auto& g : groups) rows = std::max(rows, g.second.size());
    const double height = 44 + static_cast<double>(rows) * Row + 40;
    out += "<g id=\"legenda\">\n<rect class=\"pannello\" x=\"" + num(Margin + 0.5) + "\" y=\"" + num(top + 0.5) +
           "\" width=\"" + num(PanelWidth - 1) + "\" height=\"" + num(height - 1) + "\"/>\n";
    text_at(out, Margin + 12, top + 22, "nome-pannello", "Legenda");
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const double gx = Margin + 12 + static_cast<double>(g) * Column;
        text_at(out, gx, top + 42, "banda-nome", groups[g].first);
        for (std::size_t e = 0; e < groups[g].second.size(); ++e) {
            const double ey = top + 52 + static_cast<double>(e) * Row;
            out += "<g transform=\"translate(" + num(gx) + ' ' + num(ey) + ")\">" + groups[g].second[e].swatch +
                   "</g>\n";
            text_at(out, gx + 36, ey + 11, "", xml(groups[g].second[e].label));
        }
    }
    text_at(out, Margin + 12, top + height - 14, "nota",
            xml("Passando con il mouse su un simbolo se ne leggono i dettagli; simboli più vicini di 4 pixel sono "
                "riuniti in uno solo, che li elenca."));
    out += "</g>\n";
    return height;
}

constexpr std::string_view Style =
    "text{font-family:'DejaVu Sans',Verdana,Arial,sans-serif;font-size:12px;fill:#222}"
    ".titolo{font-size:20px;font-weight:bold}.sottotitolo{font-size:13px;fill:#444}"
    ".pannello{fill:#fff;stroke:#bbb}.nome-pannello{font-size:15px;font-weight:bold}"
    ".nota{font-size:11px;fill:#666}.avvertenza{font-size:12px;font-weight:bold;fill:#b03a2e}.piccolo{font-size:10px;fill:#444}"
    ".banda-nome{font-size:12px;font-weight:bold}.corsia-nome{font-size:11px;fill:#333}"
    ".linea{fill:none;stroke:#1f4e9c;stroke-width:2.2;stroke-linejoin:round;stroke-linecap:round}"
    ".prolungamento{fill:none;stroke:#9a9a9a;stroke-width:2;stroke-dasharray:6 4}"
    ".tacca{fill:none;stroke:#1f4e9c;stroke-width:1.2}.km{font-size:10px;fill:#1f4e9c}"
    ".fine-linea{stroke:#c0392b;stroke-width:3.5}"
    ".punto-stazione{fill:#fff;stroke:#c0392b;stroke-width:2.2}.richiamo{stroke:#c0392b;stroke-width:.8}"
    ".nome-stazione{font-size:11px;font-weight:bold;fill:#7b1d12;paint-order:stroke;stroke:#fff;stroke-width:3px;"
    "stroke-linejoin:round}"
    ".scala-piena{fill:#333;stroke:#333}.scala-vuota{fill:#fff;stroke:#333}"
    ".banda{fill:none;stroke:#ccc}.corsia{fill:none;stroke:#e0e0e0}"
    ".griglia{fill:none;stroke:#000;stroke-opacity:.09}.zero{stroke:#777;stroke-width:1}"
    ".quota{fill:none;stroke:#6d4c2f;stroke-width:1.8;stroke-linejoin:round}.quota-area{fill:#eadfce}"
    ".pendenza{fill:none;stroke:#8e44ad;stroke-width:1.4}"
    ".velocita{fill:none;stroke:#c0392b;stroke-width:2}"
    ".aderenza{fill:none;stroke:#138d75;stroke-width:1.6}"
    ".zona{fill:#e59866;fill-opacity:.3}.prolungamento-area{fill:#ededed}"
    ".fine-linea-profilo{stroke:#c0392b;stroke-width:1.5;stroke-dasharray:5 3}"
    ".stazione line{stroke:#7b1d12;stroke-width:1;stroke-dasharray:3 2;stroke-opacity:.8}"
    ".segnale path{stroke:#333;stroke-width:1.4}.segnale circle{fill:#2e7d32;stroke:#1b4d1e}"
    ".avviso{fill:#f4c20d;stroke:#7a5c00}.rallentamento{fill:#e67e22;stroke:#a04000}"
    ".preavviso{stroke:#a04000;stroke-width:1.4;fill:none}"
    ".indicatore{fill:#fff;stroke:#c0392b;stroke-width:1.6}"
    ".abbattimento{fill:#5d6d7e;stroke:#2c3e50}.cartello{fill:#2471a3;stroke:#154360}"
    ".marca{font-size:9px;fill:#333}";

std::string utf8_or(const Text& cp1252, const std::string& fallback_utf8) {
    const Text t = trimmed(cp1252);
    if (!t.empty()) return shown(t, 80);
    return fallback_utf8.empty() ? "senza nome" : xml(fallback_utf8);
}

}  // namespace

std::vector<PlotPoint> simplify_polyline(const std::vector<PlotPoint>& points, double tolerance) {
    if (!(tolerance > 0)) return points;
    // Half the tolerance for each pass: their errors add up.
    return douglas_peucker(radial_pass(points, tolerance / 2), tolerance / 2);
}

std::string plot_svg(const PlotInput& in) {
    const Facts facts = gather(in);
    std::string body;
    double y = 66;
    const bool with_plan = in.plan.has_value();
    if (with_plan) {
        PlanPanel plan(*in.plan, facts);
        y += plan.draw(body, y) + 16;
    }
    ProfilePanel profile(in, facts);
    y += profile.draw(body, y) + 16;
    y += draw_legend(body, y, with_plan) + Margin;

    const std::string name = utf8_or(in.scenario[SceneSlot].text, in.scenario_name);
    const std::string train = utf8_or(in.scenario[ServiceSlot].text, in.train_number);
    std::string subtitle = "Linea di " + decimal_it(facts.route_length / 1000, 1) + " km (" +
                           metres_text(facts.route_length) + ")";
    if (facts.profile_end > facts.route_length)
        subtitle += " più " + decimal_it((facts.profile_end - facts.route_length) / 1000, 1) + " km di prolungamento";
    subtitle += " · " + std::to_string(facts.stations.size()) + (facts.stations.size() == 1 ? " stazione" : " stazioni");
    subtitle += " · " + std::to_string(facts.signals) + (facts.signals == 1 ? " segnale" : " segnali");
    subtitle += " · " + std::to_string(facts.signboards) + (facts.signboards == 1 ? " cartello" : " cartelli");
    if (facts.length_from_table) subtitle += " · lunghezza ricavata dalla tabella dei segmenti";
    if (!with_plan) subtitle += " · planimetria assente: solo il profilo";

    std::string out;
    out.reserve(body.size() + 4096);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(PageWidth) + "\" height=\"" + num(y) +
           "\" viewBox=\"0 0 " + num(PageWidth) + ' ' + num(y) + "\">\n";
    out += "<title>Scenario " + name + ", treno " + train + "</title>\n";
    out += "<style>" + std::string(Style) + "</style>\n";
    out += "<rect x=\"0\" y=\"0\" width=\"" + num(PageWidth) + "\" height=\"" + num(y) + "\" fill=\"#f7f7f5\"/>\n";
    text_at(out, Margin, 32, "titolo", "Scenario " + name + " · treno " + train);
    text_at(out, Margin, 54, "sottotitolo", xml(subtitle));
    out += body;
    out += "</svg>\n";
    return out;
}

}  // namespace sb::tool
