#pragma once
// The compile step on an arbitrary pair of descriptions, and what must hold
// afterwards whatever the input. Shared by the fuzzer and the regression tests.
//
// An input is the route text, then kSeparator, then the service text; without
// the separator the service description is missing. Content errors, `errore`
// and a route without a length are ordinary outcomes.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "compile/compile_step.hpp"
#include "compile/reader.hpp"
#include "format/description_source.hpp"
#include "compile/error_messages.hpp"
#include "content/scenario_names.hpp"
#include "fuzz/null_files.hpp"

namespace sb::fuzz {

inline constexpr std::string_view kSeparator = "\n=====\n";

// Compiles `input` writing nothing to disk; returns the property it broke, or "".
inline std::string compile_and_check(std::string_view input) {
    const std::size_t cut = input.find(kSeparator);
    std::optional<std::string> service;
    if (cut != std::string_view::npos) service = std::string(input.substr(cut + kSeparator.size()));
    const std::string route(input.substr(0, cut));
    MemoryDescription route_source("linea.txt", route);
    MemoryDescription service_source("servizio.txt", service);
    Diagnostics told;
    Descriptions descriptions{route_source, service_source, &told};

    NullFiles files;
    RunState st;
    set_scenario_names(st);
    st.OutputDir = "fuzz-output";  // never touched: NullFiles keeps nothing
    st.files = &files;
    bool ended = false;
    try {
        memorizza_percorso(st, true, descriptions);
    } catch (const RunEnd& end) {
        if (end.status != 3 && end.status != 4) return "fine della corsa con stato " + std::to_string(end.status);
        ended = true;
    }
    // Every description is consumed once read, except a missing route (101).
    if (route_source.consumed() != (st.ErrorCode != 101)) return "descrizione della linea consumata a torto";
    if (service_source.consumed() && !route_source.consumed()) return "servizio consumato prima della linea";
    if (st.ErrorCode != 0 && error_text(st.ErrorCode) == "errore sconosciuto")
        return "codice senza testo: " + std::to_string(st.ErrorCode);
    // The last error is one the author has been told.
    if (st.ErrorCode != 0 && std::none_of(told.list().begin(), told.list().end(), [&](const Diagnostic& d) {
            return d.severity == Severity::Error && d.code == st.ErrorCode;
        }))
        return "errore " + std::to_string(st.ErrorCode) + " senza diagnostica";
    {
        // The recovering reading goes through any input to its end.
        RunState scratch;
        set_scenario_names(scratch);
        scratch.WritePlan = 1;
        MemoryDescription r("linea.txt", route), s("servizio.txt", service);
        Diagnostics all;
        Descriptions again{r, s, &all, true};
        memorizza_dati(scratch, again);
        for (const Diagnostic& d : all.list())
            if (d.severity == Severity::Error && d.line > 0 && d.file.empty()) return "diagnostica senza file";
    }
    if (ended) return files.bytes_written == 0 ? "" : "file scritti dopo la fine della corsa";

    // The files written are exactly the three tables in their packed sizes:
    // plan elements of 4, 10 or 2 bytes, records of 34 bytes plus text, 15-byte segments.
    std::size_t plan = 0;
    for (long long m = 0; m <= st.Plan.last_metre(); ++m) plan += m < st.Plan.cursor ? (m < 2 ? 4 : 10) : 2;
    std::size_t scenario = 0;
    for (const auto& e : st.Scenario) scenario += 34 + std::min<std::size_t>(e.text.size(), 0xFFFF);
    const std::size_t segments = st.Segments.records.size() * SegmentRecordBytes;
    if (files.bytes_written != 2 * plan + scenario + segments) return "byte scritti diversi dalle tabelle";
    return "";
}

}  // namespace sb::fuzz
