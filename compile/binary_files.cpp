#include "compile/binary_files.hpp"

namespace sb {

std::string track_plan_bytes(const TrackPlan&) { return {}; }
std::string scenario_bytes(const ScenarioTable&) { return {}; }
std::string segment_bytes(const SegmentTable&) { return {}; }
void write_binary_files(RunState&) {}

}  // namespace sb
