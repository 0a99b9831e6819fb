#pragma once
// The pieces of the decompiler: the decoded tables, the line helpers shared
// by both descriptions, and the two writers.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/binary_decode.hpp"
#include "tool/decompile.hpp"

namespace sb::tool::decompiling {

struct Tables {
    std::vector<SegmentRecord> seg;  // segment 1 without its stamp and check code
    ScenarioTable slots{};
    std::optional<DecodedPlan> plan;
    // Station markers whose hidden object is read the other way (signal or speed board) than its traces suggest.
    std::set<long long> flipped;
    // Approach codes the stations write, and those the signals write with the plain readings
    // of their ValueD (within 30 of its last digit), by segment: a code there may be theirs rather than a far reading's.
    std::map<long long, std::set<std::uint8_t>> plain_codes;
    // Signals read with another indication than the one their codes suggest best, by segment.
    std::map<long long, long long> indication;
    long long last() const { return static_cast<long long>(seg.size()) - 1; }  // N
    const SegmentRecord& at(long long s) const { return seg[static_cast<std::size_t>(s)]; }
    bool has(long long s) const { return s >= 0 && s <= last(); }
    std::uint8_t kind(long long s) const { return has(s) ? at(s).Kind : 0; }
};

struct Findings {
    std::vector<Unreproducible> list;
    void add(std::string where, std::string what) { list.push_back({std::move(where), std::move(what)}); }
};

std::string segment_name(long long s);  // "segmento 377 (18800 m)"
std::string slot_name(int slot);        // "slot 85"

// A description being written: each line ends in CR LF.
class Lines {
public:
    void add(std::string_view line);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// ", " + v right-aligned in `width` characters, as the shipped columns are.
std::string col(long long v, int width);
// ",    " + v: the general sections' spacing.
std::string general_value(long long v);
// A text field as the reader gives it back; nullopt when no field syntax holds it.
std::optional<std::string> text_field(const Text& text);
long long floor_div(long long a, long long b);

// Lines (position, value) of a per-segment profile that write `codes` into
// segments 0 to N: one line per change, one-segment lines from N - 2 on.
struct ProfileLine {
    long long position, value;
};
std::vector<ProfileLine> profile_lines(const std::vector<std::uint8_t>& codes);

struct Curve {
    bool left;
    char digit;
    long long start, length;
};
// The maximal runs of one turn; what no turn reproduces goes to `findings`.
std::vector<Curve> curves_from_plan(const DecodedPlan& plan, long long route_length, Findings& findings);

// A station marker over an object placed before it: the values it left.
bool hides_object(const SegmentRecord& r);
// Whether what a marker hides was a signal (its approach codes) rather than a speed board.
bool hidden_signal(const Tables& t, long long s);

// Fills t.plain_codes from the station slots and the signals.
void note_plain_codes(Tables& t);

// Indication (sx * 3 + dx) of the signal in segment s, found from its approach codes;
// `matched`: how many of them agree.
long long signal_indication(const Tables& t, long long s, int* matched = nullptr, bool strict = false);
// The other indications of the signal in s that some of the codes before it match.
std::vector<long long> other_indications(const Tables& t, long long s);
// The signal a kind-1 record comes from, as the fields of a "segnale" line after the position.
std::vector<long long> signal_fields(const Tables& t, long long s);

std::string route_text(const Tables& t, const CompiledScenario& in, Findings& findings);
// `marks`: the reduction points to write as "abbattimento" lines.
std::string service_text(const Tables& t, const CompiledScenario& in, const std::set<long long>& marks,
                         Findings& findings);

// The reduction points to write as "abbattimento" lines: `known` (those the
// rules never make) and the points of value 180 the rules do not put back.
std::set<long long> reduction_marks(const Tables& t, const CompiledScenario& in, const std::set<long long>& known);

// The first comment line: the files the description comes from.
std::string source_comment(const CompiledScenario& in, bool route);

}  // namespace sb::tool::decompiling
