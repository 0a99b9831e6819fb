/*
 * Draws the plan panel: the route's decoded x,y track seen from above, rotated so the chord from
 * the first drawn point to the route end runs left to right, and scaled equally on both axes. draw
 * picks the metres lo_..hi_ from the view, and place() sets the rotation, scale and panel height.
 * Only after that can screen(), lines(), km_ticks() and the label placers run. Labels compete for
 * room through taken_, a list of boxes already used: panel texts and station dots are reserved
 * first, station names are placed next, and kilometre labels take what is left.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "tool/plot_common.hpp"
#include "tool/plot_panels.hpp"
#include "tool/svg_writer.hpp"

namespace sb::tool::plot {
namespace {

class PlanPanel {
public:
    PlanPanel(const DecodedPlan& plan, const Facts& facts) : plan_(plan), facts_(facts) {}

    double draw(std::string& out, double top) {
        const std::size_t metres = plan_.metres();
        if (metres == 0) return message(out, top, "La planimetria non contiene alcun punto: nulla da disegnare.");
        // The window is widened to whole metres and kept inside the plan. In a long enough plan,
        // from 1234.6 and to 5678.2 give lo_ 1234 and hi_ 5679.
        lo_ = static_cast<std::size_t>(std::clamp(std::floor(facts_.from), 0.0, static_cast<double>(metres - 1)));
        hi_ = static_cast<std::size_t>(std::clamp(std::ceil(facts_.to), 0.0, static_cast<double>(metres - 1)));
        std::size_t first = metres;
        for (std::size_t m = lo_; m <= hi_; ++m)
            if (plan_.has_point(m)) {
                first = m;
                break;
            }
        // When the window holds no point, the message depends on whether the window is the whole
        // plan.
        if (first == metres)
            return message(out, top, lo_ == 0 && hi_ == metres - 1 ?
                                         "La planimetria non contiene alcun punto: nulla da disegnare." :
                                         "La planimetria non ha punti in questo tratto della linea.");
        // route_end_ cannot pass the plan's last metre, so later lookups at it stay in range.
        route_end_ = static_cast<std::size_t>(std::clamp(facts_.route_length, 0.0, static_cast<double>(metres - 1)));
        // place() must run before anything calls screen(); it also sets height_, which open_panel
        // needs.
        if (!place(first))
            return message(out, top, "La planimetria ha coordinate troppo grandi per essere disegnate.");

        open_panel(out, "planimetria", top, height_);
        lines(out);
        // The panel's own texts first, then station names, then kilometre numbers where room is left.
        taken_.push_back({0, 0, PanelWidth, Head - 4});
        // This box is reserved for the scale bar in the bottom-left corner; the dropped-names note
        // starts at x 440, just right of it.
        taken_.push_back({0, height_ - Foot + 6, 420, height_});
        std::size_t last = first;
        // The scan starts at the plan's last metre, not at hi_, to find where the plan really
        // ends.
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
        // Names are placed before kilometre labels so they get the free room first. They are
        // appended last so they paint over the ticks, the end mark and the highlight.
        std::string names, kilometres;
        stations(names);
        km_ticks(kilometres);
        out += kilometres;
        route_end_mark(out);
        highlight(out);
        out += names;
        if (dropped_ > 0)
            text_at(out, 440, height_ - 14, "nota",
                    xml(std::to_string(dropped_) + (dropped_ == 1 ? " nome di stazione non mostrato" :
                                                                    " nomi di stazione non mostrati") +
                        " per mancanza di spazio: passare sul punto o ingrandire il tratto"));
        scale_bar(out);
        text_at(out, 12, 22, "nome-pannello", "Planimetria");
        // The window is named only when it is not the whole plan.
        text_at(out, PanelWidth - 12, 22, "nota",
                xml(std::string(lo_ > 0 || hi_ + 1 < plan_.metres() ? "tratto " + metres_text(static_cast<double>(lo_)) + "–" +
                                                                   metres_text(static_cast<double>(hi_)) + ", " :
                                                               "") +
                    "vista dall'alto, ruotata con l'inizio del tratto a sinistra, frecce nel senso di marcia; tacche ogni " +
                    decimal_km(tick_km_) + " di progressiva, numerate ogni " + decimal_km(label_km_)),
                "end");
        out += "</svg>\n";
        return height_;
    }

private:
    // Padding around the drawing, and the heights reserved for the top texts and the foot.
    static constexpr double PadX = 70, PadY = 36, Head = 34, Foot = 40;
    static constexpr double ArrowSpacingPx = 150;
    static constexpr std::size_t ShortStationLabel = 12;
    static constexpr double LeaderFrom = 30;  // px from its station beyond which a label gets a leader line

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
        // Scans down from the route end, or from hi_ when the window stops earlier, to the last
        // drawn point; end falls back to first.
        for (std::size_t m = std::min(route_end_, hi_);; --m) {
            if (plan_.has_point(m)) {
                end = m;
                break;
            }
            if (m <= first) break;
        }
        x0_ = plan_.x[first];
        y0_ = plan_.y[first];
        const double dx = plan_.x[end] - x0_, dy = plan_.y[end] - y0_;
        // A chord shorter than one plan unit gives no direction, so a fixed right angle is used
        // instead.
        const double angle = std::hypot(dx, dy) >= 1 ? std::atan2(dy, dx) : std::numbers::pi / 2;
        cos_ = std::cos(angle);
        sin_ = std::sin(angle);

        double umin = 0, umax = 0, vmin = 0, vmax = 0;
        bool any = false;
        for (std::size_t m = lo_; m <= hi_; ++m) {
            if (!plan_.has_point(m)) continue;
            const auto [u, v] = rotated(m);
            // Any non-finite rotated coordinate stops the drawing before it can spoil the scale.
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
        // Extents are at least 1, so a single point or a straight run never divides by zero.
        const double du = std::max(umax - umin, 1.0), dv = std::max(vmax - vmin, 1.0);
        if (!std::isfinite(du) || !std::isfinite(dv) || !std::isfinite(umin + umax) || !std::isfinite(vmin + vmax))
            return false;
        // One scale serves both axes: the tighter of fitting the width less 2 × PadX and fitting
        // MaxPlanDrawingHeight.
        scale_ = std::min((PanelWidth - 2 * PadX) / du, MaxPlanDrawingHeight / dv);
        const double drawing = std::max(dv * scale_, 60.0);
        // The drawing is at least 60 px tall, so the panel is at least 34 + 36 + 60 + 36 + 40 =
        // 206 px.
        height_ = Head + PadY + drawing + PadY + Foot;
        ox_ = PanelWidth / 2 - (umin + umax) / 2 * scale_;
        // The centre of the extents goes to the panel's horizontal centre and the drawing's
        // vertical centre. v is subtracted on screen because SVG y grows downward.
        oy_ = Head + PadY + drawing / 2 + (vmin + vmax) / 2 * scale_;
        return true;
    }

    PlotPoint rotated(std::size_t m) const {
        const double x = plan_.x[m] - x0_, y = plan_.y[m] - y0_;
        // This rotates by minus the chord angle. With the chord straight up (angle π/2), point (0,
        // 100) becomes u 100, v 0.
        return {cos_ * x + sin_ * y, -sin_ * x + cos_ * y};
    }
    PlotPoint screen(std::size_t m) const {
        const auto r = rotated(m);
        return {ox_ + r.x * scale_, oy_ - r.y * scale_};
    }

    // A drawn point near metre m, searching both ways, when the plan has one close by.
    std::optional<std::size_t> near_metre(double position, std::size_t reach = 200) const {
        const std::size_t metres = plan_.metres();
        // This needs a plan with at least one metre, which draw() checks first.
        const auto m = static_cast<std::size_t>(std::clamp(position, 0.0, static_cast<double>(metres - 1)));
        for (std::size_t d = 0; d <= reach; ++d) {
            // At each distance the later metre is tried before the earlier one, so a tie goes
            // forward. Beyond reach, nothing is returned.
            if (m + d < metres && plan_.has_point(m + d)) return m + d;
            if (d <= m && plan_.has_point(m - d)) return m - d;
        }
        return std::nullopt;
    }

    // Unit direction of travel at metre m on the screen.
    PlotPoint direction(std::size_t m) const {
        const std::size_t metres = plan_.metres();
        // A 25 m chord is tried first for a steady heading, then shorter ones where the plan has
        // gaps; {1, 0} is used when no chord has both ends drawn.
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
        std::vector<PlotPoint> current_route, current_runout;
        std::vector<std::pair<PlotPoint, std::size_t>> arrows;
        // Starting at half the spacing puts the first arrow 75 px into the route, then one arrow
        // every 150 px of drawn length.
        double travelled = ArrowSpacingPx / 2;
        const auto flush = [&] {
            if (current_route.size() >= 2) route.push_back(std::move(current_route));
            if (current_runout.size() >= 2) runout.push_back(std::move(current_runout));
            current_route.clear();
            current_runout.clear();
        };
        for (std::size_t m = lo_; m <= hi_; ++m) {
            if (!plan_.has_point(m)) {
                // A metre without a point ends the current lines, so gaps in the plan stay gaps.
                flush();
                continue;
            }
            const auto p = screen(m);
            if (m <= route_end_ && !current_route.empty()) {
                // Arrows are spaced only along the route, never along the run-out.
                travelled += std::hypot(p.x - current_route.back().x, p.y - current_route.back().y);
                if (travelled >= ArrowSpacingPx) {
                    arrows.emplace_back(p, m);
                    travelled = 0;
                }
            }
            if (m <= route_end_) current_route.push_back(p);
            // The route-end metre goes into both lines, so the run-out joins the route without a
            // gap.
            if (m >= route_end_) current_runout.push_back(p);
        }
        flush();

        double tolerance = PlanTolerancePx;
        std::vector<std::vector<PlotPoint>> simple_route, simple_runout;
        for (;;) {
            std::size_t total = 0;
            simple_route.clear();
            simple_runout.clear();
            // Each pass starts again from the unsimplified lines at the new tolerance.
            for (const auto& l : route) total += (simple_route.emplace_back(simplify_polyline(l, tolerance))).size();
            for (const auto& l : runout) total += (simple_runout.emplace_back(simplify_polyline(l, tolerance))).size();
            // A route coiled on itself can still need more points than the cap; coarser is then no loss.
            if (total <= MaxPlanPoints || tolerance > PanelWidth) break;
            // Doubling stops once the tolerance exceeds the panel width, even if the point cap is
            // still exceeded.
            tolerance *= 2;
        }
        // The run-out is drawn first, so the route lies over it where they meet.
        for (const auto& l : simple_runout) polyline(out, "prolungamento", l);
        for (const auto& l : simple_route) polyline(out, "linea", l);
        direction_arrows(out, arrows);
    }

    // A chevron pointing the way of travel: a route that crosses itself stays readable.
    void direction_arrows(std::string& out, const std::vector<std::pair<PlotPoint, std::size_t>>& arrows) const {
        std::string d;
        for (const auto& [p, m] : arrows) {
            const auto t = direction(m);
            const PlotPoint n{-t.y, t.x};
            // Each chevron has two arms, 4 px behind and 4 px to either side of the point, and a
            // tip 3 px ahead, all in one path.
            d.append("M").append(num(p.x - t.x * 4 + n.x * 4)).append(" ").append(num(p.y - t.y * 4 + n.y * 4));
            d.append("L").append(num(p.x + t.x * 3)).append(" ").append(num(p.y + t.y * 3));
            d.append("L").append(num(p.x - t.x * 4 - n.x * 4)).append(" ").append(num(p.y - t.y * 4 - n.y * 4));
        }
        if (!d.empty()) out += "<path class=\"freccia\" d=\"" + d + "\"><title>senso di marcia</title></path>\n";
    }

    void km_ticks(std::string& out) {
        const double px_per_km = 1000 * scale_;
        // This is the length of route inside the window, in km; it is zero when the window starts
        // past the route end.
        const double route_km = static_cast<double>(std::min(route_end_, hi_) - std::min(lo_, route_end_)) / 1000;
        // Every kilometre when they stay 6 px apart, else the nearest round step that does.
        tick_km_ = nice_at_least(std::max({1.0, 6 / px_per_km, route_km / 2000}));
        // Numbers are placed every label_km_: a step no finer than the ticks, at least 45 px
        // apart, and giving no more than about 200 along the route. At 10 px per km, for example,
        // the step is at least 4.5 km.
        label_km_ = nice_at_least(std::max({tick_km_, 45 / px_per_km, route_km / 200}));
        std::string ticks;
        for (const auto& [position, value] : facts_.ticks(tick_km_ * 1000)) {
            // Ticks fall only on the route itself, beyond position 0 and up to its end.
            if (position <= 0 || position > static_cast<double>(route_end_)) continue;
            const auto m = static_cast<std::size_t>(position);
            if (m < lo_ || m > hi_) continue;
            if (!plan_.has_point(m)) continue;
            const auto p = screen(m);
            const auto t = direction(m);
            // This points left of the direction of travel on screen: for t (1, 0), left is (0,
            // -1), upward.
            const PlotPoint left{t.y, -t.x};
            ticks.append("M").append(num(p.x - left.x * 5)).append(" ").append(num(p.y - left.y * 5));
            ticks.append("L").append(num(p.x + left.x * 5)).append(" ").append(num(p.y + left.y * 5));
            const double km = std::abs(value) / 1000;
            // Only ticks on a multiple of label_km_ are numbered; the epsilons absorb rounding in
            // value / 1000.
            if (std::fmod(km + 1e-9, label_km_) > 1e-6) continue;
            const std::string label = "km " + (facts_.progressive ? facts_.tick_text(value, 1000) : whole(value / 1000));
            const PlotPoint c{p.x + left.x * 15, p.y + left.y * 15};
            const double w = text_width(label, 10);
            const Box b{c.x - w / 2, c.y - 6, c.x + w / 2, c.y + 6};
            // A number that would leave the panel or cover anything reserved is skipped, but its
            // tick stays.
            if (!b.inside(PanelWidth, height_) ||
                std::any_of(taken_.begin(), taken_.end(), [&](const Box& o) { return o.overlaps(b); }))
                continue;
            taken_.push_back(b);
            text_at(out, c.x, c.y + 3.5, "km", label, "middle");
        }
        if (!ticks.empty()) out += "<path class=\"tacca\" d=\"" + ticks + "\"/>\n";
    }

    // The position the page points out, e.g. a diagnostic's, as a ring on the track.
    void highlight(std::string& out) const {
        if (!facts_.highlight) return;
        // The ring snaps to a drawn point within 200 m. There is no ring when no point is near, or
        // when it falls outside the window.
        const auto m = near_metre(*facts_.highlight);
        if (!m || *m < lo_ || *m > hi_) return;
        const auto p = screen(*m);
        out.append("<circle class=\"evidenzia-punto\" cx=\"").append(num(p.x)).append("\" cy=\"").append(num(p.y));
        out.append("\" r=\"9\"><title>posizione indicata: ").append(metres_text(*facts_.highlight));
        out.append("</title></circle>\n");
    }

    void route_end_mark(std::string& out) {
        const auto m = near_metre(static_cast<double>(route_end_));
        if (!m) return;
        const auto p = screen(*m);
        const auto t = direction(*m);
        // An 18 px stroke across the track, along the normal to the direction of travel.
        out += "<line class=\"fine-linea\" x1=\"" + num(p.x - t.y * 9) + "\" y1=\"" + num(p.y + t.x * 9) +
               "\" x2=\"" + num(p.x + t.y * 9) + "\" y2=\"" + num(p.y - t.x * 9) + "\"><title>fine della linea a " +
               metres_text(static_cast<double>(route_end_)) + "; oltre, il prolungamento</title></line>\n";
    }

    void stations(std::string& out) {
        std::vector<const Station*> shown_here;
        for (const auto& s : facts_.stations) {
            const auto m = near_metre(s.position);
            // Only stations with a drawn point near them inside the window are shown.
            if (!m || *m < lo_ || *m > hi_) continue;
            shown_here.push_back(&s);
            const auto p = screen(*m);
            // Every shown station's dot is reserved before any label is placed, so no name covers
            // another station.
            taken_.push_back({p.x - 5, p.y - 5, p.x + 5, p.y + 5});
        }
        for (const Station* s : shown_here) station(out, *s);
    }

    struct LabelPlace {
        Box box;
        PlotPoint centre;
    };

    // Right of the track first, then left, further out, then slid along the track;
    // nothing when every place would cover something already drawn.
    // Points every 3 px along the leader from a station to its label, leaving out the
    // station's own circle.
    static std::vector<PlotPoint> leader_points(PlotPoint p, const Box& label) {
        // The leader ends at the nearest point of the label box.
        const PlotPoint e{std::clamp(p.x, label.x0, label.x1), std::clamp(p.y, label.y0, label.y1)};
        const double length = std::hypot(e.x - p.x, e.y - p.y);
        std::vector<PlotPoint> points;
        // Starting 7 px out skips the 4 px station circle, and stopping 1 px short spares the
        // label's own edge.
        for (double d = 7; d < length - 1; d += 3)
            points.push_back({p.x + (e.x - p.x) * d / length, p.y + (e.y - p.y) * d / length});
        return points;
    }

    bool leader_blocked(PlotPoint p, const Box& label) const {
        for (const PlotPoint& q : leader_points(p, label))
            for (const Box& o : taken_)
                if (q.x > o.x0 && q.x < o.x1 && q.y > o.y0 && q.y < o.y1) return true;
        return false;
    }

    std::optional<LabelPlace> free_place(PlotPoint p, PlotPoint t, double w, double h) const {
        Box chosen{};
        PlotPoint centre{};
        double least = std::numeric_limits<double>::infinity();
        // Nearer distances are tried first. At each one the label is centred, then slid half its
        // width plus 4 px either way along the track, with the right side tried before the left.
        for (const double distance : {12.0, 26.0, 44.0, 66.0, 92.0}) {
            for (const double slide : {0.0, 0.5, -0.5}) {
                for (const double side : {1.0, -1.0}) {
                    // For t (1, 0) and side 1 the normal is (0, 1), downward, which is right of
                    // travel on screen.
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
                    // A label far enough to need a leader line must not have it cross anything.
                    if (std::hypot(c.x - p.x, c.y - p.y) > LeaderFrom && leader_blocked(p, b)) continue;
                    // The distance term is at most 0.92, so any place that covers nothing costs
                    // under 1 and is accepted; ties keep the earlier candidate.
                    const double cost = covered + distance * 0.01;
                    if (cost < least) {
                        least = cost;
                        chosen = b;
                        centre = c;
                    }
                }
                // Once a slide offers a place costing under 1, no further slide or distance is
                // tried, so a near acceptable place beats a better one farther out.
                if (least < 1) break;
            }
            if (least < 1) break;
        }
        if (least >= 1) return std::nullopt;
        return LabelPlace{chosen, centre};
    }

    // The full name where it fits, else a shortened one (the tooltip keeps it whole), else
    // only the point, counted in the panel's foot.
    void station(std::string& out, const Station& s) {
        const auto m = near_metre(s.position);
        // stations() has already checked that near_metre finds a point, so m is set.
        const auto p = screen(*m);
        const auto t = direction(*m);
        std::string name = station_label_short(s, MaxStationLabel);
        // Bold capitals run wider than the average letter.
        const auto width = [](const std::string& label) { return text_width(label, 11) * 1.15 + 4; };
        auto place = free_place(p, t, width(name), 14);
        if (!place) {
            const std::string shorter = station_label_short(s, ShortStationLabel);
            // When the shortened label equals the first one, it is not tried a second time.
            if (shorter != name) {
                name = shorter;
                place = free_place(p, t, width(name), 14);
            }
        }
        out += "<g class=\"stazione-planimetria\"><title>" + station_title(s) + "</title>";
        if (!place) {
            // The tooltip keeps the full title even when only the dot is drawn.
            ++dropped_;
            out += "<circle class=\"punto-stazione\" cx=\"" + num(p.x) + "\" cy=\"" + num(p.y) + "\" r=\"4\"/></g>\n";
            return;
        }
        const Box chosen = place->box;
        const PlotPoint centre = place->centre;
        taken_.push_back(chosen);
        // A leader line when the label had to move away from its station.
        const double away = std::hypot(centre.x - p.x, centre.y - p.y);
        if (away > LeaderFrom) {
            // The leader's points are reserved as 2 px boxes, so later labels and their leaders
            // keep clear of it.
            for (const PlotPoint& q : leader_points(p, chosen)) taken_.push_back({q.x - 1, q.y - 1, q.x + 1, q.y + 1});
            const double ex = std::clamp(p.x, chosen.x0, chosen.x1), ey = std::clamp(p.y, chosen.y0, chosen.y1);
            out += "<line class=\"richiamo\" x1=\"" + num(p.x) + "\" y1=\"" + num(p.y) + "\" x2=\"" + num(ex) +
                   "\" y2=\"" + num(ey) + "\"/>";
        }
        out += "<circle class=\"punto-stazione\" cx=\"" + num(p.x) + "\" cy=\"" + num(p.y) + "\" r=\"4\"/>";
        // The baseline is 4 px below the centre of the chosen box.
        out += "<text class=\"nome-stazione\" x=\"" + num(centre.x) + "\" y=\"" + num(centre.y + 4) +
               "\" text-anchor=\"middle\">" + name + "</text></g>\n";
    }

    static std::string station_label_short(const Station& s, std::size_t max_chars) {
        std::string label = shown(s.name, max_chars);
        return label.empty() ? "stazione " + std::to_string(s.slot) : label;
    }

    void scale_bar(std::string& out) {
        // The bar's length is a round distance at least 160 px long on screen.
        const double metres = nice_at_least(160 / scale_);
        const double w = metres * scale_;
        const double x = 16, y = height_ - 18;
        out += "<g class=\"scala\"><rect class=\"scala-piena\" x=\"" + num(x) + "\" y=\"" + num(y - 4) +
               "\" width=\"" + num(w / 2) + "\" height=\"5\"/><rect class=\"scala-vuota\" x=\"" + num(x + w / 2) +
               "\" y=\"" + num(y - 4) + "\" width=\"" + num(w / 2) + "\" height=\"5\"/>";
        // The label is in km from 1000 m up, otherwise in m.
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
    std::size_t lo_ = 0, hi_ = 0;  // metres of the plan drawn
    std::size_t dropped_ = 0;      // station names left out for lack of room
    // These are set by place(): the first drawn point as origin, and the chord's cosine and sine.
    double x0_ = 0, y0_ = 0, cos_ = 1, sin_ = 0;
    // Screen scale in px per plan unit, the screen position of the rotated origin, and the panel
    // height.
    double scale_ = 1, ox_ = 0, oy_ = 0, height_ = 200;
    // Kilometre steps chosen in km_ticks and repeated in the header note.
    double tick_km_ = 1, label_km_ = 1;
    // Boxes already taken on screen, in panel pixels; labels and leaders are checked against them.
    std::vector<Box> taken_;
};

}  // namespace

double draw_plan(std::string& out, double top, const DecodedPlan& plan, const Facts& facts) {
    // A fresh panel is made for each call, so no placement state carries over from one plot to the
    // next.
    return PlanPanel(plan, facts).draw(out, top);
}

}  // namespace sb::tool::plot
