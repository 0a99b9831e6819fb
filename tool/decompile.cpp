/*
 * Rebuilds a route and a service description from a scenario's binary files (the .dat segments,
 * the scenario slots and an optional plan), then compiles those texts in memory to see whether the
 * very same bytes come back. `decode_all` turns the input bytes into `Tables`, and `check_stamps`
 * and `check_segments` note what cannot return whatever the texts say. `write_and_compile` writes
 * both texts and compiles them through `compile_pair`. If the bytes differ, other readings of
 * hidden objects and signal indications are each written and compiled in turn; the first that
 * matches exactly is adopted. If none matches, the result lists the findings, the differing fields
 * and plan metres, and the differing bytes.
 */
#include "tool/decompile.hpp"

#include <algorithm>

#include "compile/check_codes.hpp"
#include "compile/compile_step.hpp"
#include "format/description_source.hpp"
#include "model/file_names.hpp"
#include "model/segment_kinds.hpp"
#include "platform/encoding.hpp"
#include "platform/file_layer.hpp"
#include "tool/compile_session.hpp"
#include "tool/decompile_parts.hpp"
#include "tool/memory_files.hpp"

namespace sb::tool {
namespace {

using namespace decompiling;

// What the two descriptions compile to, as `compile` with its default options writes it.
struct Compiled {
    // Raw bytes of the segment and scenario files as the compile wrote them; `plan` is filled only
    // when a plan file was written.
    std::string dat, sim;
    std::optional<std::string> plan;
    // Set only when every file the input has was found among the written ones, so a false value
    // means nothing here may be compared.
    bool written = false;
};

// Compiles into a `MemoryFiles`, so nothing reaches the disk; a `FileSystemError`, a `RunEnd` or a
// missing file all yield an unwritten `Compiled`, and the plan is demanded only when the input had
// one.
Compiled compile_pair(const CompiledScenario& in, const std::string& route, const std::string& service) {
    RunState st;
    st.ScenarioName = in.name;
    st.TrainNumber = in.train;
    // The folder name only shapes the paths later looked up in `files`.
    st.OutputDir = "decompilato";  // held in memory only
    MemoryFiles files;
    st.files = &files;
    Compiled out;
    try {
        // `compile` writes what its faithful run writes; the reading that only looks for
        // mistakes changes no byte, so it is left out unless the text would be taken for UTF-8.
        if (looks_like_utf8(route) || looks_like_utf8(service)) {
            // The outcome is discarded: only the files this run leaves in `files` are read below.
            compile_descriptions(st, {"linea", route}, {"servizio", service}, in.plan.has_value(), Encoding::Auto);
        } else {
            MemoryDescription r("linea", route), s("servizio", service);
            // No diagnostics sink and no recovering mode, as in the faithful run of
            // `compile_descriptions`.
            Descriptions d{r, s, nullptr, false};
            memorizza_percorso(st, in.plan.has_value(), d);
        }
    } catch (const FileSystemError&) {
        return out;
    } catch (const RunEnd&) {
        return out;
    }
    // `output_path` on the same `st` gives the very paths the compile wrote under.
    const std::string* dat = files.written(output_path(st, OutputFile::SegmentFile));
    const std::string* sim = files.written(output_path(st, OutputFile::ScenarioFile));
    const std::string* plan = files.written(output_path(st, OutputFile::TrackPlanFile));
    // A missing plan file is accepted only when the input had no plan.
    if (!dat || !sim || (in.plan.has_value() && !plan)) return out;
    out.dat = *dat;
    out.sim = *sim;
    if (plan) out.plan = *plan;
    out.written = true;
    return out;
}

// Decimal text of a value, for the Italian findings.
std::string number(long long v) { return std::to_string(v); }

// Stamps, check codes and names: what the compile writes whatever the descriptions say.
void check_stamps(const CompiledScenario& in, const std::vector<SegmentRecord>& seg, const ScenarioTable& slots,
                  Findings& findings) {
    // A scratch state holding only the two names, which is all the two check-code functions are
    // given here.
    RunState names;
    names.Scenario[SceneSlot].text = in.name;
    names.Scenario[ServiceSlot].text = in.train;
    const auto expect = [&](bool ok, std::string where, std::string what) {
        if (!ok) findings.add(std::move(where), std::move(what));
    };
    const std::string codes = "per i nomi «" + to_utf8(in.name) + "» e «" + to_utf8(in.train) + "»";
    // Segment 1 carries the .dat stamp and the check code computed from the names.
    if (seg.size() > 1) {
        expect(seg[1].ValueA == DatStamp, segment_name(1), "ValueA " + number(seg[1].ValueA) + " al posto del timbro 5121");
        expect(seg[1].ValueB == codice_gara_og(names), segment_name(1),
               "ValueB " + number(seg[1].ValueB) + ": il codice di controllo " + codes + " è " +
                   number(codice_gara_og(names)));
    }
    expect(slots[SceneSlot].Word1 == SimStamp, slot_name(SceneSlot), "Word1 " + number(slots[SceneSlot].Word1) + " al posto del timbro 610");
    expect(slots[SceneSlot].Num4 == codice_gara_st(names), slot_name(SceneSlot),
           "Num4 " + number(slots[SceneSlot].Num4) + ": il codice di controllo " + codes + " è " +
               number(codice_gara_st(names)));
    expect(slots[SceneSlot].text == in.name, slot_name(SceneSlot),
           "il nome dello scenario «" + to_utf8(slots[SceneSlot].text) + "» non è quello dei file («" + to_utf8(in.name) + "»)");
    expect(slots[ServiceSlot].text == in.train, slot_name(ServiceSlot),
           "il numero del treno «" + to_utf8(slots[ServiceSlot].text) + "» non è quello dei file («" + to_utf8(in.train) + "»)");
    // Slot 0 must hold nothing at all.
    expect(!holds_anything(slots[0]), slot_name(0), "lo slot 0 non ha alcun ruolo e resta sempre vuoto");
}

void check_segments(const Tables& t, Findings& findings) {
    // `last()` is inclusive, so the loop covers every segment index from 0 up to it.
    for (long long s = 0; s <= t.last(); ++s) {
        const SegmentRecord& r = t.at(s);
        if (r.Kind != NoObject && !segment_kind_names(r.Kind)) {
            findings.add(segment_name(s), "tipo " + number(r.Kind) + " sconosciuto: nessuna riga di descrizione lo scrive");
            continue;
        }
        // A free segment is empty or a zone marker; any non-zero value there cannot come from a
        // description.
        const bool free = r.Kind == NoObject || r.Kind == ZoneMarker;
        if (free && (r.ValueA != 0 || r.ValueB != 0 || r.ValueC != 0 || r.ValueD != 0 || r.SignalTime != 0))
            findings.add(segment_name(s), "valori in un segmento libero (tipo " + number(r.Kind) +
                                              "): nessun oggetto li lascia senza occuparlo");
    }
}

// Each field that differs, by name.
template <typename T>
void field_differences(const std::string& where, const T& want, const T& got, Findings& findings);

// Compares member `f` of `want` and `got` and labels a difference with the member's own name; it
// uses the enclosing function's `where` and `findings`.
#define SB_FIELD(f)                                                                                          \
    if (want.f != got.f)                                                                                    \
        findings.add(where, std::string(#f) + ": nel file " + number(want.f) + ", dalle descrizioni " + number(got.f));

template <>
void field_differences(const std::string& where, const SegmentRecord& want, const SegmentRecord& got, Findings& findings) {
    SB_FIELD(Kind) SB_FIELD(ValueA) SB_FIELD(ValueB) SB_FIELD(ValueC) SB_FIELD(ValueD) SB_FIELD(SignalTime)
    SB_FIELD(ApproachMark) SB_FIELD(ZoneKind) SB_FIELD(SpeedStep) SB_FIELD(GradientCode) SB_FIELD(AdhesionCode)
}

template <>
void field_differences(const std::string& where, const ScenarioEntry& want, const ScenarioEntry& got, Findings& findings) {
    SB_FIELD(Flag) SB_FIELD(Num1) SB_FIELD(Num2) SB_FIELD(Num3) SB_FIELD(Tag) SB_FIELD(Word1) SB_FIELD(Word2)
    SB_FIELD(Word3) SB_FIELD(Word4) SB_FIELD(Word5) SB_FIELD(Byte1) SB_FIELD(Byte2) SB_FIELD(Byte3) SB_FIELD(Byte4)
    SB_FIELD(Num4)
    if (want.text != got.text)
        findings.add(where, "Text: nel file «" + to_utf8(want.text) + "», dalle descrizioni «" + to_utf8(got.text) + "»");
}

#undef SB_FIELD

// Returns without a finding when the compiled bytes do not decode; a segment count mismatch is
// reported, then only the common prefix is compared field by field.
void table_differences(const Tables& want, const Compiled& got, Findings& findings) {
    const auto seg = decode_segments(got.dat);
    const auto slots = decode_scenario(got.sim);
    if (!seg.ok() || !slots.ok()) return;
    if (seg.table.size() != want.seg.size())
        findings.add("file .dat", number(static_cast<long long>(want.seg.size())) + " segmenti, dalle descrizioni " +
                                      number(static_cast<long long>(seg.table.size())));
    for (std::size_t s = 0; s < std::min(seg.table.size(), want.seg.size()); ++s) {
        SegmentRecord mine = seg.table[s];
        if (s == 1) mine.ValueA = mine.ValueB = 0;  // compared as check_stamps saw them
        field_differences(segment_name(static_cast<long long>(s)), want.seg[s], mine, findings);
    }
    for (int i = 0; i < ScenarioSlots; ++i)
        field_differences(slot_name(i), want.slots[static_cast<std::size_t>(i)], slots.table[static_cast<std::size_t>(i)], findings);
}

// A different length ends the comparison with one finding; otherwise one finding names the first
// differing metre and the count, e.g. metres 10, 11 and 40 differing give "metro 10" and "primo di
// 3".
void plan_differences(const DecodedPlan& want, const std::string& got_bytes, Findings& findings) {
    const auto got = decode_plan(got_bytes);
    if (!got.ok()) return;
    if (got.table.metres() != want.metres()) {
        findings.add("planimetria", number(static_cast<long long>(want.metres())) + " metri, dalle descrizioni " +
                                        number(static_cast<long long>(got.table.metres())));
        return;
    }
    std::size_t differing = 0, first = 0;
    for (std::size_t m = 0; m < want.metres(); ++m) {
        const bool same = want.x_state[m] == got.table.x_state[m] && want.y_state[m] == got.table.y_state[m] &&
                          want.x[m] == got.table.x[m] && want.y[m] == got.table.y[m];
        // The post-increment is zero only at the first mismatch, so `first` is set once.
        if (!same && differing++ == 0) first = m;
    }
    if (differing > 0)
        findings.add("planimetria, metro " + number(static_cast<long long>(first)),
                     "primo di " + number(static_cast<long long>(differing)) + " metri che le curve scritte non riproducono");
}

// A byte past the end of the shorter string counts as -1, so a length difference adds one entry
// per extra byte: 4 wanted and 6 got make bytes 4 and 5 differ with -1 on the input's side. Every
// difference is counted, but only the first `ListedByteDifferences` are listed.
void byte_differences(const std::string& name, const std::string& want, const std::string& got, Decompilation& out) {
    const std::size_t n = std::max(want.size(), got.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int a = i < want.size() ? static_cast<unsigned char>(want[i]) : -1;
        const int b = i < got.size() ? static_cast<unsigned char>(got[i]) : -1;
        if (a == b) continue;
        if (out.bytes.size() < ListedByteDifferences) out.bytes.push_back({name, i, a, b});
        ++out.differing_bytes;
    }
}

// Every file is decoded before giving up, so a single call reports the errors of all three files
// together.
std::optional<Tables> decode_all(const CompiledScenario& in, Findings& findings) {
    auto seg = decode_segments(in.dat);
    auto slots = decode_scenario(in.sim);
    if (!seg.ok()) findings.add(in.dat_name, seg.error);
    if (!slots.ok()) findings.add(in.sim_name, slots.error);
    Tables t;
    if (in.plan) {
        auto plan = decode_plan(*in.plan);
        if (!plan.ok()) findings.add(in.plan_name, plan.error);
        else t.plan = std::move(plan.table);
    }
    // A plan that does not decode stops the whole reading as well.
    if (!findings.list.empty()) return std::nullopt;
    // Segment 1 is read by the stamp checks, so at least two segments are needed.
    if (seg.table.size() < 2) {
        findings.add(in.dat_name, "meno di due segmenti: nessun percorso ne ha così pochi");
        return std::nullopt;
    }
    t.seg = std::move(seg.table);
    t.slots = std::move(slots.table);
    return t;
}

// Reduction points that the rules will not add on their own, written as "abbattimento" lines.
std::set<long long> initial_marks(const Tables& t) {
    std::set<long long> marks;
    for (long long s = 0; s <= t.last(); ++s) {
        const SegmentRecord& r = t.at(s);
        // A plain reduction point is always marked; a `ReductionPoint` only when its `ValueA` is
        // other than 180.
        if (r.Kind == PlainReductionPoint || (r.Kind == ReductionPoint && r.ValueA != 180)) marks.insert(s);
    }
    return marks;
}

// The descriptions of `t` into `out`, compiled.
Compiled write_and_compile(const Tables& t, const CompiledScenario& in, Decompilation& out, Findings& writing) {
    // The marks are passed through `reduction_marks` before the service text is written from them.
    const std::set<long long> marks = reduction_marks(t, in, initial_marks(t));
    out.route = route_text(t, in, writing);
    out.service = service_text(t, in, marks, writing);
    return compile_pair(in, out.route, out.service);
}

// Station markers over an earlier object, at most eight of them (each is a compile to try).
std::vector<long long> hidden_objects(const Tables& t) {
    std::vector<long long> found;
    // The scan stops at the eighth hit, since each hit costs at least one compile.
    for (long long s = 0; s <= t.last() && found.size() < 8; ++s)
        if (hides_object(t.at(s))) found.push_back(s);
    return found;
}

bool same_files(const CompiledScenario& in, const Compiled& got) {
    // The optional plans compare equal when both are absent, so a scenario without a plan can
    // still match.
    return got.written && got.dat == in.dat && got.sim == in.sim && got.plan == in.plan;
}

// Writes and compiles `other`, and keeps it when it gives the input's very bytes.
bool adopt_if_same(const Tables& other, const CompiledScenario& in, Decompilation& out, Compiled& got,
                   Findings& writing) {
    // The trial is built in separate objects, so a failed attempt leaves `out`, `got` and
    // `writing` as they were.
    Decompilation trial;
    Findings trial_writing;
    Compiled trial_got = write_and_compile(other, in, trial, trial_writing);
    if (!same_files(in, trial_got)) return false;
    out = std::move(trial);
    got = std::move(trial_got);
    writing = std::move(trial_writing);
    return true;
}

// Signals whose approach codes come back other than the file has them, each with
// the other readings to try; at most 32 of these (each is a compile).
std::vector<std::pair<long long, long long>> other_readings(const Tables& t, const Compiled& got) {
    std::vector<std::pair<long long, long long>> tries;
    const auto seg = decode_segments(got.dat);
    // Without a decodable compile of the same length there is no segment-by-segment comparison,
    // and no readings are tried.
    if (!seg.ok() || seg.table.size() != t.seg.size()) return tries;
    std::set<long long> signals;
    for (long long x = 0; x <= t.last(); ++x) {
        if (seg.table[static_cast<std::size_t>(x)].ApproachMark == t.at(x).ApproachMark) continue;
        // Looks at the segments 2, 4, 6 and 8 places on for a signal or a hidden object; the set
        // keeps each one only once.
        for (long long n = 1; n <= 4; ++n)
            if (t.has(x + 2 * n) && (t.kind(x + 2 * n) == SignalSegment || hides_object(t.at(x + 2 * n))))
                signals.insert(x + 2 * n);
    }
    for (const long long s : signals)
        for (const long long q : other_indications(t, s))
            if (tries.size() < 32) tries.push_back({s, q});
    return tries;
}

}  // namespace

// On success `problems` stays empty and `route` and `service` hold texts that compile to the
// input's bytes.
Decompilation decompile(const CompiledScenario& in) {
    Decompilation out;
    Findings decoding;
    auto tables = decode_all(in, decoding);
    if (!tables) {
        out.problems = std::move(decoding.list);
        return out;
    }
    Tables& t = *tables;
    Findings before;  // what is known not to come back before anything is compiled
    check_stamps(in, t.seg, t.slots, before);
    // Zeroed after `check_stamps` has read them, so the written descriptions carry no stamp
    // values.
    t.seg[1].ValueA = t.seg[1].ValueB = 0;
    check_segments(t, before);
    note_plain_codes(t);

    Findings writing;
    Compiled got = write_and_compile(t, in, out, writing);
    // What a station marker hides shows only partly; when the first reading fails, each
    // other reading is tried, one marker at a time, then all together.
    const std::vector<long long> hidden = hidden_objects(t);
    // Runs from 0 through `hidden.size()`, with the last pass flipping every marker; for hidden
    // {12, 40} it tries {12}, then {40}, then {12, 40}, stopping once the files match.
    for (std::size_t i = 0; i <= hidden.size() && !same_files(in, got) && !hidden.empty(); ++i) {
        Tables other = t;
        if (i < hidden.size()) other.flipped = {hidden[i]};
        else other.flipped = std::set<long long>(hidden.begin(), hidden.end());
        adopt_if_same(other, in, out, got, writing);
    }
    // Overlapping signals may leave a wrapped indication's codes where another's would
    // stand: each other reading of the signals behind a wrong code is tried in turn.
    if (!same_files(in, got))
        for (const auto& [s, q] : other_readings(t, got)) {
            Tables other = t;
            // Each signal and reading pair is tried alone, and the first one that matches ends the
            // search.
            other.indication = {{s, q}};
            if (adopt_if_same(other, in, out, got, writing)) break;
        }
    if (same_files(in, got)) return out;

    // The problems are ordered as found: the pre-compile findings, then the writing findings, then
    // the table differences.
    out.problems = std::move(before.list);
    out.problems.insert(out.problems.end(), writing.list.begin(), writing.list.end());
    // Without written files there is nothing to compare field by field or byte by byte.
    if (!got.written) {
        out.problems.push_back({"descrizioni", "la loro compilazione non scrive i file binari"});
        return out;
    }
    Findings fields;
    table_differences(t, got, fields);
    if (t.plan && got.plan) plan_differences(*t.plan, *got.plan, fields);
    out.problems.insert(out.problems.end(), fields.list.begin(), fields.list.end());
    // Byte differences from every file add up in the same `out`, so the listing cap covers all of
    // them together.
    byte_differences(in.dat_name, in.dat, got.dat, out);
    byte_differences(in.sim_name, in.sim, got.sim, out);
    if (in.plan && got.plan) byte_differences(in.plan_name, *in.plan, *got.plan, out);
    // Any mismatch still leaves at least one problem, even when no field or plan metre differs.
    if (out.problems.empty()) out.problems.push_back({"file binari", "differiscono dalla compilazione delle descrizioni"});
    return out;
}

}  // namespace sb::tool
