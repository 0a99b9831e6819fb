#pragma once
// The three tables as the bytes of the files the simulator loads.

#include <functional>
#include <string>
#include <string_view>

#include "model/tables.hpp"

namespace sb {

std::string track_plan_bytes(const TrackPlan& plan);
// The same bytes in pieces of a few hundred kilobytes, in order: the plan of
// the longest route is tens of megabytes, better written than held whole.
using PieceSink = std::function<void(std::string_view)>;
void track_plan_pieces(const TrackPlan& plan, const PieceSink& sink);
std::string scenario_bytes(const ScenarioTable& table);
std::string segment_bytes(const SegmentTable& table);

}  // namespace sb
