#pragma once
// The three tables as the bytes of the files the simulator loads.

#include <string>

#include "model/tables.hpp"

namespace sb {

std::string track_plan_bytes(const TrackPlan& plan);
std::string scenario_bytes(const ScenarioTable& table);
std::string segment_bytes(const SegmentTable& table);

}  // namespace sb
