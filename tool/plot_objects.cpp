/*
 * Draws the rows of object symbols under the profile from the segment table. ObjectRows::collect
 * walks the segments once and sorts each object into one of five lanes by kind: signals, slowdown
 * warnings and approaches, speed boards, reduction points and signboards. Slowdown starts and ends
 * become bars instead. markers then draws each lane, merging entries within MarkerBucketPx of a
 * group's first into one symbol whose tooltip lists them all. A short label is written beside a
 * symbol only when it stands alone and clears both the previous label and the axis's right edge.
 */
#include <algorithm>
#include <array>

#include "model/segment_kinds.hpp"
#include "tool/plot_common.hpp"
#include "tool/plot_panels.hpp"
#include "tool/svg_writer.hpp"

namespace sb::tool::plot {
namespace {

// A reduction point of the value the build gives the points it adds itself: drawn
// apart from the author's "abbattimento" lines. Not a kind of the segment table.
constexpr std::uint8_t BuiltReductionPoint = 0xFF;
// Reduction points carrying this value are drawn as BuiltReductionPoint rather than with their own
// kind.
constexpr std::int16_t BuiltPointValue = 180;

// The Italian name every listing gives the kind.
std::string name_of(std::uint8_t kind) { return segment_kind_names(kind)->name; }

// One object along the profile, before nearby ones are merged.
struct Mark {
    double x = 0;
    std::uint8_t kind = 0;
    // This is the tooltip text; merged symbols join these.
    std::string title;
    std::string label;  // short text above the symbol, when there is room
};

// A slowdown stretch in pixels, from its start x0 to its end x1, drawn as a bar in lane 1.
struct Bar {
    double x0 = 0, x1 = 0;
    std::string title, label;
};

class ObjectRows {
public:
    ObjectRows(const PlotInput& in, const PositionAxis& axis, double lanes_top)
        : in_(in), axis_(axis), lanes_top_(lanes_top) {}

    void markers(std::string& out) {
        std::array<std::vector<Mark>, Lanes> lanes;
        std::vector<Bar> bars;
        collect(lanes, bars);
        for (int lane = 0; lane < Lanes; ++lane) {
            // This is the vertical centre of the lane. With LaneHeight 24, lane 1 sits at
            // lanes_top + 24 + 12 + 2 = lanes_top + 38.
            const double cy = lanes_top_ + lane * LaneHeight + LaneHeight / 2 + 2;
            // Holds the right end of the last label in this lane. Starting far left lets the first
            // label through, and lane 1's bars and symbols share this value so their labels do not
            // overlap.
            double label_end = -1e9;
            // Slowdown bars sit in their lane under the warning and approach symbols.
            if (lane == 1) {
                std::size_t i = 0;
                while (i < bars.size()) {
                    std::vector<const std::string*> titles;
                    const double start = bars[i].x0;
                    double x1 = bars[i].x1;
                    std::size_t j = i;
                    // Bars arrive in segment order, so x0 never decreases. Every bar starting
                    // within MarkerBucketPx of the group's first joins the group, and the drawn
                    // bar reaches the farthest end.
                    for (; j < bars.size() && bars[j].x0 < start + MarkerBucketPx; ++j) {
                        titles.push_back(&bars[j].title);
                        x1 = std::max(x1, bars[j].x1);
                    }
                    // A zero-length bar, such as a start without an end, still gets 3 px.
                    const double w = std::max(x1 - start, 3.0);
                    out += "<rect class=\"rallentamento\" x=\"" + num(start) + "\" y=\"" + num(cy - 3) +
                           "\" width=\"" + num(w) + "\" height=\"6\"><title>" + merged_title(titles) +
                           "</title></rect>\n";
                    const std::string& label = bars[i].label;
                    const double lw = text_width(label, 9);
                    // Only a bar that was not merged gets its speed label.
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
                // The grouping is the same as for bars: the symbol is drawn at the first mark's x,
                // with the first mark's kind.
                for (; j < marks.size() && marks[j].x < marks[i].x + MarkerBucketPx; ++j) titles.push_back(&marks[j].title);
                symbol(out, marks[i].kind, marks[i].x, cy, merged_title(titles));
                const std::string& label = marks[i].label;
                const double lw = text_width(label, 9);
                // Only speed boards are given a non-empty label, so in practice only lane 2 gets
                // texts.
                if (!label.empty() && j == i + 1 && marks[i].x + 6 > label_end && marks[i].x + 6 + lw < right()) {
                    text_at(out, marks[i].x + 6, cy + 3, "marca", label);
                    label_end = marks[i].x + 9 + lw;
                }
                i = j;
            }
        }
    }

private:
    static constexpr int Lanes = ObjectLanes;
    double x(double metres) const { return axis_.x(metres); }
    double right() const { return axis_.right; }

    static std::string at_text(double position, std::size_t segment) {
        return " a " + metres_text(position) + " (segmento " + std::to_string(segment) + ")";
    }

    static std::string speed_board_text(std::int16_t value) {
        // Stored as left speed × 20 + right speed / 5.
        if (value <= 0) return "-";
        // For example, 1203 gives 1203 / 20 = 60 on the left and 1203 % 20 = 3, × 5 = 15, on the
        // right, so "60 (destra 15)". 1200 gives just "60".
        const int left = value / 20, right = value % 20 * 5;
        return right ? std::to_string(left) + " (destra " + std::to_string(right) + ")" : std::to_string(left);
    }

    // An "abbattimento" line at p marks segment nearest(p / 50): the point is shown at s × 50 m.
    void reduction_point(std::vector<Mark>& lane, const SegmentRecord& r, std::size_t s) const {
        // Unlike the other objects, this is placed at s × SegmentMetres rather than (s - 1) ×
        // SegmentMetres, and it is dropped outside the shown window.
        const double position = static_cast<double>(s) * SegmentMetres;
        if (position < axis_.from || position > axis_.to) return;
        const std::string at = at_text(position, s);
        if (r.Kind == PlainReductionPoint) {
            lane.push_back({x(position), r.Kind, "abbattimento senza valore" + at, {}});
        } else if (r.ValueA == BuiltPointValue) {
            lane.push_back({x(position), BuiltReductionPoint,
                            "punto di riduzione aggiunto dalla compilazione" + at +
                                ", valore 180 (o un abbattimento scritto con il valore 180)",
                            {}});
        } else {
            lane.push_back({x(position), r.Kind, "abbattimento" + at + ", valore " + std::to_string(r.ValueA), {}});
        }
    }

    void collect(std::array<std::vector<Mark>, Lanes>& lanes, std::vector<Bar>& bars) const {
        const auto& seg = in_.segments;
        // Segment 0 is skipped; segment s sits at (s - 1) × SegmentMetres.
        for (std::size_t s = 1; s < seg.size(); ++s) {
            const auto& r = seg[s];
            const double position = static_cast<double>(s - 1) * SegmentMetres;
            // A slowdown may start before the part drawn and end inside it.
            if (position > axis_.to || (position < axis_.from && r.Kind != SlowdownStart)) continue;
            const double px = x(position);
            const std::string at = at_text(position, s);
            switch (r.Kind) {
                case SignalSegment: {
                    std::string t = name_of(SignalSegment) + at + "\nvalori " + std::to_string(r.ValueA) + ", " +
                                    std::to_string(r.ValueB) + ", " + std::to_string(r.ValueC) + ", " +
                                    std::to_string(r.ValueD);
                    // The time is listed only when it is non-zero.
                    if (r.SignalTime) t += ", tempo " + std::to_string(r.SignalTime);
                    lanes[0].push_back({px, r.Kind, t, {}});
                    break;
                }
                case SlowdownWarning:
                    lanes[1].push_back({px, r.Kind, name_of(SlowdownWarning) + at + ": " + std::to_string(r.ValueA) +
                                                        " km/h", {}});
                    break;
                case SlowdownApproach:
                    lanes[1].push_back(
                        {px, r.Kind, name_of(SlowdownApproach) + " n. " + std::to_string(r.ValueA) + at, {}});
                    break;
                case SlowdownStart: {
                    // The end is the next end marker after it; a start without one is drawn alone.
                    std::size_t e = s + 1;
                    while (e < seg.size() && seg[e].Kind != SlowdownEnd && seg[e].Kind != SlowdownStart) ++e;
                    // The forward scan also stops at the next start. A start followed by another
                    // start therefore stays unpaired and is drawn as a 3 px bar at its own
                    // position.
                    const bool paired = e < seg.size() && seg[e].Kind == SlowdownEnd;
                    const double end = paired ? static_cast<double>(e - 1) * SegmentMetres : position;
                    // A slowdown ending before the window is left out. An unpaired start before
                    // the window is left out too, since its end equals its position.
                    if (end < axis_.from) break;
                    std::string t = "rallentamento a " + std::to_string(r.ValueA) + " km/h da " +
                                    metres_text(position) + (paired ? " a " + metres_text(end) : " (fine mancante)");
                    // The label is the speed alone; the tooltip keeps the positions.
                    bars.push_back({px, x(end), t, std::to_string(r.ValueA)});
                    break;
                }
                case SlowdownEnd: {
                    std::size_t b = s;
                    bool paired = false;
                    // Looks back to the nearest start or end. The end counts as paired only when
                    // that is a start, whose own case has already drawn the bar, so an end adds a
                    // bar only when its start is missing.
                    while (b > 1) {
                        --b;
                        if (seg[b].Kind == SlowdownStart) paired = true;
                        if (seg[b].Kind == SlowdownStart || seg[b].Kind == SlowdownEnd) break;
                    }
                    if (!paired)
                        bars.push_back({px, px, name_of(SlowdownEnd) + at + " (inizio mancante)",
                                        std::to_string(r.ValueA)});
                    break;
                }
                case SpeedBoard: {
                    const std::string t = name_of(SpeedBoard) + at + "\nA " + speed_board_text(r.ValueA) +
                                          ", B " + speed_board_text(r.ValueB) + ", C " + speed_board_text(r.ValueC) +
                                          " km/h";
                    // The label shows the left speed only, ValueA / 20.
                    lanes[2].push_back({px, r.Kind, t, r.ValueA > 0 ? std::to_string(r.ValueA / 20) : ""});
                    break;
                }
                case ReductionPoint:
                case PlainReductionPoint: reduction_point(lanes[3], r, s); break;
                case SignboardSegment: {
                    std::string t = name_of(SignboardSegment) + at;
                    // ValueA names the scenario slot holding the signboard's text; an out-of-range
                    // slot leaves the tooltip without text.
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
        // A single title is returned as it is. Otherwise a count heads at most MaxTitlesPerMarker
        // titles, and the rest are summed up in a final line.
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
            // Built points share the diamond shape and differ only by class.
            case BuiltReductionPoint:
                out += std::string("<path class=\"") + (kind == BuiltReductionPoint ? "riduzione-aggiunta" : "abbattimento") +
                       "\" d=\"M" + num(px) + ' ' + num(cy - 6) + "L" + num(px + 5) + ' ' + num(cy) + "L" + num(px) +
                       ' ' + num(cy + 6) + "L" + num(px - 5) + ' ' + num(cy) + "Z\">" + t + "</path>\n";
                break;
            // Signboards, and any other kind that reaches here, are drawn as a small rectangle.
            default:
                out += "<rect class=\"cartello\" x=\"" + num(px - 4) + "\" y=\"" + num(cy - 4) +
                       "\" width=\"8\" height=\"7\">" + t + "</rect>\n";
                break;
        }
    }

    // These are references only, so the input and the axis must outlive the ObjectRows;
    // draw_object_rows keeps each one to a single call.
    const PlotInput& in_;
    const PositionAxis& axis_;
    double lanes_top_;
};

}  // namespace

void draw_object_rows(std::string& out, const PlotInput& in, const PositionAxis& axis, double lanes_top) {
    ObjectRows(in, axis, lanes_top).markers(out);
}

}  // namespace sb::tool::plot
