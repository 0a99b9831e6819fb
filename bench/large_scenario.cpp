/*
 * Generates a route description and a service description of a given length, deterministically,
 * from a generator seeded by that length. A `Layout` records, segment by segment, what is claimed.
 * Stations, slowdowns, signals, speed boards and signboards are placed in that order, and each one
 * checks and claims segments so that later objects avoid earlier ones. The two texts are then
 * written section by section through `line`, and each section's count is stored in the result.
 * Every random draw is consumed in a fixed order, so moving or adding a draw changes the bytes for
 * every length.
 */
#include "bench/large_scenario.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

#include "compile/placement.hpp"
#include "model/tables.hpp"

namespace sb::bench {
namespace {

// A fixed generator, not <random>: its sequence must not depend on the library.
class SplitMix {
public:
    // All output follows from the seed alone: the same seed gives the same sequence.
    explicit SplitMix(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Remainder of the next draw, in 0..n-1; `n` must be positive.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_;
};

// Truncates to a multiple of 50: 1234 gives 1200.
long long down_to_50(long long metres) { return metres / 50 * 50; }

// Which segments are spoken for. `Kept` segments hold no object of the
// descriptions: post-processing needs them free for its reduction points.
// Inside a slowdown, only signals may go: ten segments apart, they always
// leave one of any three segments for the points along it.
class Layout {
public:
    // One entry per segment, 0 through `last`, all starting Free.
    explicit Layout(long long last) : state_(static_cast<std::size_t>(last) + 1, Free), last_(last) {}
    // Segments 0 and 1 carry the stamps; the last ones are never post-processed.
    bool in_range(long long s) const { return s >= 2 && s <= last_ - 3; }
    bool free(long long s) const { return in_range(s) && at(s) == Free; }
    // Signals may also use segments inside a slowdown.
    bool free_for_signal(long long s) const { return in_range(s) && (at(s) == Free || at(s) == SignalsOnly); }
    // Kept and SignalsOnly segments pass as well; only Taken ones fail.
    bool not_taken(long long s) const { return in_range(s) && at(s) != Taken; }
    // No range check here: each caller first tests the segment with `free`, `free_for_signal` or
    // `fits`.
    void take(long long s) { state_[static_cast<std::size_t>(s)] = Taken; }
    // A Taken segment stays Taken, and out-of-range segments are ignored.
    void keep(long long s) {
        if (in_range(s) && (at(s) == Free || at(s) == SignalsOnly)) state_[static_cast<std::size_t>(s)] = Kept;
    }
    // Only a Free segment changes; a Kept or Taken one is left as it is.
    void signals_only(long long s) {
        if (in_range(s) && at(s) == Free) state_[static_cast<std::size_t>(s)] = SignalsOnly;
    }

private:
    enum State : std::uint8_t { Free, Taken, Kept, SignalsOnly };
    State at(long long s) const { return state_[static_cast<std::size_t>(s)]; }
    std::vector<State> state_;
    long long last_;
};

// The keyword, then each field after a comma and two blanks, as the shipped
// descriptions lay their lines out.
template <typename... Fields>
void line(std::string& out, std::string_view keyword, const Fields&... fields) {
    out += keyword;
    const auto field = [&](const auto& f) {
        out += ",  ";
        if constexpr (std::is_convertible_v<decltype(f), std::string_view>)
            out += std::string_view(f);
        else
            out += std::to_string(f);
    };
    (field(fields), ...);
    out += "\r\n";
}

// Pads single digits with a leading zero: 7 gives "07" and 12 stays "12".
std::string two_digits(int n) {
    std::string digits = std::to_string(n);
    if (digits.size() < 2) digits.insert(digits.begin(), '0');
    return digits;
}

// A kilometre reading such as "Km 152+300", falling along the route from 1200 km.
std::string km_reading(long long position) {
    const long long km = 1200000 - position;
    std::string metres = std::to_string(km % 1000);
    metres.insert(0, 3 - metres.size(), '0');
    return "Km " + std::to_string(km / 1000) + "+" + metres;
}

struct Station {
    long long position;
    int kind;
    int length;
    int tag;
    // When nonzero, the station's zone extends 50 m further at its end.
    int byte3;
    std::string name;
};

struct Slowdown {
    long long position;
    int speed;
    int length;
    int second_value;
};

struct Signal {
    long long position;
    int sx, s1, s2;
};

// How many of a capped kind a route of this length carries: `at_largest` on
// the largest route, proportionally fewer on shorter ones.
int scaled(int at_largest, std::int32_t route_length, int least) {
    // Rounds the proportional count, then clamps it to [least, at_largest]. With 78 at 100000 m:
    // 7.8 rounds to 8. At 20000 m: 1.56 rounds to 2, which is raised to 4.
    const auto n = static_cast<int>(std::lround(static_cast<double>(at_largest) * route_length / LargestRoute));
    return std::clamp(n, least, at_largest);
}

}  // namespace

GeneratedScenario generate_scenario(std::int32_t route_length) {
    // Lengths that are not multiples of 50, or that fall outside 20000..LargestRoute, are rejected
    // before anything is generated.
    if (route_length < 20000 || route_length > LargestRoute || route_length % 50 != 0)
        throw std::invalid_argument("route length must be a multiple of 50 from 20000 to 1000000");
    const long long L = route_length;
    const long long last = nearest_div(L + RunOutMetres, 50);
    GeneratedScenario g;
    g.route_length = route_length;
    // The seed depends on the length, so each length has its own fixed sequence.
    SplitMix rng(0x5CE9A210ULL + static_cast<std::uint64_t>(route_length));
    Layout layout(last);

    // ---- stations first: their markers go wherever their zones put them ----
    const int slots = scaled(78, route_length, 4);  // stations and signboards together
    // The odd slot goes to stations: 7 slots give 4 stations and 3 signboards. Because there are
    // at least 4 slots, there are always at least 2 stations, so the division by `station_count -
    // 1` below never divides by zero.
    const int station_count = (slots + 1) / 2;
    const int signboard_count = slots / 2;
    std::vector<Station> stations;
    long long previous_end = 0;
    for (int i = 0; i < station_count; ++i) {
        static constexpr std::array<int, 4> kinds = {22, 21, 11, 12};
        static constexpr std::array<int, 4> lengths = {400, 300, 500, 600};
        Station s{};
        // The first station sits at 0. The last, of kind 6, sits at L - 1000 rounded down. The
        // stations between them are spaced evenly and cycle through the kind and length tables.
        if (i == 0) {
            s = {0, 12, 600, 0, 0, {}};
        } else if (i == station_count - 1) {
            s = {down_to_50(L - 1000), 6, 300, 1, 0, {}};
        } else {
            const auto k = static_cast<std::size_t>(i) % kinds.size();
            s = {down_to_50(i * (L - 1000) / (station_count - 1)), kinds[k], lengths[k], 0, i % 3 == 0 ? 1 : 0, {}};
        }
        s.name = "LOCALITA " + two_digits(i + 1);
        const bool terminus = s.kind == 5 || s.kind == 6;
        // A terminus zone runs from `length` before the position to 150 m after it; any other zone
        // is centred on the position. Kind 22 of length 400 at 10000 spans 9800..10200, or to
        // 10250 when `byte3` is set.
        const long long start = terminus ? s.position - s.length : s.position - s.length / 2;
        const long long end = terminus ? s.position + 150 : s.position + s.length / 2 + (s.byte3 ? 50 : 0);
        // Each zone must begin at least 350 m after the previous zone ends.
        if (i > 0 && start - 350 < previous_end) throw std::logic_error("station zones too close");
        previous_end = end;
        const long long marker = nearest_div(end - 50, 50);
        if (!layout.free(marker)) throw std::logic_error("station marker on a taken segment");
        layout.take(marker);
        stations.push_back(std::move(s));
    }

    // ---- slowdowns: start, end, warning board and four approach markers ----
    const int slowdown_count = std::max(1, route_length / 50000);
    std::vector<Slowdown> slowdowns;
    for (int j = 0; j < slowdown_count; ++j) {
        static constexpr std::array<int, 5> speeds = {30, 60, 80, 50, 120};
        static constexpr std::array<int, 5> lengths = {150, 400, 800, 1200, 600};
        const auto k = static_cast<std::size_t>(j) % speeds.size();
        const int length = lengths[k];
        const auto fits = [&](long long p) {
            // S and E are the segments of the start and the end; W is the segment 1200 m before
            // the start, followed by the four segments before it. The segments to be kept, S-5,
            // S-11, S-18 and E+1, must be free, and so must every segment strictly inside the
            // slowdown.
            const long long S = p / 50 + 1, E = (p + length) / 50 + 1, W = (p - 1200) / 50 + 1;
            if (p <= 1500) return false;
            for (long long s : {W, W - 1, W - 2, W - 3, W - 4, S, E, E + 1, S - 5, S - 11, S - 18})
                if (!layout.free(s)) return false;
            for (long long s = S + 1; s < E; ++s)
                if (!layout.free(s)) return false;
            return true;
        };
        // Starts at the middle of the j-th of `slowdown_count` equal parts (L = 100000 with 2
        // slowdowns gives 25000 and 75000). It then steps 50 m at a time until the slowdown fits
        // or L - 3000 is reached.
        long long p = down_to_50((2LL * j + 1) * L / (2LL * slowdown_count));
        while (!fits(p) && p < L - 3000) p += 50;
        if (!fits(p)) throw std::logic_error("no room for a slowdown");
        const long long S = p / 50 + 1, E = (p + length) / 50 + 1, W = (p - 1200) / 50 + 1;
        for (long long s : {W, W - 1, W - 2, W - 3, W - 4, S, E}) layout.take(s);
        // Room for rule 2's windows, rule 3's points and rule 4's point after the end.
        for (long long s : {S - 5, S - 11, S - 18, E + 1}) layout.keep(s);
        for (long long s = S + 1; s < E; ++s) layout.signals_only(s);
        // Every third slowdown (j = 2, 5, ...) carries 10 as its last value.
        slowdowns.push_back({p, speeds[k], length, j % 3 == 2 ? 10 : 0});
    }

    // ---- a signal every 500 m, with the segment before it left free ----
    std::vector<Signal> signals;
    // Candidates are tried at the 500 m mark, then ±50, then ±100. A mark where none of them fits
    // gets no signal. Random draws happen only when a signal is placed, so every placement shifts
    // all later draws.
    for (long long p0 = 1000; p0 <= L - 500; p0 += 500) {
        for (long long p : {p0, p0 + 50, p0 - 50, p0 + 100, p0 - 100}) {
            const long long S = segment_of(p);
            if (!layout.free_for_signal(S) || !layout.free_for_signal(S - 1) || !layout.not_taken(S - 2)) continue;
            layout.take(S);
            layout.keep(S - 1);
            signals.push_back({p, 1 + rng.below(2), 2 + rng.below(4), 1 + rng.below(6)});
            break;
        }
    }

    // ---- a pair of speed boards every 10 km ----
    const auto place_near = [&](long long p0, long long offset) -> long long {
        // Tries p0 + offset and up to 39 further steps of 50 m (1950 m in all), claiming the first
        // free segment. If none is free, it throws.
        for (int tries = 0; tries < 40; ++tries) {
            const long long p = p0 + 50LL * tries + offset;
            if (layout.free(segment_of(p))) {
                layout.take(segment_of(p));
                return p;
            }
        }
        throw std::logic_error("no free segment near " + std::to_string(p0));
    };
    std::vector<std::array<long long, 4>> boards;
    // Boards start at 5000 and repeat every 10 km while p0 stays below L - 1000. Each board draws
    // three speeds from the table.
    for (long long p0 = 5000; p0 < L - 1000; p0 += 10000) {
        static constexpr std::array<int, 5> speeds = {60, 75, 80, 100, 120};
        const long long p = place_near(p0, 0);
        boards.push_back({p, speeds[static_cast<std::size_t>(rng.below(5))],
                          speeds[static_cast<std::size_t>(rng.below(5))], speeds[static_cast<std::size_t>(rng.below(5))]});
    }

    // ---- signboards, off the 50 m grid so that their positions round ----
    std::vector<std::pair<long long, std::string>> signboards;
    for (int k = 0; k < signboard_count; ++k) {
        static constexpr std::array<std::string_view, 4> names = {"Cippo", "P.L.", "Sottovia", "Ponte"};
        // Starts 700 m past the middle of the k-th equal part, plus 25 m to leave the 50 m grid.
        // With L = 100000 and 4 signboards, k = 0 starts from 12500 and lands at 13225 or later.
        const long long p = place_near(down_to_50((2LL * k + 1) * L / (2LL * signboard_count)) + 700, 25);
        const std::string name(names[static_cast<std::size_t>(k) % names.size()]);
        const std::string km = km_reading(p);
        // Both parts are padded to the same width inside their brackets: "(Cippo      )(Km
        // 1186+775)".
        const std::size_t width = std::max(name.size(), km.size());
        signboards.emplace_back(p, "(" + name + std::string(width - name.size(), ' ') + ")(" + km +
                                       std::string(width - km.size(), ' ') + ")");
    }

    // ---- route description ----
    std::string& r = g.route;
    r.reserve(static_cast<std::size_t>(L) / 2);
    r += "[generale]\r\n";
    line(r, "lunghezza percorso", L);
    line(r, "progressiva chilometrica uno", 0, 1200000, 1);
    line(r, "progressiva chilometrica due", down_to_50(L / 2), 1200000 - down_to_50(L / 2), 0);
    line(r, "progressiva chilometrica tre", 0, 0, 0);
    line(r, "sfondo uno", 27500);
    line(r, "sfondo due", 1);
    line(r, "sfondo tre", 0);
    line(r, "ripetizione segnali 9 codici", 1000, down_to_50(L - 1000));

    r += "[curve]\r\n";
    // One curve per 200 m window, starting 30..69 m into it and lasting 50..150 m in steps of 10.
    // The loop stops at the first curve that would reach L.
    for (long long k = 0;; ++k) {
        const long long start = 200 * k + 30 + rng.below(40);
        const long long length = 50 + 10 * rng.below(11);
        if (start + length >= L) break;
        const std::string keyword = std::string("curva") + (rng.below(2) ? 's' : 'd') + char('1' + rng.below(6));
        line(r, keyword, start, length);
        ++g.curves;
    }

    r += "[pendenze]\r\n";
    int gradient = 0;
    // A random walk that changes by -3..+3 every 50 m, held within -30..30.
    for (long long p = 0; p < L; p += 50) {
        gradient = std::clamp(gradient + rng.below(7) - 3, -30, 30);
        line(r, "pendenza", p, gradient);
        ++g.gradients;
    }

    r += "[montagne]\r\n";
    g.zones = scaled(MaxZones, route_length, 1);
    // Zones are spread evenly, each shifted 2000 m in, and last 250..700 m. Every fourth zone ends
    // with 11 instead of 12.
    for (int k = 0; k < g.zones; ++k) {
        const long long start = down_to_50(k * L / g.zones + 2000);
        line(r, "montagna", start, start + 250 + 50 * (k % 10), k % 4 == 3 ? 11 : 12);
    }

    r += "[cartelli]\r\n";
    for (const auto& b : boards) {
        // The right-hand speeds are left empty, as in the shipped route.
        r += "indicatori_vmax,  " + std::to_string(b[0]) + ",  " + std::to_string(b[1]) + ",  " +
             std::to_string(b[2]) + ",  " + std::to_string(b[3]) + ",  0,  ,  ,  ,  0\r\n";
    }
    g.speed_boards = static_cast<int>(boards.size());

    r += "[indicazioni]\r\n";
    for (const auto& [p, text] : signboards) line(r, "cartello_indicatore", p, text);
    g.signboards = static_cast<int>(signboards.size());
    r += "[fine]\r\n";

    // ---- service description ----
    std::string& s = g.service;
    s.reserve(static_cast<std::size_t>(L) / 10);
    s += "[generale]\r\n";
    line(s, "numero vetture", 8);
    line(s, "percentuale massa frenata", 105);
    line(s, "sabbia", 120);
    line(s, "orologio", 6, 0, 0);

    s += "[aderenze]\r\n";
    line(s, "aderenza", 0, 100);
    // A line every 20 km after the first, with a value from 60 to 100 in steps of 5.
    for (long long p = 20000; p < L; p += 20000) line(s, "aderenza", p, 60 + 5 * rng.below(9));

    s += "[vel_limite]\r\n";
    line(s, "velocita", 0, 100);
    // The table index is p / 50000 modulo 5, so 50000 takes 90 and 250000 wraps back to 120.
    for (long long p = 50000; p < L; p += 50000) {
        static constexpr std::array<int, 5> speeds = {120, 90, 100, 80, 110};
        line(s, "velocita", p, speeds[static_cast<std::size_t>(p / 50000) % speeds.size()]);
    }

    s += "[stazioni]\r\n";
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const Station& st = stations[i];
        // At 100 km/h from 6:00; the first station's time is its departure.
        const long long t = 6 * 3600 + st.position * 36 / 1000;
        // The fifth value is 0 only for the first station. The value 60 goes to stations 1, 5, 9,
        // and so on.
        line(s, "stazione", st.position, st.kind, st.length, st.tag, i == 0 ? 0 : 1, st.byte3, 1, 1, 0, 4, 1, 1,
             i % 4 == 1 ? 60 : 1, t / 3600, t / 60 % 60, t % 60, st.name);
    }
    g.stations = static_cast<int>(stations.size());

    s += "[rallentamenti]\r\n";
    for (const auto& d : slowdowns) line(s, "rallentamento", d.position, d.speed, d.length, 1, 1, d.second_value);
    g.slowdowns = static_cast<int>(slowdowns.size());

    s += "[segnali]\r\n";
    for (const auto& sg : signals) line(s, "segnale", sg.position, sg.sx, sg.s1, sg.s2, 0, 0, 0, 0, 0, 0, 0);
    g.signals = static_cast<int>(signals.size());

    // The codici section is written with no lines.
    s += "[codici]\r\n";
    s += "[fine]\r\n";
    return g;
}

}  // namespace sb::bench
