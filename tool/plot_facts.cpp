/*
 * Turns a route's scenario table, segment table and view request into the facts every plot panel
 * shares, and formats positions and station labels. Chainage keeps the kilometre references from
 * the scenario, sorted by the position where each starts, and maps a route position to the
 * kilometre written on the line. Facts::ticks asks it for round values when the view is
 * progressive, and otherwise steps through plain metres. gather fills one Facts per plot: the
 * route length, stations, counts, the first unwritten segment and the clamped window from..to, and
 * builds the Chainage last.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tool/plot_common.hpp"

namespace sb::tool::plot {

Chainage::Chainage(const ScenarioTable& scenario) {
    for (const int slot : {KmReferenceTre, KmReferenceDue, KmReferenceUno}) {
        const ScenarioEntry& e = scenario[static_cast<std::size_t>(slot)];
        if (e.Num1 == 0 && e.Num2 == 0 && e.Num3 == 0) continue;  // a reference the route does not need
        // A falling reference is stored 100 m higher than written.
        const bool falling = e.Num3 == 1;
        // Each reference becomes {start position, kilometre at that start, direction}. For
        // example, Num1 5000, Num2 151950 and Num3 1 give start 5000, km 151850 and sign -1.
        refs_.push_back({static_cast<double>(e.Num1), static_cast<double>(e.Num2) - (falling ? 100 : 0),
                         falling ? -1.0 : 1.0});
    }
    // The sort is stable, so references sharing a start keep their slot order, and at() then picks
    // the later of them.
    std::stable_sort(refs_.begin(), refs_.end(), [](const Reference& a, const Reference& b) { return a.start < b.start; });
}

double Chainage::at(double position) const {
    if (refs_.empty()) return position;
    // Before the first reference, that reference is carried back.
    const Reference* r = &refs_.front();
    for (const auto& ref : refs_)
        if (ref.start <= position) r = &ref;
    // With the reference above, at(5200) gives 151850 - 200 = 151650. A position before every
    // start extrapolates the first reference.
    return r->km + (position - r->start) * r->sign;
}

std::vector<std::pair<double, double>> Chainage::round_values(double from, double to, double step) const {
    std::vector<std::pair<double, double>> out;
    // Zero, negative or NaN steps and reversed ranges give an empty list; the negated comparisons
    // are what catch NaN.
    if (!(step > 0) || !(to >= from)) return out;
    if (refs_.empty()) {
        // The epsilons keep multiples that floating point lands a hair past: from 1000 with step
        // 1000 still starts at k = 1, and a multiple equal to `to` is included.
        for (double k = std::ceil(from / step - 1e-9); k * step <= to + 1e-6; ++k) out.emplace_back(k * step, k * step);
        return out;
    }
    for (std::size_t i = 0; i < refs_.size(); ++i) {
        // Each reference owns the stretch from its start to the next one's start; the first also
        // owns everything before it, as in at().
        const double a = i == 0 ? from : std::max(from, refs_[i].start);
        const double b = i + 1 < refs_.size() ? std::min(to, refs_[i + 1].start) : to;
        if (a > b) continue;
        const Reference& r = refs_[i];
        const double c0 = r.km + (a - r.start) * r.sign, c1 = r.km + (b - r.start) * r.sign;
        // A falling stretch has c0 > c1, so the range is put in order before stepping through the
        // multiples of step.
        const double lo = std::min(c0, c1), hi = std::max(c0, c1);
        for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + 1e-6; ++k) {
            // This is the inverse of at(): the position where this stretch reads k × step.
            const double position = r.start + (k * step - r.km) * r.sign;
            // The next stretch labels its own start.
            if (i + 1 < refs_.size() && position >= refs_[i + 1].start) continue;
            out.emplace_back(position, k * step);
        }
    }
    // Falling stretches emit positions in descending order, so the pairs are re-sorted by
    // position.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<double> Chainage::changes() const {
    std::vector<double> out;
    for (std::size_t i = 1; i < refs_.size(); ++i) out.push_back(refs_[i].start);
    return out;
}

std::vector<std::pair<double, double>> Facts::ticks(double step) const {
    if (progressive) return chainage.round_values(from, to, step);
    std::vector<std::pair<double, double>> out;
    if (!(step > 0)) return out;
    for (double k = std::ceil(from / step - 1e-9); k * step <= to + 1e-6; ++k) out.emplace_back(k * step, k * step);
    return out;
}

std::string Facts::tick_text(double value, double step) const {
    if (progressive) {
        // Railway chainage: "km 151+950".
        const long long metres = std::llround(value);
        // The sign is printed on its own, so -250 reads "-0+250".
        const long long km = std::llabs(metres) / 1000, rest = std::llabs(metres) % 1000;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s%lld+%03lld", metres < 0 ? "-" : "", km, rest);
        return buffer;
    }
    // Plain metres are shown in kilometres: as a whole number for steps of 1000 or more, otherwise
    // through decimal_it with 1 for steps of 100 or more and 2 below.
    return step >= 1000 ? whole(value / 1000) : decimal_it(value / 1000, step >= 100 ? 1 : 2);
}

Facts gather(const PlotInput& in, const PlotView& view) {
    Facts f;
    f.last_segment = in.segments.empty() ? 0 : static_cast<long long>(in.segments.size()) - 1;
    f.profile_end = static_cast<double>(f.last_segment + 1) * SegmentMetres;
    // With 11 segments, last_segment is 10, profile_end is 11 × SegmentMetres, and the
    // table-derived length ends RunOutMetres before the last segment's start, never below 0.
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
        // Station marks in the segment table name a scenario slot in ValueA; only slots in the
        // station range are recorded.
        if (r.Kind == StationMark && r.ValueA >= FirstStationSlot && r.ValueA < FirstSignboardSlot)
            marked[static_cast<std::size_t>(r.ValueA)] = true;
        f.signals += r.Kind == SignalSegment ? 1 : 0;
        f.signboards += r.Kind == SignboardSegment ? 1 : 0;
    }
    for (int slot = FirstStationSlot; slot < FirstSignboardSlot; ++slot) {
        // This is a copy, so the text can be cleared and holds_anything then tests the numbers
        // alone.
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

    // Every segment before the last three carries a line speed once the build has been through it.
    for (long long n = 1; n + 2 < f.last_segment; ++n) {
        const auto& r = in.segments[static_cast<std::size_t>(n)];
        // With last_segment 10, the loop scans segments 1 to 7. The first segment whose speed,
        // gradient and adhesion codes are all zero sets unwritten_from.
        if (r.SpeedStep == 0 && r.GradientCode == 0 && r.AdhesionCode == 0) {
            f.unwritten_from = static_cast<double>(n) * SegmentMetres;
            break;
        }
    }

    f.from = std::clamp(view.from.value_or(0.0), 0.0, f.profile_end);
    f.to = std::clamp(view.to.value_or(f.profile_end), 0.0, f.profile_end);
    // std::clamp passes NaN through unchanged, so a NaN bound is replaced here.
    if (!std::isfinite(f.from)) f.from = 0;
    if (!std::isfinite(f.to)) f.to = f.profile_end;
    // Never narrower than one segment: a zero-wide axis has no scale.
    if (f.to - f.from < SegmentMetres) {
        f.to = std::min(f.profile_end, f.from + SegmentMetres);
        // For example, from 5000 and to 2000 become 5000 and 5000 + SegmentMetres. A window at
        // profile_end slides back instead, so it stays one segment wide.
        f.from = std::max(0.0, f.to - SegmentMetres);
    }
    f.progressive = view.progressive;
    f.highlight = view.highlight;
    f.chainage = Chainage(in.scenario);
    return f;
}


std::string station_label(const Station& s) {
    std::string label = shown(s.name, MaxStationLabel);
    // A station without a shown name is labelled by its slot number.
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

}  // namespace sb::tool::plot
