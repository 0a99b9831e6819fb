#pragma once
// Decoders for the three binary files of a compiled scenario. They take the
// whole file as bytes, never read outside it, run in one or two linear passes
// and refuse anything larger than the biggest file a build can write, so they
// are safe on arbitrary input (inspect, plot, fuzzing).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/binary_layout.hpp"

namespace sb {

enum class FileKind { Segments, Scenario, Plan };

// "_linea.dat" is a plan, ".sim" a scenario, any other ".dat" a segment file.
std::optional<FileKind> kind_from_name(std::string_view file_name);
// "dat", "sim" or "plan", as given to --kind.
std::optional<FileKind> kind_from_word(std::string_view word);
const char* kind_word(FileKind kind);

// The largest file of each kind; bigger files are refused before they are read.
std::size_t max_file_bytes(FileKind kind);

// A decoded table, or the Italian reason why the bytes are not one.
template <typename T>
struct Decoded {
    T table{};
    std::string error;
    bool ok() const { return error.empty(); }
};

Decoded<std::vector<SegmentRecord>> decode_segments(std::string_view bytes);
Decoded<ScenarioTable> decode_scenario(std::string_view bytes);

struct DecodedPlan {
    std::vector<PlanState> x_state, y_state;
    std::vector<double> x, y;  // 0 where the state is Empty
    std::size_t metres() const { return x.size(); }  // M + 1
    bool has_point(std::size_t m) const { return x_state[m] != PlanState::Empty && y_state[m] != PlanState::Empty; }
};

// Doubles that are not finite are refused: no build writes them.
Decoded<DecodedPlan> decode_plan(std::string_view bytes);

struct PlanSummary {
    struct Counts {
        std::size_t empty = 0, int16 = 0, doubles = 0;
    };
    std::size_t metres = 0;
    Counts x, y;
    std::size_t points = 0;  // metres where both coordinates hold a value
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;  // meaningful when points > 0
    double length = 0;  // polyline through consecutive metres that both hold a point
    // Direction of the last such step, in degrees from +y, positive towards +x (right).
    std::optional<double> final_heading_degrees;
};

PlanSummary summarize_plan(const DecodedPlan& plan);

// Whether a record or slot holds anything besides zeros and an empty text.
bool holds_anything(const SegmentRecord& r);
bool holds_anything(const ScenarioEntry& e);

}  // namespace sb
