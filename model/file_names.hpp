#pragma once
// The name of every file of a run, formed from ScenarioName and TrainNumber.

#include <array>
#include <filesystem>

#include "model/run_state.hpp"

namespace sb {

enum class OutputFile {
    RouteDescription,    // ScenarioName + "_linea.txt"
    ServiceDescription,  // ScenarioName + "_" + TrainNumber + "-.txt"
    RouteNotes,          // ... + "_note.txt"
    SlowdownOrder,       // ... + "_rallentamenti.txt"
    TimetableSheet,      // ... + "_scheda_treno.txt"
    TrackPlanFile,       // ScenarioName + "_linea.dat"
    ScenarioFile,        // ScenarioName + "_" + TrainNumber + ".sim"
    SegmentFile,         // ScenarioName + "_" + TrainNumber + ".dat"
};

// The three binary files the simulator loads, in the order they are written.
inline constexpr std::array<OutputFile, 3> binary_outputs = {OutputFile::TrackPlanFile, OutputFile::ScenarioFile,
                                                             OutputFile::SegmentFile};

// The file name as Windows-1252 text.
Text file_name(const RunState& st, OutputFile which);
// The full path on disk (UTF-8) in the output directory.
std::filesystem::path output_path(const RunState& st, OutputFile which);

}  // namespace sb
