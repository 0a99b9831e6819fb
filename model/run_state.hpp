#pragma once
// The state of one run, shared by every step and passed by reference.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "model/tables.hpp"
#include "platform/file_layer.hpp"

namespace sb {

// Where in a description the line that caused an error starts.
struct SourcePlace {
    std::string file;  // as shown to the user (UTF-8)
    int line = 0;      // 1-based; 0 = unknown
    int column = 0;    // 1-based
};

// How long a run waits for another run to leave its output folder.
inline constexpr std::chrono::milliseconds usual_folder_wait{30000};

struct RunState {
    // Every file of the run goes through `files`, given by the program that starts
    // it; a state made without one fills tables only and can reach no file.
    RunState() = default;
    explicit RunState(FileLayer& layer) : files(&layer) {}

    Text ScenarioName;  // Windows-1252
    Text TrainNumber;   // Windows-1252
    std::filesystem::path OutputDir;

    std::int32_t ErrorCode = 0;
    std::int32_t ErrorPosition = 0;
    bool ErrorHasPosition = false;  // whether the last code set ErrorPosition
    SourcePlace ErrorSource;        // line of the last error, when known

    std::int32_t WritePlan = 0;
    Text LineBuffer;

    SegmentTable Segments;    // `SegmentTable`
    ScenarioTable Scenario;   // `ScenarioTable`
    std::array<std::int32_t, MaxZones + 1> ZoneStart{};
    std::array<std::int32_t, MaxZones + 1> ZoneEnd{};
    int ZoneCount = 0;
    TrackPlan Plan;           // `TrackPlan`

    FileLayer* files = &no_files();
    std::chrono::milliseconds folder_wait = usual_folder_wait;  // for another run to leave OutputDir
};

// Records a content error that carries no position; ErrorPosition keeps its value.
// The source place is the reader's to add afterwards.
inline void set_error(RunState& st, std::int32_t code) {
    st.ErrorCode = code;
    st.ErrorHasPosition = false;
    st.ErrorSource = {};
}
inline void set_error(RunState& st, std::int32_t code, std::int32_t position) {
    set_error(st, code);
    st.ErrorPosition = position;
    st.ErrorHasPosition = true;
}

// The numbers `errore` ends a run with: the reserved field of the stamp, or of the check code, in use.
enum class ErroreNumber { Stamp = 1250, CheckCode = 1251 };

// Ends the run with an exit status; `message` (UTF-8) goes to standard error.
struct RunEnd {
    int status;
    std::string message;
    std::optional<ErroreNumber> errore = {};  // when `errore` ended the run
};

}  // namespace sb
