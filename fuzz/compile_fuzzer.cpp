// The compile step on an arbitrary pair of descriptions: the input is the
// route text, then kSeparator, then the service text (missing when the
// separator is absent). Content errors, `errore` and a missing table are
// ordinary outcomes; anything the sanitizers or the checks below catch is not.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "compile/compile_step.hpp"
#include "descriptions/description_source.hpp"
#include "driver/error_messages.hpp"
#include "driver/form_load.hpp"
#include "null_files.hpp"

namespace {

constexpr std::string_view kSeparator = "\n=====\n";

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find(kSeparator);
    std::optional<std::string> service;
    if (cut != std::string_view::npos) service = std::string(input.substr(cut + kSeparator.size()));
    sb::MemoryDescription route_source("linea.txt", std::string(input.substr(0, cut)));
    sb::MemoryDescription service_source("servizio.txt", service);
    sb::Descriptions descriptions{route_source, service_source};

    static sb::fuzz::NullFiles files;
    files.bytes_written = 0;
    sb::RunState st;
    sb::set_scenario_names(st);
    st.OutputDir = "fuzz-output";  // never touched: NullFiles keeps nothing
    st.files = &files;
    std::int32_t j = 1;
    try {
        sb::memorizza_percorso(st, j, descriptions);
    } catch (const sb::RunEnd& end) {
        check(end.status == 3 || end.status == 4);
        return 0;
    }
    // Every code a run can end with has its Italian words.
    check(st.ErrorCode == 0 || sb::error_text(st.ErrorCode) != "errore sconosciuto");
    // The files written are exactly the three tables in their packed sizes:
    // plan elements of 4, 10 or 2 bytes, records of 34 bytes plus text, 15-byte segments.
    std::size_t plan = 0;
    for (long long m = 0; m <= st.Plan.last_metre(); ++m) plan += m < st.Plan.cursor ? (m < 2 ? 4 : 10) : 2;
    std::size_t scenario = 0;
    for (const auto& e : st.Scenario) scenario += 34 + std::min<std::size_t>(e.text.size(), 0xFFFF);
    const std::size_t segments = st.Segments.records.size() * sb::SegmentRecordBytes;
    check(files.bytes_written == 2 * plan + scenario + segments);
    return 0;
}
