#pragma once
// The compiled scenario: per-50 m segments, the 87 fixed scenario slots,
// the mountain-zone lists and the per-metre track plan.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory.hpp"

namespace sb {

// Windows-1252 text, one byte per character.
using Text = std::string;

enum SegmentKind : std::uint8_t {
    NoObject = 0,
    SignalSegment = 1,
    SlowdownEnd = 2,
    SlowdownStart = 3,
    SlowdownWarning = 4,
    SlowdownApproach = 5,
    SpeedBoard = 6,
    StationMark = 10,
    ZoneMarker = 11,
    ReductionPoint = 12,
    PlainReductionPoint = 13,
    SignboardSegment = 14,
};

struct SegmentRecord {
    std::uint8_t Kind = 0;
    std::int16_t ValueA = 0;
    std::int16_t ValueB = 0;
    std::int16_t ValueC = 0;
    std::int16_t ValueD = 0;
    std::uint8_t SignalTime = 0;
    std::uint8_t ApproachMark = 0;
    std::uint8_t ZoneKind = 0;
    std::uint8_t SpeedStep = 0;
    std::uint8_t GradientCode = 0;
    std::uint8_t AdhesionCode = 0;
};

constexpr int SegmentRecordBytes = 15;
// Every segment covers this many metres of route.
constexpr std::int32_t SegmentLength = 50;

// Records 0 to N; absent until the reader meets the route length.
struct SegmentTable {
    std::vector<SegmentRecord> records;
    bool exists = false;

    int last() const { return static_cast<int>(records.size()) - 1; }  // N
    bool contains(long long s) const { return exists && s >= 0 && s <= last(); }
    SegmentRecord& operator[](long long s) { return records[static_cast<std::size_t>(s)]; }
    const SegmentRecord& operator[](long long s) const { return records[static_cast<std::size_t>(s)]; }
    // Free segments take a new object; a segment outside the table is never free.
    bool is_free(long long s) const {
        return contains(s) && (records[static_cast<std::size_t>(s)].Kind == NoObject ||
                               records[static_cast<std::size_t>(s)].Kind == ZoneMarker);
    }
};

struct ScenarioEntry {
    std::uint8_t Flag = 0;
    std::int32_t Num1 = 0;
    std::int32_t Num2 = 0;
    std::int32_t Num3 = 0;
    std::uint8_t Tag = 0;
    Text text;  // `Text`
    std::int16_t Word1 = 0, Word2 = 0, Word3 = 0, Word4 = 0, Word5 = 0;
    std::uint8_t Byte1 = 0, Byte2 = 0, Byte3 = 0, Byte4 = 0;
    std::int32_t Num4 = 0;
};

constexpr int ScenarioSlots = 87;
using ScenarioTable = std::array<ScenarioEntry, ScenarioSlots>;

// Fixed slots of the scenario table.
constexpr int FirstStationSlot = 1;
constexpr int FirstSignboardSlot = 80;
constexpr int KmReferenceTre = 81, KmReferenceDue = 82, KmReferenceUno = 83;
constexpr int TrainSlot = 84, SceneSlot = 85, ServiceSlot = 86;

constexpr int MaxZones = 80;
constexpr std::int32_t MaxRouteLength = 1000000;
constexpr std::int32_t RunOutMetres = 7000;
constexpr std::int32_t PlanCursorLimit = 1000000;

// Per-metre x/y plan. Metre m holds: nothing before `start`; 16-bit integers
// for metres 0 and 1 once started; doubles from 2 up to cursor - 1; empty beyond.
// One coordinate per metre: tens of megabytes on the longest route.
using PlanCoordinates = std::vector<double, LargeAllocator<double>>;

struct TrackPlan {
    PlanCoordinates x, y;
    long long cursor = 0;  // next metre to compute; 0 = not started
    bool exists = false;

    long long last_metre() const { return static_cast<long long>(x.size()) - 1; }  // M
    enum class State { Empty, Int16, Double };
    State state(long long m) const {
        if (m < cursor) return m < 2 ? State::Int16 : State::Double;
        return State::Empty;
    }
};

}  // namespace sb
