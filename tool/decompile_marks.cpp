// Which reduction points of value 180 were "abbattimento" lines rather than
// the rules' own: the rules are run again on the table the reader leaves,
// with candidate marks added, until they put back every point there was.

#include <optional>

#include "compile/compile_step.hpp"
#include "compile/reader.hpp"
#include "tool/decompile_parts.hpp"

namespace sb::tool::decompiling {
namespace {

bool differs(const SegmentRecord& a, const SegmentRecord& b) {
    return a.Kind != b.Kind || a.ValueA != b.ValueA || a.ValueB != b.ValueB || a.ValueC != b.ValueC ||
           a.ValueD != b.ValueD;
}

// The first segment where the rules, run over `before` plus `marks`, leave
// something other than the target; -1 when they leave it exactly.
long long first_divergence(const Tables& t, const SegmentTable& before, const std::set<long long>& marks) {
    RunState st;
    st.Segments = before;
    for (const long long s : marks) {
        if (!st.Segments.is_free(s)) continue;
        st.Segments[s].Kind = ReductionPoint;
        st.Segments[s].ValueA = t.at(s).ValueA;
    }
    post_processing(st);
    for (long long s = 0; s <= t.last(); ++s) {
        SegmentRecord mine = st.Segments[s];
        if (s == 1) mine.ValueA = mine.ValueB = 0;
        if (differs(mine, t.at(s))) return s;
    }
    return -1;
}

bool is_rule_point(const Tables& t, long long s) {
    return t.has(s) && t.at(s).Kind == ReductionPoint && t.at(s).ValueA == 180;
}

}  // namespace

std::set<long long> reduction_marks(const Tables& t, const CompiledScenario& in, const std::set<long long>& known) {
    Findings ignored;
    const std::string route = route_text(t, in, ignored);
    const std::string service = service_text(t, in, known, ignored);
    RunState st;
    MemoryDescription r("linea", route), s("servizio", service);
    Descriptions d{r, s, nullptr, false};
    memorizza_dati(st, d);
    if (!st.Segments.exists || st.Segments.last() != t.last()) return known;
    const SegmentTable before = st.Segments;

    std::set<long long> marks = known;
    // Each round settles the first place where the rules go another way: of the
    // points near it (the rules look up to 21 segments back and 9 ahead), the
    // mark that takes that place furthest. A few dozen rounds are plenty; the
    // trials are bounded too, as each runs the rules over the whole table.
    int trials = 0;
    for (int round = 0; round < 64 && trials < 256; ++round) {
        const long long f = first_divergence(t, before, marks);
        if (f < 0) break;
        long long best = f;
        std::optional<long long> chosen;
        for (long long c = f + 9; c >= f - 21; --c) {
            if (!is_rule_point(t, c) || marks.count(c) || !before.is_free(c)) continue;
            ++trials;
            std::set<long long> trial = marks;
            trial.insert(c);
            const long long g = first_divergence(t, before, trial);
            const long long reach = g < 0 ? t.last() + 1 : g;
            if (reach > best) {
                best = reach;
                chosen = c;
            }
        }
        if (!chosen) break;
        marks.insert(*chosen);
    }
    return marks;
}

}  // namespace sb::tool::decompiling
