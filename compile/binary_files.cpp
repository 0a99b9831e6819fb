#include "compile/binary_files.hpp"

#include <string_view>
#include <vector>

#include "model/binary_encode.hpp"
#include "model/file_names.hpp"

namespace sb {

void write_binary_files(RunState& st) {
    FileLayer& files = *st.files;
    std::vector<PendingFile> staged;
    try {
        // Without WritePlan an older plan file is left exactly as it is.
        if (st.WritePlan != 0) {
            const auto pack = [&](FileSink& out) {
                track_plan_pieces(st.Plan, [&](std::string_view piece) { out.write(piece); });
            };
            staged.push_back(stage_file(files, output_path(st, OutputFile::TrackPlanFile), pack));
        }
        staged.push_back(stage_file(files, output_path(st, OutputFile::ScenarioFile), scenario_bytes(st.Scenario)));
        staged.push_back(stage_file(files, output_path(st, OutputFile::SegmentFile), segment_bytes(st.Segments)));
    } catch (...) {
        discard_files(files, staged);
        throw;
    }
    commit_files(files, staged);
}

}  // namespace sb
