#include "builder/form_load.hpp"

#include <iostream>
#include <vector>

#include "compile/compile_step.hpp"
#include "content/description_content.hpp"
#include "content/companion_documents.hpp"
#include "content/scenario_names.hpp"
#include "compile/error_messages.hpp"
#include "compile/errore.hpp"
#include "model/file_names.hpp"
#include "model/output_folder.hpp"
#include "platform/console.hpp"

namespace sb {

namespace {

// Reads the two descriptions back, deleting them, and writes the binary set.
void compile_descriptions(RunState& st, Diagnostics* diagnostics) {
    FileDescription route(*st.files, output_path(st, OutputFile::RouteDescription), true);
    FileDescription service(*st.files, output_path(st, OutputFile::ServiceDescription), true);
    Descriptions descriptions{route, service, diagnostics};
    // A description the reader could not read or delete ends the run as a
    // file failure, naming the file and the reason.
    const auto file_failure = [&] {
        for (const FileDescription* d : {&route, &service})
            if (d->failure()) throw *d->failure();
    };
    try {
        memorizza_percorso(st, true, descriptions);
    } catch (const RunEnd&) {
        file_failure();
        throw;
    }
    file_failure();
}

}  // namespace

void Form_Load(RunState& st, Diagnostics* diagnostics) {
    set_scenario_names(st);
    show_wait_window();
    // Read back and deleted by this same run: nothing worth a flush.
    dati_linea(st, Durability::None);
    dati_treno(st, Durability::None);
    try {
        dati_note(st, Durability::DirectoryLater);
        dati_rallentamenti(st, Durability::DirectoryLater);
        dati_scheda(st, Durability::DirectoryLater);
        compile_descriptions(st, diagnostics);
    } catch (...) {
        // The binary set's own directory flush also covers the documents;
        // a run that ends before it flushes the directory here.
        flush_directory(*st.files, output_path(st, OutputFile::RouteNotes));
        throw;
    }
}

namespace {

const std::vector<OutputFile> every_output = {
    OutputFile::RouteDescription, OutputFile::ServiceDescription, OutputFile::RouteNotes,   OutputFile::SlowdownOrder,
    OutputFile::TimetableSheet,   OutputFile::TrackPlanFile,      OutputFile::ScenarioFile, OutputFile::SegmentFile};

// The builder's descriptions are its own and already deleted: the diagnostics
// are told without their source lines, in the same form as the tool's.
void report_content_error(const RunState& st, const Diagnostics& diagnostics) {
    if (diagnostics.count(Severity::Error) == 0) {
        std::cerr << describe_error(st) << std::endl;
        return;
    }
    for (const Diagnostic& d : diagnostics.list()) std::cerr << format_diagnostic(d);
    std::cerr.flush();
}

}  // namespace

int show_run_end(const RunEnd& end, bool interactive) {
    if (end.errore) show_message_box(errore_prompt(*end.errore), interactive);
    if (!end.message.empty()) std::cerr << end.message << std::endl;
    return end.status;
}

int run_builder(RunState& st, bool interactive) {
    Diagnostics diagnostics;
    FolderLock folder;
    try {
        set_scenario_names(st);  // the outputs' names, before Form_Load sets them again
        hold_output_folder(st, folder, every_output, std::cerr);
        Form_Load(st, &diagnostics);
    } catch (const RunEnd& end) {
        return show_run_end(end, interactive);
    } catch (const FileSystemError& failure) {
        show_failure(failure.message(), interactive);
        return 1;
    }
    if (st.ErrorCode != 0) {
        report_content_error(st, diagnostics);
        return 2;
    }
    return 0;
}

}  // namespace sb
