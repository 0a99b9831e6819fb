#pragma once
// The packed little-endian files the simulator loads.

#include <string>

#include "driver/run_state.hpp"

namespace sb {

std::string track_plan_bytes(const TrackPlan& plan);
std::string scenario_bytes(const ScenarioTable& table);
std::string segment_bytes(const SegmentTable& table);

// Writes "_linea.dat" (with WritePlan), ".sim" and ".dat" into OutputDir as one set.
void write_binary_files(RunState& st);

}  // namespace sb
