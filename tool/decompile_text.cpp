#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "compile/placement.hpp"
#include "format/keywords.hpp"
#include "platform/encoding.hpp"
#include "tool/decompile_parts.hpp"

namespace sb::tool::decompiling {

std::string segment_name(long long s) {
    return "segmento " + std::to_string(s) + " (" + std::to_string((s - 1) * SegmentLength) + " m)";
}

std::string slot_name(int slot) { return "slot " + std::to_string(slot); }

void Lines::add(std::string_view line) {
    text_ += line;
    text_ += "\r\n";
}

std::string col(long long v, int width) {
    std::string digits = std::to_string(v);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
    return "," + digits;
}

std::string general_value(long long v) { return ",    " + std::to_string(v); }

long long floor_div(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::optional<std::string> text_field(const Text& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const bool has_quote = text.find('"') != Text::npos;
    const bool plain = !text.empty() && text.find_first_of(",\r\n") == Text::npos && !blank(text.front()) &&
                       !blank(text.back()) && text.front() != '"';
    if (plain) return text;
    // A quoted field runs to the next quote, so it holds anything but a quote.
    if (!has_quote) return "\"" + text + "\"";
    return std::nullopt;
}

std::vector<ProfileLine> profile_lines(const std::vector<std::uint8_t>& codes) {
    const long long n = static_cast<long long>(codes.size()) - 1;
    // Segments up to N - 3 are always written; beyond them only as far as a value needs.
    long long end = n - 3;
    for (long long s = n; s > end; --s)
        if (codes[static_cast<std::size_t>(s)] != 0) {
            end = s;
            break;
        }
    const auto at = [&](long long s) { return static_cast<long long>(codes[static_cast<std::size_t>(s)]); };
    std::vector<ProfileLine> lines{{0, at(0)}};
    // A line at segment s writes the value before it up to s - 1.
    for (long long s = 1; s <= std::min(end, n - 2); ++s)
        if (at(s) != at(s - 1) || s == n - 2) lines.push_back({s * SegmentLength, at(s)});
    // Each further line writes one segment: the reader writes at least once for a position past 0.
    for (long long s = n - 1; s <= end; ++s) lines.push_back({SegmentLength, at(s)});
    return lines;
}

namespace {

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// The turns a step may take: straight first, then each class right and left.
std::vector<std::pair<double, const CurveClass*>> turns() {
    std::vector<std::pair<double, const CurveClass*>> all{{0.0, nullptr}};
    for (const CurveClass& c : curve_classes) {
        all.push_back({c.turn, &c});
        all.push_back({-c.turn, &c});
    }
    return all;
}

bool is_point(const DecodedPlan& p, std::size_t m, PlanState state, double x, double y) {
    return p.x_state[m] == state && p.y_state[m] == state && bits(p.x[m]) == bits(x) && bits(p.y[m]) == bits(y);
}

}  // namespace

std::vector<Curve> curves_from_plan(const DecodedPlan& plan, long long route_length, Findings& findings) {
    std::vector<Curve> curves;
    const long long metres = static_cast<long long>(plan.metres());
    if (metres != route_length + RunOutMetres + 1) {
        findings.add("planimetria", std::to_string(metres) + " metri, mentre la lunghezza del percorso " +
                                        std::to_string(route_length) + " m ne dà " +
                                        std::to_string(route_length + RunOutMetres + 1));
        return curves;
    }
    if (!is_point(plan, 0, PlanState::Int16, 0, 0) || !is_point(plan, 1, PlanState::Int16, 0, 1)) {
        findings.add("planimetria, metri 0 e 1", "non sono i punti interi (0, 0) e (0, 1) da cui parte ogni tracciato");
        return curves;
    }
    const auto all = turns();
    std::size_t current = 0;  // index into `all` of the turn in hand
    long long run_start = 0;
    const auto close_run = [&](long long last) {
        if (current == 0 || run_start == 0) return;
        const bool left = all[current].first < 0;
        curves.push_back({left, all[current].second->digit, run_start - 1, last - run_start + 1});
    };
    const auto m_last = static_cast<std::size_t>(metres - 1);
    double x2 = 0, x1 = 0, y2 = 0, y1 = 1;
    for (std::size_t m = 2; m <= m_last; ++m) {
        if (m + 2 > m_last) {
            // The last two metres of a finished plan stay empty.
            if (plan.x_state[m] != PlanState::Empty || plan.y_state[m] != PlanState::Empty)
                findings.add("planimetria, metro " + std::to_string(m), "non è vuoto, come gli ultimi due metri di ogni planimetria");
            continue;
        }
        if (plan.x_state[m] != PlanState::Double || plan.y_state[m] != PlanState::Double) {
            findings.add("planimetria, metro " + std::to_string(m),
                         "non contiene due numeri in doppia precisione: la planimetria è incompleta");
            close_run(static_cast<long long>(m) - 1);
            return curves;
        }
        const double dx = x1 - x2, dy = y1 - y2;
        const auto matches = [&](std::size_t t) {
            const double k = all[t].first;
            return bits(x1 + dx + k * dy) == bits(plan.x[m]) && bits(y1 + dy - k * dx) == bits(plan.y[m]);
        };
        std::size_t found = all.size();
        if (matches(current)) found = current;
        for (std::size_t t = 0; t < all.size() && found == all.size(); ++t)
            if (matches(t)) found = t;
        if (found == all.size()) {
            findings.add("planimetria, metro " + std::to_string(m),
                         "nessun passo (rettilineo o curva di classe 1-6) porta a questo punto");
            close_run(static_cast<long long>(m) - 1);
            return curves;
        }
        if (found != current) {
            close_run(static_cast<long long>(m) - 1);
            current = found;
            run_start = static_cast<long long>(m);
        }
        x2 = x1, x1 = plan.x[m];
        y2 = y1, y1 = plan.y[m];
    }
    close_run(metres - 3);
    return curves;
}

bool hides_object(const SegmentRecord& r) {
    return r.Kind == StationMark && (r.ValueB != 0 || r.ValueC != 0 || r.ValueD != 0 || r.SignalTime != 0);
}

// Indication (sx * 3 + dx) of a signal: the one whose approach codes stand
// before it, among those that give ValueD's last digit.
namespace {

// Whether the code in segment s is one a station or a plainly read signal writes there.
bool plain_code(const Tables& t, long long s) {
    const auto found = t.plain_codes.find(s);
    return found != t.plain_codes.end() && found->second.count(t.at(s).ApproachMark) > 0;
}

}  // namespace

void note_plain_codes(Tables& t) {
    for (int slot = FirstStationSlot; slot < FirstSignboardSlot; ++slot) {
        const ScenarioEntry& e = t.slots[static_cast<std::size_t>(slot)];
        if (e.Flag >= UnmarkedStationKind || is_terminal_station(e.Flag)) continue;
        for (int k = 1; k <= 4; ++k) {
            const long long before = static_cast<long long>(e.Num2) - SegmentLength * (k + 1LL);
            const long long s = nearest_div(before, SegmentLength);
            if (before > SegmentLength && t.has(s)) t.plain_codes[s].insert(static_cast<std::uint8_t>(80 + k));
        }
    }
    for (long long s = 0; s <= t.last(); ++s) {
        if (t.at(s).Kind != SignalSegment && !hides_object(t.at(s))) continue;
        const long long d = t.at(s).ValueD, first = d - 10 * floor_div(d, 10);
        for (long long q = first - 30; q <= first + 30; q += 10)
            for (long long n = 1; n <= 4 && s - 2 * n >= 0; ++n)
                t.plain_codes[s - 2 * n].insert(static_cast<std::uint8_t>(q * 10 + n));
    }
}

namespace {

// How many of the codes an indication q writes before the signal in s stand there.
int indication_matches(const Tables& t, long long s, long long q, long long first) {
    int count = 0;
    for (long long n = 1; n <= 4; ++n)
        if (t.has(s - 2 * n) && t.at(s - 2 * n).ApproachMark != 0 &&
            t.at(s - 2 * n).ApproachMark == static_cast<std::uint8_t>(q * 10 + n) &&
            (std::abs(q - first) <= 30 || !plain_code(t, s - 2 * n)))
            ++count;
    return count;
}

long long last_digit(const Tables& t, long long s) {
    const long long d = t.at(s).ValueD;
    return d - 10 * floor_div(d, 10);
}

}  // namespace

long long signal_indication(const Tables& t, long long s, int* matched, bool strict) {
    if (const auto chosen = t.indication.find(s); chosen != t.indication.end()) {
        if (matched) *matched = 1;
        return chosen->second;
    }
    const long long first = last_digit(t, s);
    long long best = first;
    int best_count = -1;
    // A code keeps q modulo 128 and ValueD its last digit: 64 steps of 10 meet every pair.
    for (long long q = first - 320; q < first + 320; q += 10) {
        int count = indication_matches(t, s, q, first);
        // A strict reading wants two codes for a far indication (a wrapped byte): one alone is
        // too easily a coincidence.
        if (strict && std::abs(q - first) > 30 && count < 2) count = 0;
        const bool nearer = std::abs(q - first) < std::abs(best - first);
        if (count > best_count || (count == best_count && nearer)) {
            best = q;
            best_count = count;
        }
    }
    if (matched) *matched = best_count;
    return best;
}

std::vector<long long> other_indications(const Tables& t, long long s) {
    const long long first = last_digit(t, s), chosen = signal_indication(t, s);
    std::vector<long long> others;
    // The plain reading too: the codes it wrote may all have been overwritten since.
    if (chosen != first) others.push_back(first);
    for (long long q = first - 320; q < first + 320; q += 10)
        if (q != chosen && q != first && indication_matches(t, s, q, first) > 0) others.push_back(q);
    return others;
}

bool hidden_signal(const Tables& t, long long s) {
    bool signal = t.at(s).SignalTime != 0;
    if (!signal) {
        int matched = 0;
        signal_indication(t, s, &matched, true);
        signal = matched > 0;
    }
    return signal != (t.flipped.count(s) > 0);
}

std::vector<long long> signal_fields(const Tables& t, long long s) {
    const SegmentRecord& r = t.at(s);
    const long long q = signal_indication(t, s);
    const long long rapp = (r.ValueD - q) / 10;
    long long sx = floor_div(q, 3), dx = q - 3 * sx, tempo = 0;
    if (r.SignalTime != 0) {
        sx = 2;
        dx = q - 6;
        // 1 to 100 would become 101; 256 more gives the same byte.
        tempo = r.SignalTime <= 100 ? r.SignalTime + 256 : r.SignalTime;
    }
    const auto tens = [](long long v) { return floor_div(v, 10); };
    const auto units = [](long long v) { return v - 10 * floor_div(v, 10); };
    // A station marker over the signal took its ValueA; any first pair will do.
    const long long a = r.Kind == StationMark ? 0 : r.ValueA;
    return {sx, tens(a), tens(r.ValueB), tens(r.ValueC), rapp, dx, units(a), units(r.ValueB), units(r.ValueC), tempo};
}

std::string source_comment(const CompiledScenario& in, bool route) {
    std::string names = "«" + in.dat_name + "», «" + in.sim_name + "»";
    if (in.plan) names = "«" + in.plan_name + "», " + names;
    std::string line = "- decompilata da " + names + " con scenario_tool decompile";
    line.insert(2, route ? "descrizione della linea " : "descrizione del servizio ");
    // Nothing in the comment may open a quoted field or look like the section it stands before.
    for (char& c : line) {
        if (c == '"') c = '\'';
        if (c == '[') c = '(';
        if (c == ']') c = ')';
    }
    // The guillemets also keep the file from reading as UTF-8 when compiled with --encoding auto.
    return to_cp1252(line).value_or(line);
}

}  // namespace sb::tool::decompiling
