#include "compile/binary_files.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "model/binary_encode.hpp"
#include "model/file_names.hpp"

namespace sb {

void write_binary_files(RunState& st) {
    const std::string scenario = scenario_bytes(st.Scenario), segments = segment_bytes(st.Segments);
    std::vector<FileContent> set;
    // Without WritePlan an older plan file is left exactly as it is.
    if (st.WritePlan != 0)
        set.push_back({output_path(st, OutputFile::TrackPlanFile), [&](FileSink& out) {
                           track_plan_pieces(st.Plan, [&](std::string_view piece) { out.write(piece); });
                       }});
    set.push_back({output_path(st, OutputFile::ScenarioFile), [&](FileSink& out) { out.write(scenario); }});
    set.push_back({output_path(st, OutputFile::SegmentFile), [&](FileSink& out) { out.write(segments); }});
    replace_file_set(*st.files, set);
}

}  // namespace sb
