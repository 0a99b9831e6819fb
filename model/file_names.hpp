#pragma once
// The name of every file of a scenario, formed from its name, train number and folder.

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

// All that forms the files' names: the scenario name and train number
// (Windows-1252) and the folder that holds the files.
struct ScenarioFiles {
    Text name;
    Text train;
    std::filesystem::path folder;
};

// The three binary files the simulator loads, in the order they are written.
inline constexpr std::array<OutputFile, 3> binary_outputs = {OutputFile::TrackPlanFile, OutputFile::ScenarioFile,
                                                             OutputFile::SegmentFile};

// The file name as Windows-1252 text.
Text file_name(const ScenarioFiles& scenario, OutputFile which);
// The full path on disk in the scenario's folder.
std::filesystem::path output_path(const ScenarioFiles& scenario, OutputFile which);

// The files of a run: its ScenarioName, TrainNumber and OutputDir.
inline ScenarioFiles scenario_files(const RunState& st) { return {st.ScenarioName, st.TrainNumber, st.OutputDir}; }
inline Text file_name(const RunState& st, OutputFile which) { return file_name(scenario_files(st), which); }
inline std::filesystem::path output_path(const RunState& st, OutputFile which) {
    return output_path(scenario_files(st), which);
}

}  // namespace sb
