/*
 * Draws the line profile panel as SVG text appended to a string: elevation, gradient, line speed
 * and adhesion bands stacked above the object lanes, all sharing one horizontal position axis.
 * draw_profile builds a ProfilePanel, whose draw first runs layout, then emits each layer in paint
 * order. layout turns the segment codes into series, sums gradients into elevation and fixes every
 * band's vertical range and position. The later drawing methods only read the band tops, lane
 * bounds and header height that layout stored.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "tool/plot_common.hpp"
#include "tool/plot_panels.hpp"
#include "tool/svg_writer.hpp"

namespace sb::tool::plot {
namespace {

struct Band {
    double top = 0, height = 0;
    AxisRange range;
    bool empty = false;  // the file holds no value for it
    // Maps a value to a pixel row with larger values higher up: for top 100, height 170 and range
    // 0..100, the value 50 lands at 100 + 170 - 85 = 185.
    double y(double v) const { return top + height - (v - range.lo) / (range.hi - range.lo) * height; }
};


// Holds references to the input and facts, so both must outlive the panel; it is used once,
// through draw.
class ProfilePanel {
public:
    ProfilePanel(const PlotInput& in, const Facts& facts)
        : in_(in), facts_(facts), axis_(profile_axis(facts)) {}

    // Returns the panel's total height so the caller can place whatever comes below it at top plus
    // that height.
    double draw(std::string& out, double top) {
        // Must run first: every later step reads the band tops, lane bounds and header height
        // computed here.
        layout();
        open_panel(out, "profilo", top, height_);
        text_at(out, 12, 22, "nome-pannello", "Profilo lungo la linea");
        text_at(out, PanelWidth - 12, 22, "nota",
                xml(std::string(facts_.progressive ? "progressiva della linea" : "progressiva in km dall'inizio") +
                    "; ogni grandezza è quella del tratto di 50 m che inizia lì"),
                "end");
        // The order of these calls is the SVG paint order, so each layer is drawn over the ones
        // before it.
        backgrounds(out);
        x_axis(out);
        series(out);
        draw_object_rows(out, in_, axis_, lanes_top_);
        route_end(out);
        stations(out);
        highlight(out);
        out += "</svg>\n";
        return height_;
    }

private:
    static constexpr double Left = ProfileLeft, BandGap = 22;
    static constexpr int Lanes = ObjectLanes;

    double x(double metres) const { return axis_.x(metres); }
    double right() const { return ProfileRight; }

    // Segments that reach into the part of the route drawn, one more each side.
    std::pair<std::size_t, std::size_t> visible(std::size_t count) const {
        // With SegmentMetres of 50, from 1000 and to 2000 give first = 19 and last = 42, so
        // segments 19 to 41 are used; last is exclusive, and both ends are clamped to count.
        const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(facts_.from / SegmentMetres) - 1));
        const auto last = static_cast<std::size_t>(std::max(0.0, std::ceil(facts_.to / SegmentMetres) + 2));
        return {std::min(first, count), std::min(last, count)};
    }

    // The profile codes hold 0 where nothing was ever written (the last segments,
    // or everything after an error): those stretches are left out.
    std::vector<double> values(int which) const {
        std::vector<double> v(in_.segments.size(), NaN);
        for (std::size_t n = 0; n < in_.segments.size(); ++n) {
            const auto& r = in_.segments[n];
            // which selects the series: 0 is gradient, 1 is line speed, 2 is adhesion.
            const int code = which == 0 ? r.GradientCode : which == 1 ? r.SpeedStep : r.AdhesionCode;
            if (code == 0) continue;
            // Gradient codes are offset by 100, so code 112 is 12‰; speed steps count 5 km/h, so
            // step 24 is 120 km/h; adhesion is used as it stands.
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
            // A gradient in per mille over one segment adds g/1000 × SegmentMetres metres: 12‰
            // over 50 m adds 0.6 m. A missing gradient adds nothing, so the elevation stays flat
            // there instead of becoming undefined.
            if (!std::isnan(gradient_[n])) h += gradient_[n] / 1000 * SegmentMetres;
            elevation_[n + 1] = h;
        }

        double longest = 0;
        for (const auto& s : facts_.stations) longest = std::max(longest, text_width(station_label(s), 11) * 1.15);
        // Reserves room above the bands for the rotated station names: the widest label plus a
        // margin, kept between 44 and 240 pixels.
        header_ = std::clamp(longest + 14, 44.0, 240.0);

        double y = 34 + header_;
        // `span`: the values the axis must hold, [first, stop).
        const auto band = [&](Band& b, double height, const std::vector<double>& v, bool with_zero, int ticks,
                              std::pair<std::size_t, std::size_t> span) {
            // Each call places its band at the running y and then advances y, so the bands stack
            // in call order.
            b.top = y;
            b.height = height;
            double lo = std::numeric_limits<double>::infinity(), hi = -lo;
            for (std::size_t n = span.first; n < span.second; ++n)
                if (!std::isnan(v[n])) {
                    lo = std::min(lo, v[n]);
                    hi = std::max(hi, v[n]);
                }
            // With no defined value in the span, lo stays above hi; the band is marked empty and
            // given a range around zero so nice_range still gets finite bounds.
            b.empty = lo > hi;
            if (b.empty) lo = hi = 0;
            // Gradient, speed and adhesion always include zero, so their axes start from or cross
            // the zero line.
            if (with_zero) {
                lo = std::min(lo, 0.0);
                hi = std::max(hi, 0.0);
            }
            b.range = nice_range(lo, hi, ticks);
            y += height + BandGap;
        };
        // Heights fit the stretch drawn: a zoomed view of a flat stretch keeps its relief visible.
        const auto [first, stop] = visible(gradient_.size());
        // elevation_ has one more entry than there are segments, so the span is widened by one
        // boundary and capped at its size.
        band(elevation_band_, 170, elevation_, false, 4, {first, std::min(stop + 1, elevation_.size())});
        // Heights are sums of gradients: without any gradient there is no height either.
        elevation_band_.empty = std::all_of(gradient_.begin(), gradient_.end(), [](double g) { return std::isnan(g); });
        // These three bands range over the whole file, so their scales stay the same whatever
        // stretch is drawn.
        band(gradient_band_, 110, gradient_, true, 4, {0, gradient_.size()});
        band(speed_band_, 100, speed_, true, 4, {0, speed_.size()});
        band(adhesion_band_, 76, adhesion_, true, 2, {0, adhesion_.size()});
        lanes_top_ = y;
        lanes_bottom_ = y + Lanes * LaneHeight;
        // The 44 pixels under the lanes hold the kilometre labels and the axis note drawn by
        // x_axis.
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
            // The label is written only if it fits inside the shaded width with 8 pixels to spare.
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
        // The array is sized by Lanes, so this list of names has to track ObjectLanes.
        static constexpr std::array<const char*, Lanes> lane_names = {"Segnali", "Rallentamenti", "Indicatori velocità",
                                                                      "Abbattimenti", "Cartelli"};
        for (int lane = 0; lane < Lanes; ++lane)
            text_at(out, Left - 8, lanes_top_ + lane * LaneHeight + 16, "corsia-nome", xml(lane_names[lane]), "end");
    }

    // Mountain zones as shaded stretches; stretches less than a pixel apart become one.
    void zones(std::string& out, double top, double bottom) {
        // first and last are segment indices, both inclusive; count is how many separate zones
        // were merged into the run.
        struct Run {
            std::size_t first, last;
            int kind;
            std::size_t count;
        };
        std::vector<Run> runs;
        const auto [first, end] = visible(in_.segments.size());
        for (std::size_t n = first; n < end; ++n) {
            // Kind 0 means the segment is in no zone.
            const int kind = in_.segments[n].ZoneKind;
            if (kind == 0) continue;
            // A segment that directly continues a run of the same kind only lengthens that run;
            // count stays the same.
            if (!runs.empty() && runs.back().last + 1 == n && runs.back().kind == kind) {
                runs.back().last = n;
                continue;
            }
            // A zone starting less than one pixel after the previous run is merged into it,
            // keeping the higher kind and counting one more zone, so the tooltip reports how many
            // were joined.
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
            // A run is at least one pixel wide so that a very short zone stays visible when zoomed
            // out.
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
        // The small allowance on hi lets the last tick through when repeated addition of step
        // falls just short of it.
        for (double v = b.range.lo; v <= b.range.hi + b.range.step * 1e-6; v += b.range.step) {
            const double y = b.y(v);
            // Only inner ticks get grid lines; the top and bottom ticks sit on the band's own
            // edges.
            if (v > b.range.lo + 1e-9 && v < b.range.hi - 1e-9) {
                // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on "M" + a temporary string.
                grid += 'M';
                grid += num(Left);
                grid += ' ';
                grid += num(y);
                grid += 'H';
                grid += num(right());
            }
            text_at(out, Left - 6, y + 4, "piccolo", tick_label(v, b.range.step), "end");
        }
        // The zero line is drawn only when the range crosses zero, not when zero is one of its
        // ends.
        if (b.range.lo < 0 && b.range.hi > 0)
            out += "<line class=\"zero\" x1=\"" + num(Left) + "\" y1=\"" + num(b.y(0)) + "\" x2=\"" + num(right()) +
                   "\" y2=\"" + num(b.y(0)) + "\"/>\n";
        if (!grid.empty()) out += "<path class=\"griglia\" d=\"" + grid + "\"/>\n";
    }

    void x_axis(std::string& out) {
        const double w = right() - Left;
        // Chainage labels are wider than plain kilometres.
        const double spacing = facts_.progressive ? 110 : 90;
        // Aims for one label roughly every spacing pixels: the span divided by the number of
        // labels that fit gives the metres per label passed to nice_at_least. The max with 1 keeps
        // the divisor at one or more on a very narrow panel.
        const double step_m = nice_at_least((facts_.to - facts_.from) / std::max(1.0, w / spacing));
        std::string grid;
        const double y = lanes_bottom_;
        for (const auto& [position, value] : facts_.ticks(step_m)) {
            const double px = x(position);
            // Each tick line runs from the top of the first band to just below the lanes, crossing
            // every band.
            grid.append("M").append(num(px)).append(" ").append(num(content_top())).append("V").append(num(y + 5));
            text_at(out, px, y + 18, "piccolo", "km " + facts_.tick_text(value, step_m), "middle");
        }
        out += "<path class=\"griglia\" d=\"" + grid + "\"/>\n";
        if (facts_.progressive) {
            // Marks only the chainage changes that fall inside the drawn stretch.
            for (const double change : facts_.chainage.changes())
                if (facts_.shows(change))
                    out += "<line class=\"cambio-progressiva\" x1=\"" + num(x(change)) + "\" y1=\"" +
                           num(content_top()) + "\" x2=\"" + num(x(change)) + "\" y2=\"" + num(y + 5) +
                           "\"><title>cambio di progressiva a " + metres_text(change) + " dall'inizio</title></line>\n";
        }
        const std::string what = facts_.progressive ? (facts_.chainage.any() ?
                                     "progressiva della linea (dai riferimenti chilometrici)" :
                                     "progressiva della linea: nessun riferimento chilometrico, km dall'inizio") :
                                                      "progressiva (km dall'inizio della linea)";
        text_at(out, Left, y + 36, "piccolo",
                xml(what + "; fine della tabella dei segmenti a " + metres_text(facts_.profile_end)));
    }

    // Runs of equal values become two points each; gaps end a line.
    std::vector<std::vector<PlotPoint>> step_lines(const std::vector<double>& v, const Band& b) const {
        std::vector<std::vector<PlotPoint>> lines(1);
        // Only the drawn stretch and one segment each side are turned into points.
        auto [n, stop] = visible(v.size());
        while (n < stop) {
            if (std::isnan(v[n])) {
                if (!lines.back().empty()) lines.emplace_back();
                ++n;
                continue;
            }
            std::size_t end = n;
            while (end + 1 < stop && v[end + 1] == v[n]) ++end;
            const double y = b.y(v[n]);
            lines.back().push_back({x(static_cast<double>(n) * SegmentMetres), y});
            lines.back().push_back({x(static_cast<double>(end + 1) * SegmentMetres), y});
            // Jumping to end + 1 makes the next run start where this one ended, so each change of
            // value becomes a vertical step.
            n = end + 1;
        }
        for (auto& l : lines) l = reduce_columns(l);
        return lines;
    }

    void series(std::string& out) {
        // Elevation: filled down to the band's floor, then the line itself.
        std::vector<std::vector<PlotPoint>> parts(1);
        const auto [first, stop] = visible(gradient_.size());
        for (std::size_t n = first; n < stop; ++n) {
            if (std::isnan(gradient_[n])) {
                if (!parts.back().empty()) parts.emplace_back();
                continue;
            }
            auto& part = parts.back();
            // A new part starts at the left boundary of its first segment; each segment then adds
            // its right boundary, so a part with k segments has k + 1 points.
            if (part.empty()) part.push_back({x(static_cast<double>(n) * SegmentMetres), elevation_band_.y(elevation_[n])});
            part.push_back({x(static_cast<double>(n + 1) * SegmentMetres), elevation_band_.y(elevation_[n + 1])});
        }
        const double floor_y = elevation_band_.top + elevation_band_.height;
        for (auto& part : parts) {
            part = reduce_columns(part);
            // A part with fewer than two points has no area to fill.
            if (part.size() < 2) continue;
            std::vector<PlotPoint> area = part;
            // Closing the outline down to the band's floor turns the elevation line into a filled
            // shape.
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

    void route_end(std::string& out) {
        // Drawn only when there is a run-out and the route end lies inside the drawn stretch.
        if (facts_.route_length >= facts_.profile_end || !facts_.shows(facts_.route_length)) return;
        const double px = x(facts_.route_length);
        out += "<line class=\"fine-linea-profilo\" x1=\"" + num(px) + "\" y1=\"" + num(34) + "\" x2=\"" + num(px) +
               "\" y2=\"" + num(lanes_bottom_) + "\"><title>fine della linea a " + metres_text(facts_.route_length) +
               "</title></line>\n";
    }

    void stations(std::string& out) {
        // Labels are rotated to read upward and sit in the header space layout reserved above the
        // first band.
        const double label_y = content_top() - 6;
        // Starts far to the left so that the first visible station always gets a label.
        double last_label = -1e9;
        for (const auto& s : facts_.stations) {
            if (!facts_.shows(s.position)) continue;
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

    void highlight(std::string& out) {
        // Nothing is drawn when no position is set or it lies outside the drawn stretch.
        if (!facts_.highlight || !facts_.shows(*facts_.highlight)) return;
        const double px = x(*facts_.highlight);
        // The fixed id gives the page one element to point at for the indicated position.
        out += "<line id=\"evidenziato\" class=\"evidenzia\" x1=\"" + num(px) + "\" y1=\"34\" x2=\"" + num(px) +
               "\" y2=\"" + num(lanes_bottom_) + "\"><title>posizione indicata: " +
               metres_text(*facts_.highlight) + "</title></line>\n";
    }

    const PlotInput& in_;
    const Facts& facts_;
    PositionAxis axis_;
    std::vector<double> gradient_, speed_, adhesion_, elevation_;
    Band elevation_band_, gradient_band_, speed_band_, adhesion_band_;
    // header_ starts at the clamp minimum used in layout; the other values are set by layout.
    double header_ = 44, lanes_top_ = 0, lanes_bottom_ = 0, height_ = 0;
};


}  // namespace

// Maps facts.from and facts.to onto the panel's horizontal span, ProfileLeft to ProfileRight.
PositionAxis profile_axis(const Facts& facts) { return {ProfileLeft, ProfileRight, facts.from, facts.to}; }

double draw_profile(std::string& out, double top, const PlotInput& in, const Facts& facts) {
    // A temporary panel is built for each call, so no state carries over between drawings.
    return ProfilePanel(in, facts).draw(out, top);
}

}  // namespace sb::tool::plot
