#include "compile/binary_files.hpp"

#include <string>
#include <utility>
#include <vector>

#include "model/binary_encode.hpp"
#include "model/file_names.hpp"

namespace sb {

void write_binary_files(RunState& st) {
    std::vector<std::pair<fs::path, std::string>> files;
    files.reserve(3);
    // Without WritePlan an older plan file is left exactly as it is.
    if (st.WritePlan != 0) files.emplace_back(output_path(st, OutputFile::TrackPlanFile), track_plan_bytes(st.Plan));
    files.emplace_back(output_path(st, OutputFile::ScenarioFile), scenario_bytes(st.Scenario));
    files.emplace_back(output_path(st, OutputFile::SegmentFile), segment_bytes(st.Segments));
    replace_file_set(*st.files, files);
}

}  // namespace sb
