#include <algorithm>
#include <iostream>
#include <tuple>
#include <string>
#include <vector>

#include "model/file_names.hpp"
#include "model/output_folder.hpp"
#include "platform/encoding.hpp"
#include "platform/file_layer.hpp"
#include "tool/commands.hpp"
#include "tool/decompile.hpp"
#include "tool/json.hpp"
#include "tool/names.hpp"
#include "tool/scenario_discovery.hpp"
#include "tool/table_files.hpp"

namespace sb::tool {

namespace fs = std::filesystem;

constexpr OptionSpec decompile_options[] = {
    {"--dir", "CARTELLA", "cartella dei file binari dello scenario (obbligatoria)", {}, true},
    {"--name", "NOME", "nome dello scenario (predefinito: quello della cartella)"},
    {"--train", "NUMERO", "numero del treno (predefinito: quello della cartella)"},
    {"--out", "USCITA", "cartella delle due descrizioni, creata se manca (obbligatoria)", {}, true},
    {"--json", {}, "su standard output un solo oggetto JSON con l'esito"},
    {"--approssimato", {}, "scrive le descrizioni più vicine anche quando non\n"
                           "riproducono i file, ed elenca i byte che cambierebbero"},
};

const CommandSpec decompile_spec{
    "Uso: scenario_tool decompile --dir CARTELLA [--name NOME] [--train NUMERO]\n"
    "                             --out USCITA [--json] [--approssimato]\n\n"
    "Ricava da uno scenario compilato (NOME_NUMERO.dat, NOME_NUMERO.sim e, se c'è,\n"
    "NOME_linea.dat) le due descrizioni NOME_linea.txt e NOME_NUMERO-.txt, che\n"
    "`scenario_tool compile --name NOME --train NUMERO` (con --no-plan se la\n"
    "planimetria manca) ricompila negli stessi identici byte. Prima di scrivere le\n"
    "compila in memoria e confronta ogni byte: se anche uno solo differisce non\n"
    "scrive nulla ed elenca segmenti, slot e campi che nessuna descrizione riproduce.\n\n",
    decompile_options,
    "\nStato d'uscita: 0 descrizioni scritte, ricompilano identiche; 1 uso errato,\n"
    "scenario non trovato o ambiguo, errore del file system; 5 nessuna descrizione\n"
    "riproduce i file (niente scritto); 6 con --approssimato: descrizioni scritte,\n"
    "ma ricompilano in file diversi (i byte diversi sono elencati).\n",
};

namespace {

constexpr int Refused = 5, Approximate = 6;

struct Report {
    int status = 0;
    std::string message;                 // a usage or file problem
    std::vector<std::string> written;    // UTF-8 paths
    Decompilation result;
};

const char* stato(const Report& r) {
    switch (r.status) {
        case 0: return "ok";
        case Refused: return "rifiutato";
        case Approximate: return "approssimato";
        // Status 1 is split by the "uso:" prefix that the usage lambda adds. rfind with position 0
        // tests only the start of the message.
        default: return r.message.rfind("uso:", 0) == 0 ? "uso" : "errore";
    }
}

void print_json(const Report& r) {
    JsonWriter w(std::cout);
    w.begin_object();
    w.key("stato").value(stato(r));
    w.key("messaggio").value(r.message);
    w.key("scritti").begin_array();
    for (const auto& path : r.written) w.value(path);
    w.end_array();
    w.key("non_riproducibile").begin_array();
    for (const auto& p : r.result.problems) {
        w.begin_object();
        w.key("dove").value(p.where);
        w.key("cosa").value(p.what);
        w.end_object();
    }
    w.end_array();
    // byte_diversi is the full count, while the "byte" array holds only the entries in
    // result.bytes, which may be fewer.
    w.key("byte_diversi").value(static_cast<long long>(r.result.differing_bytes));
    w.key("byte").begin_array();
    for (const auto& b : r.result.bytes) {
        w.begin_object();
        w.key("file").value(b.file);
        w.key("posizione").value(static_cast<long long>(b.offset));
        w.key("nel_file").value(static_cast<long long>(b.expected));
        w.key("dalle_descrizioni").value(static_cast<long long>(b.got));
        w.end_object();
    }
    w.end_array();
    w.end_object();
    std::cout << std::endl;
}

std::string hex(int byte) {
    // A negative value means no byte on that side. Otherwise the two nibbles index digits: 171
    // gives 10 and 11, so "0xAB".
    if (byte < 0) return "(nessuno)";
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[byte >> 4] + digits[byte & 15];
}

void print_problems(const Report& r, bool approximate) {
    const Decompilation& d = r.result;
    std::cerr << "scenario_tool decompile: "
              << (approximate ? "le descrizioni scritte non ricompilano negli stessi byte:"
                              : "nessuna descrizione riproduce questi file, niente è stato scritto:")
              << '\n';
    for (const auto& p : d.problems) std::cerr << "  " << p.where << ": " << p.what << '\n';
    if (approximate) {
        for (const auto& b : d.bytes)
            std::cerr << "  " << b.file << ", byte " << b.offset << ": nel file " << hex(b.expected)
                      << ", dalle descrizioni " << hex(b.got) << '\n';
        // When more bytes differ than are listed, a closing line gives the rest: 250 differing
        // with 100 listed prints 150.
        if (d.differing_bytes > d.bytes.size())
            std::cerr << "  ... e altri " << d.differing_bytes - d.bytes.size() << " byte diversi\n";
    }
    std::cerr.flush();
}

// The compiled files of the chosen scenario, or the reason they cannot be read.
std::optional<std::string> load(FileLayer& files, const FoundScenario& found, CompiledScenario& in) {
    // Names are filled first, then the segment and scenario tables, stopping at the first problem.
    // in.plan stays empty when the scenario has no plan.
    in.name = found.id.name;
    in.train = found.id.train;
    in.dat_name = utf8_of(found.segments.filename());
    in.sim_name = utf8_of(found.scenario.filename());
    if (auto problem = read_table(files, found.segments, FileKind::Segments, "il file dei segmenti", in.dat)) return problem;
    if (auto problem = read_table(files, found.scenario, FileKind::Scenario, "il file dello scenario", in.sim)) return problem;
    if (!found.plan) return std::nullopt;
    in.plan_name = utf8_of(found.plan->filename());
    in.plan.emplace();
    return read_table(files, *found.plan, FileKind::Plan, "la planimetria", *in.plan);
}

// Both descriptions into the folder as one set, the folder held as `compile` holds it.
void write_pair(FileLayer& files, const CompiledScenario& in, const fs::path& out, Report& r) {
    // A RunState of its own lets output_path derive both description names from the scenario name,
    // the train and --out.
    RunState st(files);
    st.ScenarioName = in.name;
    st.TrainNumber = in.train;
    st.OutputDir = out;
    if (const int err = st.files->create_directories(out)) throw FileSystemError{FileAction::CreateDirectory, out, err};
    FolderLock folder;
    hold_output_folder(st, folder, {OutputFile::RouteDescription, OutputFile::ServiceDescription}, std::cerr);
    const fs::path route = output_path(st, OutputFile::RouteDescription);
    const fs::path service = output_path(st, OutputFile::ServiceDescription);
    const std::string& route_text = r.result.route;
    const std::string& service_text = r.result.service;
    replace_file_set(*st.files, {{route, [&](FileSink& sink) { sink.write(route_text); }},
                                 {service, [&](FileSink& sink) { sink.write(service_text); }}});
    // written is filled only after replace_file_set returns, so a failed write lists no paths.
    r.written = {utf8_of(route), utf8_of(service)};
}

int finish(const Report& r, bool json) {
    if (!r.message.empty()) std::cerr << "scenario_tool decompile: " << r.message << std::endl;
    if (json) {
        print_json(r);
    } else {
        for (const auto& path : r.written) std::cout << path << '\n';
        std::cout.flush();
    }
    return r.status;
}

}  // namespace

int cmd_decompile(const Args& args, FileLayer& files) {
    // Known before parsing, so that even a malformed command line answers in JSON.
    const auto dashes = std::find(args.begin(), args.end(), "--");
    // Only arguments before a "--" count, so even a malformed line can answer in JSON.
    const bool json = std::find(args.begin(), dashes, "--json") != dashes;
    Options options(decompile_spec);
    Report report;
    // Without JSON this is only the usage hint. With JSON the "uso: " prefix is what makes stato
    // report "uso".
    const auto usage = [&](const std::string& message) {
        if (!json) return usage_error(message);
        report.status = 1;
        report.message = "uso: " + message;
        return finish(report, true);
    };
    if (const auto mistake = options.parse(args)) return usage(*mistake);
    if (options.help()) {
        std::cout << help_text(decompile_spec, help_defaults());
        return 0;
    }
    if (const auto mistake = options.check()) return usage(*mistake);
    std::optional<Text> name, train;
    // Each given option passes through take_name with its own label. An absent one stays nullopt
    // for choose_scenario to resolve from the folder.
    for (const auto& [option, what, target] : {std::tuple{"--name", "il nome dello scenario", &name},
                                               std::tuple{"--train", "il numero del treno", &train}}) {
        if (!options.get(option)) continue;
        Text value;
        if (const auto bad = take_name(options.get(option), what, value)) return usage(*bad);
        *target = value;
    }
    const fs::path dir = path_from_utf8(*options.get("--dir"));
    const fs::path out = path_from_utf8(*options.get("--out"));
    const bool approximate = options.has("--approssimato");

    // A scenario that is missing or ambiguous comes back without found, and the reason is in
    // problem.
    const ScenarioChoice choice = choose_scenario(dir, name, train);
    if (!choice.found) {
        report.status = 1;
        report.message = choice.problem;
        return finish(report, json);
    }
    CompiledScenario in;
    if (const auto problem = load(files, *choice.found, in)) {
        report.status = 1;
        report.message = *problem;
        return finish(report, json);
    }
    report.result = decompile(in);
    const bool identical = report.result.identical();
    // Problems are printed whenever the files differ. The approximate heading and byte list appear
    // only with --approssimato and a non-empty route.
    if (!identical) print_problems(report, approximate && !report.result.route.empty());
    // With --approssimato but an empty route text, the result is still status 5 and nothing is
    // written.
    if (!identical && (!approximate || report.result.route.empty())) {
        report.status = Refused;
        return finish(report, json);
    }
    try {
        write_pair(files, in, out, report);
    } catch (const FileSystemError& e) {
        report.status = 1;
        report.message = e.message();
        return finish(report, json);
    }
    // Reaching here with differing files implies --approssimato and a route text, hence status 6.
    report.status = identical ? 0 : Approximate;
    return finish(report, json);
}

}  // namespace sb::tool
