/*
 * Builds each output file's name from the scenario name and train number, and its full path inside
 * the scenario's folder.
 */
#include "model/file_names.hpp"

#include "platform/encoding.hpp"

namespace sb {

Text file_name(const ScenarioFiles& scenario, OutputFile which) {
    // All files but the route description and the track plan start with name_train; those two use
    // the scenario name alone.
    const Text train = scenario.name + "_" + scenario.train;
    switch (which) {
        case OutputFile::RouteDescription: return scenario.name + "_linea.txt";
        case OutputFile::ServiceDescription: return train + "-.txt";
        case OutputFile::RouteNotes: return train + "_" + "note.txt";
        case OutputFile::SlowdownOrder: return train + "_" + "rallentamenti.txt";
        case OutputFile::TimetableSheet: return train + "_" + "scheda_treno.txt";
        case OutputFile::TrackPlanFile: return scenario.name + "_linea.dat";
        case OutputFile::ScenarioFile: return train + ".sim";
        case OutputFile::SegmentFile: return train + ".dat";
    }
    return {};
}

std::filesystem::path output_path(const ScenarioFiles& scenario, OutputFile which) {
    // The Windows-1252 name passes through UTF-8 to become a path.
    return scenario.folder / path_from_utf8(to_utf8(file_name(scenario, which)));
}

}  // namespace sb
