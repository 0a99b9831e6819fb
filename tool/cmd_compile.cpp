#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "compile/compile_step.hpp"
#include "format/description_source.hpp"
#include "format/field_reader.hpp"
#include "platform/encoding.hpp"
#include "compile/error_messages.hpp"
#include "platform/file_layer.hpp"
#include "model/file_names.hpp"
#include "model/output_folder.hpp"
#include "content/scenario_names.hpp"
#include "model/run_state.hpp"
#include "tool/commands.hpp"
#include "tool/json.hpp"
#include "tool/names.hpp"
#include "tool/options.hpp"

namespace sb::tool {
namespace {

namespace fs = std::filesystem;

void print_usage(const RunState& defaults) {
    std::cout << "Uso: scenario_tool compile --route FILE --service FILE --out CARTELLA\n"
                 "                           [--name NOME] [--train NUMERO] [--no-plan] [--json]\n\n"
                 "Compila una descrizione della linea e una del servizio nei file binari dello\n"
                 "scenario (NOME_linea.dat, NOME_NUMERO.sim, NOME_NUMERO.dat) dentro la CARTELLA.\n"
                 "Le descrizioni non vengono mai modificate né cancellate. Gli errori escono su\n"
                 "standard error nella forma FILE:RIGA:COLONNA: errore CODICE: testo.\n\n"
                 "Opzioni:\n"
                 "  --route FILE     descrizione della linea (obbligatoria)\n"
                 "  --service FILE   descrizione del servizio (obbligatoria)\n"
                 "  --out CARTELLA   cartella dei file binari, creata se manca (obbligatoria)\n"
                 "  --name NOME      nome dello scenario (predefinito: "
              << to_utf8(defaults.ScenarioName)
              << ")\n"
                 "  --train NUMERO   numero del treno (predefinito: "
              << to_utf8(defaults.TrainNumber)
              << ")\n"
                 "  --no-plan        non costruisce né scrive la planimetria (_linea.dat)\n"
                 "  --json           su standard output un solo oggetto JSON con l'esito\n"
                 "  --help           mostra questo aiuto\n\n"
                 "Stato d'uscita: 0 riuscita; 1 uso errato o errore del file system;\n"
                 "2 errore nelle descrizioni (file binari scritti comunque); 3 campo riservato\n"
                 "occupato (errore n. 1250 o 1251, nessun file binario); 4 descrizione della\n"
                 "linea senza lunghezza del percorso (nessun file binario).\n";
}

// Codes that belong to the route description as a whole when the reader gave no line.
bool route_code(int code) {
    return (code >= 1 && code <= 6) || (code >= 101 && code <= 103);
}

// Why `errore` ended the run, for the route author.
std::string errore_explanation(int number) {
    switch (number) {
        case 1250:
            return "il segmento 1 (primi 25 m del percorso) contiene un oggetto che occupa il campo riservato al "
                   "timbro; nessun file binario scritto";
        case 1251:
            return "il segmento 1 (primi 25 m del percorso) contiene un oggetto che occupa il campo riservato al "
                   "codice di controllo; nessun file binario scritto";
        default: return "nessun file binario scritto";
    }
}

// Everything the command found out, printed as text or as JSON.
struct Report {
    int status = 0;
    std::int32_t error_code = 0;
    long long error_position = 0;  // ErrorPosition as the run left it, set or not
    std::optional<long long> errore;
    std::string message;
    std::optional<std::string> file;
    std::optional<long long> line, column;
    std::vector<std::string> outputs;
    bool usage_mistake = false;
};

// The outcome in one word that follows the exit status, so that no failure can read as "ok".
const char* stato(const Report& r) {
    switch (r.status) {
        case 0: return "ok";
        case 2: case 3: case 4: return "errori";
        default: return r.usage_mistake ? "uso" : "errore_file";
    }
}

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
    w.end_object();
    std::cout << std::endl;
}

// A usage mistake: the hint on standard error and, when JSON was asked for, the object too.
int usage(bool json, const std::string& message) {
    if (json) {
        Report r;
        r.status = 1;
        r.usage_mistake = true;
        r.message = message;
        print_json(r);
    }
    return usage_error(message);
}

// One description as given on the command line, with its bytes for showing lines.
struct Input {
    fs::path path;
    std::string bytes;
};

// The source line under a diagnostic, then a caret under its column.
void print_source_line(std::string_view bytes, int line, int column) {
    std::string text(FieldReader::line_text(bytes, line));
    for (char& c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) c = '?';
    std::string caret;
    const std::size_t before = std::min<std::size_t>(column > 1 ? static_cast<std::size_t>(column - 1) : 0, text.size());
    for (std::size_t i = 0; i < before; ++i) caret += text[i] == '\t' ? '\t' : ' ';
    std::cerr << to_utf8(text) << '\n' << caret << "^\n";
}

void report_content_error(const RunState& st, const Input& route, const Input& service, Report& r) {
    r.error_code = st.ErrorCode;
    r.error_position = st.ErrorPosition;
    if (st.ErrorCode == 0) return;
    std::string headline = "errore " + std::to_string(st.ErrorCode) + ": " + error_text(st.ErrorCode);
    if (st.ErrorHasPosition) headline += " (posizione " + std::to_string(st.ErrorPosition) + " m)";

    const SourcePlace& place = st.ErrorSource;
    if (!place.file.empty()) r.file = place.file;
    else if (route_code(st.ErrorCode)) r.file = route.path.string();
    std::string where;
    if (r.file) where = *r.file + ":";
    if (r.file && place.line > 0) {
        r.line = place.line;
        r.column = place.column;
        where += std::to_string(place.line) + ":" + std::to_string(place.column) + ":";
    }
    std::cerr << (where.empty() ? "" : where + " ") << headline << '\n';
    if (r.line) {
        const Input* source = place.file == route.path.string()     ? &route
                              : place.file == service.path.string() ? &service
                                                                    : nullptr;
        if (source) print_source_line(source->bytes, place.line, place.column);
    }
    std::cerr.flush();
    if (r.message.empty()) r.message = headline;
}

const std::vector<OutputFile> binary_outputs = {OutputFile::TrackPlanFile, OutputFile::ScenarioFile,
                                                OutputFile::SegmentFile};

// Paths of the binary files a completed compile step has put in place.
std::vector<fs::path> binary_paths(const RunState& st, bool plan) {
    std::vector<fs::path> paths;
    if (plan) paths.push_back(output_path(st, OutputFile::TrackPlanFile));
    paths.push_back(output_path(st, OutputFile::ScenarioFile));
    paths.push_back(output_path(st, OutputFile::SegmentFile));
    return paths;
}

}  // namespace

int cmd_compile(const Args& args) {
    RunState st;
    set_scenario_names(st);

    // Known before parsing, so that even a malformed command line answers in JSON.
    const auto dashes = std::find(args.begin(), args.end(), "--");
    const bool json = std::find(args.begin(), dashes, "--json") != dashes;

    Options options;
    options.value("--route").value("--service").value("--out").value("--name").value("--train");
    options.flag("--no-plan").flag("--json").flag("--help").flag("-h");
    if (const auto mistake = options.parse(args)) return usage(json, *mistake);
    if (options.has("--help") || options.has("-h")) {
        print_usage(st);
        return 0;
    }
    if (!options.operands().empty()) return usage(json, "argomento inatteso \"" + options.operands().front() + "\"");
    for (const char* required : {"--route", "--service", "--out"}) {
        const auto given = options.get(required);
        if (!given) return usage(json, std::string("manca l'opzione ") + required);
        if (given->empty()) return usage(json, std::string("il valore di ") + required + " non può essere vuoto");
    }
    if (const auto bad = take_name(options.get("--name"), "il nome dello scenario", st.ScenarioName))
        return usage(json, *bad);
    if (const auto bad = take_name(options.get("--train"), "il numero del treno", st.TrainNumber))
        return usage(json, *bad);
    const bool plan = !options.has("--no-plan");
    st.OutputDir = *options.get("--out");

    Report report;
    FolderLock folder;
    bool ended = false;  // the compile step stopped early with RunEnd
    Input route{*options.get("--route"), {}}, service{*options.get("--service"), {}};
    const auto fail = [&](const std::string& message) {
        report.status = 1;
        report.message = message;
        std::cerr << report.message << std::endl;
        if (json) print_json(report);
        return 1;
    };
    const auto file_failure = [&](const FileSystemError& failure) { return fail(failure.message()); };
    const auto too_large = [&](const fs::path& path) {
        return fail("La descrizione \"" + path.string() + "\" è troppo grande: supera il limite di " +
                    std::to_string(max_description_bytes >> 20) + " MB");
    };

    try {
        // Kept only to show source lines; a missing description is the reader's
        // to report (101 for the route, 25 for the service), as in the builder.
        for (Input* input : {&route, &service}) {
            const int err = st.files->read_up_to(input->path, input->bytes, max_description_bytes);
            if (err == ENOENT) input->bytes.clear();
            else if (err == EFBIG) return too_large(input->path);
            else if (err != 0) throw FileSystemError{FileAction::Read, input->path, err};
        }
        // The descriptions are the author's: a binary file must never land on one of them.
        for (const auto& out : binary_paths(st, plan))
            for (const Input* input : {&route, &service}) {
                std::error_code ec;
                if (fs::equivalent(out, input->path, ec) && !ec)
                    return usage(json, "il file binario \"" + out.string() + "\" sostituirebbe la descrizione \"" +
                                           input->path.string() + "\": scegliere un'altra cartella o un altro nome");
            }
        if (const int err = st.files->create_directories(st.OutputDir))
            throw FileSystemError{FileAction::CreateDirectory, st.OutputDir, err};
        hold_output_folder(st, folder, binary_outputs, std::cerr);

        FileDescription route_source(*st.files, route.path, false);
        FileDescription service_source(*st.files, service.path, false);
        Descriptions descriptions{route_source, service_source};
        std::int32_t j = plan ? 1 : 0;
        try {
            memorizza_percorso(st, j, descriptions);
            report.status = st.ErrorCode == 0 ? 0 : 2;
            for (const auto& out : binary_paths(st, plan))
                if (st.files->exists(out)) report.outputs.push_back(out.string());
        } catch (const RunEnd& end) {
            ended = true;
            report.status = end.status;
            if (end.status == 3) {
                report.errore = end.errore;
                report.message = "Errore n. " + std::to_string(end.errore) + ": " + errore_explanation(end.errore);
            } else {
                report.message = end.message;
            }
        }
        // The reader reads each description again and calls a failure error 25; the
        // author needs the file and the reason.
        for (const FileDescription* d : {&route_source, &service_source})
            if (d->failure()) throw *d->failure();
    } catch (const FileSystemError& failure) {
        report_content_error(st, route, service, report);
        return file_failure(failure);
    }

    report_content_error(st, route, service, report);
    if (ended && !report.message.empty()) std::cerr << report.message << std::endl;
    if (json) {
        print_json(report);
    } else {
        for (const auto& o : report.outputs) std::cout << o << '\n';
        std::cout.flush();
    }
    return report.status;
}

}  // namespace sb::tool
