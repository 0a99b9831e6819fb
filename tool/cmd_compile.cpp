/*
 * Implements the compile command. It parses and checks the options, reads the route and service
 * descriptions, and compiles them against an in-memory file layer. It then moves the staged
 * binaries into the output folder as one set while the folder is held. RunState carries the names,
 * the output folder and the active file layer through these steps. Its file layer is swapped to
 * the staging one only for the compile itself. Everything learned goes into a Report, printed as a
 * JSON object or as a list of output paths, while diagnostics always go to standard error.
 */
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "compile/error_messages.hpp"
#include "format/description_source.hpp"
#include "format/diagnostics.hpp"
#include "platform/encoding.hpp"
#include "platform/file_layer.hpp"
#include "model/file_names.hpp"
#include "model/output_folder.hpp"
#include "model/run_state.hpp"
#include "tool/commands.hpp"
#include "tool/compile_session.hpp"
#include "tool/diagnostics_json.hpp"
#include "tool/json.hpp"
#include "tool/memory_files.hpp"
#include "tool/names.hpp"
#include "tool/options.hpp"

namespace sb::tool {
namespace {

namespace fs = std::filesystem;

// The three options the help calls obligatory carry a trailing true. In --avvisi-come-errori the
// fourth field holds its second spelling, --warnings-as-errors.
constexpr OptionSpec compile_options[] = {
    {"--route", "FILE", "descrizione della linea (obbligatoria)", {}, true},
    {"--service", "FILE", "descrizione del servizio (obbligatoria)", {}, true},
    {"--out", "CARTELLA", "cartella dei file binari, creata se manca (obbligatoria)", {}, true},
    DescribedNameOption,
    DescribedTrainOption,
    {"--no-plan", {}, "non costruisce né scrive la planimetria (_linea.dat)"},
    {"--json", {}, "su standard output un solo oggetto JSON con l'esito"},
    {"--encoding", "CODIFICA",
     "codifica delle descrizioni: auto (predefinita: UTF-8 se il\n"
     "file lo è, altrimenti windows-1252), utf-8 o windows-1252"},
    {"--avvisi-come-errori", {}, "un avviso fa terminare con stato 2 (dopo la scrittura)", "--warnings-as-errors"},
};

}  // namespace

const CommandSpec compile_spec{
    "Uso: scenario_tool compile --route FILE --service FILE --out CARTELLA\n"
    "                           [--name NOME] [--train NUMERO] [--no-plan] [--json]\n"
    "                           [--encoding CODIFICA] [--avvisi-come-errori]\n\n"
    "Compila una descrizione della linea e una del servizio nei file binari dello\n"
    "scenario (NOME_linea.dat, NOME_NUMERO.sim, NOME_NUMERO.dat) dentro la CARTELLA.\n"
    "Le descrizioni non vengono mai modificate né cancellate. Errori, avvisi e note\n"
    "escono su standard error nella forma FILE:RIGA:COLONNA: errore CODICE: testo,\n"
    "seguita dalla riga e da un segno sotto il campo; vengono riportati tutti gli\n"
    "errori indipendenti, non solo il primo.\n\n",
    compile_options,
    "\nStato d'uscita: 0 riuscita; 1 uso errato o errore del file system;\n"
    "2 errore nelle descrizioni (file binari scritti comunque) o avviso con\n"
    "--avvisi-come-errori; 3 campo riservato\n"
    "occupato (errore n. 1250 o 1251, nessun file binario); 4 descrizione della\n"
    "linea senza lunghezza del percorso (nessun file binario).\n",
};

namespace {

// Codes that belong to the route description as a whole when the reader gave no line.
bool route_code(int code) {
    // Codes 1–6 and 101–103 concern the route description as a whole. When the reader recorded no
    // source file, report_content_error attributes such an error to the --route path.
    return (code >= 1 && code <= 6) || (code >= 101 && code <= 103);
}

// Everything the command found out, printed as text or as JSON.
struct Report {
    // The exit status, with the meanings listed in compile_spec: 0 to 4.
    int status = 0;
    std::int32_t error_code = 0;
    long long error_position = 0;  // ErrorPosition as the run left it, set or not
    // Set from the compile outcome. When present, the diagnostic with this code supplies the final
    // message.
    std::optional<long long> errore;
    std::string message;
    std::optional<std::string> file;
    std::optional<long long> line, column;
    std::vector<std::string> outputs;
    std::vector<Diagnostic> diagnostics;
    // Splits status 1 in the JSON: true yields "uso", false yields "errore_file".
    bool usage_mistake = false;
};

void print_diagnostics_json(JsonWriter& w, const std::vector<Diagnostic>& list) {
    w.key("diagnostics").begin_array();
    for (const Diagnostic& d : list) {
        w.begin_object();
        write_diagnostic_fields(w, d);
        w.end_object();
    }
    w.end_array();
}

// A mistake of the command itself, with no place in a description.
Diagnostic run_error(const std::string& message) {
    Diagnostic d;
    d.message = message;
    return d;
}

// The outcome in one word that follows the exit status, so that no failure can read as "ok".
const char* stato(const Report& r) {
    // Any status other than 0, 2, 3 or 4 falls to the default. A missing --out reads as "uso"
    // there, and an unreadable description as "errore_file".
    switch (r.status) {
        case 0: return "ok";
        case 2: case 3: case 4: return "errori";
        default: return r.usage_mistake ? "uso" : "errore_file";
    }
}

// Every key is written on every run, in the same order, so a JSON reader can rely on all of them
// being present whatever the outcome.
void print_json(const Report& r) {
    JsonWriter w(std::cout);
    w.begin_object();
    w.key("stato").value(stato(r));
    w.key("error_code").value(static_cast<long long>(r.error_code));
    w.key("error_position").value(r.error_position);
    w.key("errore").value(r.errore);
    w.key("message").value(r.message);
    w.key("file").value(r.file);
    w.key("line").value(r.line);
    w.key("column").value(r.column);
    w.key("outputs").begin_array();
    for (const auto& o : r.outputs) w.value(o);
    w.end_array();
    print_diagnostics_json(w, r.diagnostics);
    w.end_object();
    std::cout << std::endl;
}

// A usage mistake: the hint on standard error and, when JSON was asked for, the object too.
int usage(bool json, const std::string& message) {
    // With JSON the object goes to standard output. The hint still goes to standard error, and the
    // status is 1 either way.
    if (json) {
        Report r;
        r.status = 1;
        r.usage_mistake = true;
        r.message = message;
        r.diagnostics.push_back(run_error(message));
        print_json(r);
    }
    return usage_error(message);
}

// One description as given on the command line, with its bytes.
struct Input {
    fs::path path;
    std::string bytes;
    bool missing = false;
};

// The last error as the reader left it, for the JSON fields that predate the diagnostics.
void report_content_error(const RunState& st, const Input& route, Report& r) {
    // Code and position are copied even when ErrorCode is 0, so the JSON always mirrors the run
    // state.
    r.error_code = st.ErrorCode;
    r.error_position = st.ErrorPosition;
    if (st.ErrorCode == 0) return;
    std::string headline = "errore " + std::to_string(st.ErrorCode) + ": " + error_text(st.ErrorCode);
    if (st.ErrorHasPosition) headline += " (posizione " + std::to_string(st.ErrorPosition) + " m)";
    const SourcePlace& place = st.ErrorSource;
    // The reader's own place wins. Otherwise a route-wide code falls back to the --route path.
    // Line and column are set only when a file is known and the line is positive.
    if (!place.file.empty()) r.file = place.file;
    else if (route_code(st.ErrorCode)) r.file = utf8_of(route.path);
    if (r.file && place.line > 0) {
        r.line = place.line;
        r.column = place.column;
    }
    // A message already in the report, such as the compile's end message, is kept. The headline
    // only fills an empty one.
    if (r.message.empty()) r.message = headline;
}

void print_diagnostics(const CompileOutcome& outcome) {
    for (const Diagnostic& d : outcome.diagnostics) std::cerr << format_diagnostic(d, source_line(outcome, d));
    std::cerr.flush();
}

}  // namespace

int cmd_compile(const Args& args, FileLayer& files) {
    RunState st(files);

    // Known before parsing, so that even a malformed command line answers in JSON.
    const auto dashes = std::find(args.begin(), args.end(), "--");
    // Only arguments before a "--" count. With {"--out", "d", "--", "--json"}, json stays false.
    const bool json = std::find(args.begin(), dashes, "--json") != dashes;

    Options options(compile_spec);
    // A parse mistake is reported before --help is looked at, so a malformed line fails even when
    // it also asks for help.
    if (const auto mistake = options.parse(args)) return usage(json, *mistake);
    if (options.help()) {
        std::cout << help_text(compile_spec, help_defaults());
        return 0;
    }
    // Required options are checked only after help, so "compile --help" works without them.
    if (const auto mistake = options.check()) return usage(json, *mistake);
    Encoding encoding = Encoding::Auto;
    // take_encoding fills encoding from the option or returns the message to show, for example for
    // "latin-1".
    if (const auto bad = take_encoding(options.get("--encoding"), encoding)) return usage(json, *bad);
    ScenarioId names;
    if (const auto bad = names_for_descriptions(options, path_from_utf8(*options.get("--route")),
                                                path_from_utf8(*options.get("--service")), names))
        return usage(json, *bad);
    st.ScenarioName = names.name;
    st.TrainNumber = names.train;
    const bool warnings_fail = options.has("--avvisi-come-errori");
    const bool plan = !options.has("--no-plan");
    st.OutputDir = path_from_utf8(*options.get("--out"));

    Report report;
    Input route{path_from_utf8(*options.get("--route")), {}}, service{path_from_utf8(*options.get("--service")), {}};
    // Shared exit for file problems. It records status 1, the message and a matching diagnostic,
    // prints the message on standard error, adds the JSON object if asked, and returns 1.
    const auto fail = [&](const std::string& message) {
        report.status = 1;
        report.message = message;
        report.diagnostics.push_back(run_error(report.message));
        std::cerr << report.message << std::endl;
        if (json) print_json(report);
        return 1;
    };
    const auto file_failure = [&](const FileSystemError& failure) { return fail(failure.message()); };
    const auto too_large = [&](const fs::path& path) {
        // The shift turns the byte limit into whole megabytes: a limit of 16777216 bytes prints as
        // 16.
        return fail("La descrizione \"" + utf8_of(path) + "\" è troppo grande: supera il limite di " +
                    std::to_string(max_description_bytes >> 20) + " MB");
    };

    CompileOutcome outcome;
    try {
        // A missing description is the reader's to report (101 for the route,
        // 25 for the service), as in the builder.
        for (Input* input : {&route, &service}) {
            // read_up_to reports an errno value. ENOENT only marks the description missing,
            // leaving the error to the compile. EFBIG ends with the size message. Any other
            // non-zero value leaves through the FileSystemError catch.
            const int err = st.files->read_up_to(input->path, input->bytes, max_description_bytes);
            if (err == ENOENT) input->missing = true;
            else if (err == EFBIG) return too_large(input->path);
            else if (err != 0) throw FileSystemError{FileAction::Read, input->path, err};
        }
        // The descriptions are the author's: a binary file must never land on one of them.
        if (const auto refused = replaces_description(scenario_files(st), plan, route.path, service.path))
            return usage(json, *refused);
        if (const int err = st.files->create_directories(st.OutputDir))
            throw FileSystemError{FileAction::CreateDirectory, st.OutputDir, err};

        const auto input_of = [](Input& in) {
            // A missing description becomes nullopt, and the reader decides its error code. The
            // bytes are moved out, so in.bytes is empty afterwards.
            return DescriptionInput{utf8_of(in.path),
                                    in.missing ? std::nullopt : std::optional<std::string>(std::move(in.bytes))};
        };
        // Compiled in memory, so that the folder is held only while the files are put in place.
        FileLayer& disk = *st.files;
        // While st.files points at staged, the compile's writes land in memory. Restoring disk
        // before staged_set makes the later exists checks look at the real folder.
        MemoryFiles staged(disk);
        st.files = &staged;
        outcome = compile_descriptions(st, input_of(route), input_of(service), plan, encoding);
        st.files = &disk;
        // Only the binaries the compile actually staged are placed. When none were staged, nothing
        // is written and the folder is never held.
        if (const auto set = staged_set(staged, binary_paths(scenario_files(st), plan), st.OutputDir); !set.empty()) {
            // The lock lives only in this block, so the folder is released as soon as
            // replace_file_set returns.
            FolderLock folder;
            hold_output_folder(st, folder, {binary_outputs.begin(), binary_outputs.end()}, std::cerr);
            replace_file_set(disk, set);
        }
        report.status = outcome.status;
        report.errore = outcome.errore;
        report.message = outcome.end_message;
        // Outputs are listed only for statuses 0 and 2, and only the paths that now exist on disk.
        if (outcome.status == 0 || outcome.status == 2)
            for (const auto& out : binary_paths(scenario_files(st), plan))
                if (st.files->exists(out)) report.outputs.push_back(utf8_of(out));
    } catch (const FileSystemError& failure) {
        // The content error and diagnostics are recorded before fail, so the JSON of a file
        // failure still carries what the compile found.
        report_content_error(st, route, report);
        report.diagnostics = outcome.diagnostics;
        return file_failure(failure);
    }

    report_content_error(st, route, report);
    report.diagnostics = outcome.diagnostics;
    if (report.errore) {
        // The loop does not stop at the first match: with two diagnostics of the same code, the
        // later one supplies the message.
        for (const Diagnostic& d : outcome.diagnostics)
            if (d.code == *report.errore) report.message = "errore " + std::to_string(d.code) + ": " + d.message;
    }
    // Only a clean status 0 with at least one warning becomes 2, and the files are already written
    // by then.
    if (warnings_fail && report.status == 0 && outcome.count(Severity::Warning) > 0) report.status = 2;
    print_diagnostics(outcome);
    // Only status 4 repeats the message on standard error. Other failures rely on the diagnostics
    // printed just above.
    if (report.status == 4 && !report.message.empty()) std::cerr << report.message << std::endl;
    if (json) {
        print_json(report);
    } else {
        // Without JSON, standard output carries nothing but the written paths, one per line.
        for (const auto& o : report.outputs) std::cout << o << '\n';
        std::cout.flush();
    }
    return report.status;
}

}  // namespace sb::tool
