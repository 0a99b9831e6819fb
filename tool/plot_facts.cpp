#include <algorithm>
#include <array>

#include "tool/plot_common.hpp"

namespace sb::tool::plot {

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

}  // namespace sb::tool::plot
