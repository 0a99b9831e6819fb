#pragma once
// The packed little-endian layout of the three files the simulator loads,
// shared by their encoder and their decoder.

#include <cstddef>
#include <cstdint>

#include "model/tables.hpp"

namespace sb {

// Segment file: one record per 50 m, SegmentRecordBytes each (see tables.hpp).

// Scenario file: per slot Flag, Num1..3, Tag, a 16-bit text length, the text,
// Word1..5, Byte1..4, Num4.
constexpr std::size_t ScenarioRecordFixedBytes = 34;
constexpr std::size_t MaxTextBytes = 0xFFFF;  // what the 16-bit length field can say
constexpr std::size_t MaxScenarioBytes = ScenarioSlots * (ScenarioRecordFixedBytes + MaxTextBytes);

// Plan file: every x element of metres 0..M, then every y element; each is a
// 16-bit tag followed by the value its tag announces.
enum class PlanState : std::uint16_t { Empty = 0, Int16 = 2, Double = 5 };
constexpr std::size_t PlanTagBytes = 2;
constexpr std::size_t plan_value_bytes(PlanState state) {
    return state == PlanState::Int16 ? 2 : state == PlanState::Double ? 8 : 0;
}
constexpr std::size_t MaxPlanElementBytes = PlanTagBytes + plan_value_bytes(PlanState::Double);

// The largest tables a build can produce (route length at most MaxRouteLength).
constexpr std::size_t MaxSegmentRecords = (MaxRouteLength + RunOutMetres) / SegmentLength + 1;
constexpr std::size_t MaxPlanMetres = MaxRouteLength + RunOutMetres + 1;

}  // namespace sb
