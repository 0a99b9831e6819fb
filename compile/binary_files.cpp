/*
 * Gathers the compiled outputs as paths, each paired with a writer callback, and passes them to
 * replace_file_set so they are replaced together as one set.
 */
#include "compile/binary_files.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "model/binary_encode.hpp"
#include "model/file_names.hpp"

namespace sb {

void write_binary_files(RunState& st) {
    // Both encodings are built once, before the loop. The callbacks capture them by reference, so
    // they must stay alive until replace_file_set returns.
    const std::string scenario = scenario_bytes(st.Scenario), segments = segment_bytes(st.Segments);
    std::vector<FileContent> set;
    for (const OutputFile f : binary_outputs) {
        const std::filesystem::path path = output_path(st, f);
        switch (f) {
            // With WritePlan at zero, this output gets no entry in the set.
            case OutputFile::TrackPlanFile:
                // Without WritePlan an older plan file is left exactly as it is.
                if (st.WritePlan != 0)
                    set.push_back({path, [&](FileSink& out) {
                                       track_plan_pieces(st.Plan, [&](std::string_view piece) { out.write(piece); });
                                   }});
                break;
            case OutputFile::ScenarioFile: set.push_back({path, [&](FileSink& out) { out.write(scenario); }}); break;
            // Every other output in binary_outputs receives the segment bytes.
            default: set.push_back({path, [&](FileSink& out) { out.write(segments); }}); break;
        }
    }
    replace_file_set(*st.files, set);
}

}  // namespace sb
