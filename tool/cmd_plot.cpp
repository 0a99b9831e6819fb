/*
 * Implements the plot command, which draws one compiled scenario into a single SVG file. It picks
 * the scenario from --name and --train, or lets choose_scenario find it in --dir, and parses an
 * optional km range. The segment and scenario files must be present, while the plan file may be
 * missing, in which case only the profile is drawn. Each file is read and decoded into a
 * PlotInput, rendered by plot_svg and written over --out, with its folder created first. An --out
 * that is the same file as any input is refused before anything is read.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "platform/encoding.hpp"
#include "platform/file_layer.hpp"
#include "model/file_names.hpp"
#include "tool/commands.hpp"
#include "tool/table_files.hpp"
#include "tool/names.hpp"
#include "tool/options.hpp"
#include "tool/plot_svg.hpp"
#include "model/binary_decode.hpp"

namespace sb::tool {
namespace {

// --dir and --out are marked required here; cmd_plot reads them without a presence test after
// options.check() has run.
constexpr OptionSpec plot_options[] = {
    {"--dir", "CARTELLA", "cartella dei file binari (obbligatoria)", {}, true},
    FolderNameOption,
    FolderTrainOption,
    {"--out", "FILE",
     "file SVG da scrivere, sostituito per intero (obbligatorio);\n"
     "la sua cartella viene creata se manca",
     {}, true},
    {"--da", "KM", "disegna dal km KM della linea (km dall'inizio, es. 12,5)"},
    {"--a", "KM", "disegna fino al km KM della linea"},
    {"--progressive", {},
     "asse con la progressiva della linea (dai riferimenti\n"
     "chilometrici) invece dei km dall'inizio"},
};

}  // namespace

const CommandSpec plot_spec{
    "Uso: scenario_tool plot --dir CARTELLA [--name NOME] [--train NUMERO] --out FILE.svg\n"
    "                        [--da KM --a KM] [--progressive]\n\n"
    "Disegna uno scenario compilato in un solo file SVG: la planimetria vista dall'alto\n"
    "e, lungo la progressiva, altimetria, pendenza, velocità di linea, aderenza, zone di\n"
    "montagna, stazioni con i loro orari, segnali, rallentamenti, indicatori di velocità,\n"
    "abbattimenti e cartelli. Legge dalla CARTELLA i file NOME_NUMERO.dat e NOME_NUMERO.sim\n"
    "(necessari) e NOME_linea.dat (facoltativo: senza, si disegna solo il profilo).\n\n",
    plot_options,
    "\nStato d'uscita: 0 disegno scritto; 1 uso errato, file mancante o non valido,\n"
    "errore del file system.\n",
};

namespace {

namespace fs = std::filesystem;

// Prints the message with the command prefix and gives exit status 1.
int failure(const std::string& message) {
    std::cerr << "scenario_tool plot: " << message << std::endl;
    return 1;
}

// A kilometre on the command line: "12", "12,5" or "12.5"; nothing when it is not one.
std::optional<double> parse_km(std::string text) {
    // A comma is taken as the decimal mark, so "12,5" means 12.5 km and returns 12500 metres;
    // signs, exponents, spaces, a second dot and a lone "." are all rejected.
    std::replace(text.begin(), text.end(), ',', '.');
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        std::count(text.begin(), text.end(), '.') > 1 || text == ".")
        return std::nullopt;
    // Only digits and at most one dot reach strtod, so "5." is read as 5. Values over 1e6 km are
    // refused before they are converted to metres.
    const double km = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(km) || km > 1e6) return std::nullopt;
    return km * 1000;
}

// `valid` agrees with `what` ("valida" for "la planimetria").
std::string invalid(const fs::path& file, const char* what, const std::string& reason, const char* valid = "valido") {
    return std::string(what) + " \"" + utf8_of(file) + "\" non è " + valid + ": " + reason;
}

}  // namespace

int cmd_plot(const Args& args, FileLayer& files) {
    ScenarioFiles scenario;
    Options options(plot_spec);
    if (const auto mistake = options.parse(args)) return usage_error(*mistake);
    if (options.help()) {
        std::cout << help_text(plot_spec, help_defaults());
        return 0;
    }
    if (const auto mistake = options.check()) return usage_error(*mistake);
    scenario.folder = path_from_utf8(*options.get("--dir"));
    const fs::path out = path_from_utf8(*options.get("--out"));
    PlotView view;
    view.progressive = options.has("--progressive");
    // Each bound is parsed straight into its PlotView field through a pointer, and an unparsable
    // value stops the command with a usage error.
    for (const auto& [name, bound] : {std::pair{"--da", &view.from}, std::pair{"--a", &view.to}}) {
        const auto given = options.get(name);
        if (!given) continue;
        *bound = parse_km(*given);
        if (!*bound) return usage_error(std::string("il valore di ") + name + " deve essere un numero di km, es. 12,5");
    }
    // The order of the range is checked only when both ends are given; a single bound is passed on
    // as it is.
    if (view.from && view.to && *view.from >= *view.to)
        return usage_error("il km di --da deve essere minore di quello di --a");
    std::optional<Text> given_name, given_train;
    if (const auto bad = given_names(options, given_name, given_train)) return usage_error(*bad);
    // When both names are given the folder is not searched; otherwise choose_scenario supplies
    // whatever is missing.
    if (given_name && given_train) {
        scenario.name = *given_name;
        scenario.train = *given_train;
    } else {
        const auto choice = choose_scenario(scenario.folder, given_name, given_train);
        if (!choice.found) return failure(choice.problem);
        scenario.name = choice.found->id.name;
        scenario.train = choice.found->id.train;
    }

    const fs::path segment_file = output_path(scenario, OutputFile::SegmentFile);
    const fs::path scenario_file = output_path(scenario, OutputFile::ScenarioFile);
    const fs::path plan_file = output_path(scenario, OutputFile::TrackPlanFile);
    // The drawing must never take the place of the scenario it draws.
    for (const auto& input : {segment_file, scenario_file, plan_file}) {
        std::error_code ec;
        // equivalent fails, setting ec, when --out does not exist yet, and that counts as no
        // clash.
        if (fs::equivalent(out, input, ec) && !ec)
            return usage_error("il disegno \"" + utf8_of(out) + "\" sostituirebbe il file \"" + utf8_of(input) + "\"");
    }

    PlotInput input;
    input.scenario_name = to_utf8(scenario.name);
    input.train_number = to_utf8(scenario.train);
    std::string bytes;
    // One buffer is reused for each file, and each decoded table is moved into input.
    if (const auto problem = read_table(files, segment_file, FileKind::Segments, "il file dei segmenti", bytes))
        return failure(*problem);
    {
        auto d = decode_segments(bytes);
        if (!d.ok()) return failure(invalid(segment_file, "il file dei segmenti", d.error));
        input.segments = std::move(d.table);
    }
    if (const auto problem = read_table(files, scenario_file, FileKind::Scenario, "il file dello scenario", bytes))
        return failure(*problem);
    {
        auto d = decode_scenario(bytes);
        if (!d.ok()) return failure(invalid(scenario_file, "il file dello scenario", d.error));
        input.scenario = std::move(d.table);
    }
    std::error_code ec;
    // An error while checking for the plan counts as no plan, so the drawing falls back to the
    // profile alone.
    if (fs::exists(plan_file, ec)) {
        if (const auto problem = read_table(files, plan_file, FileKind::Plan, "la planimetria", bytes))
            return failure(*problem);
        auto d = decode_plan(bytes);
        if (!d.ok()) return failure(invalid(plan_file, "la planimetria", d.error, "valida"));
        input.plan = std::move(d.table);
    } else {
        std::cerr << "scenario_tool plot: manca la planimetria \"" << utf8_of(plan_file)
                  << "\": si disegna solo il profilo" << std::endl;
    }
    // The file bytes are released before rendering, since only the decoded tables are needed from
    // here on.
    bytes.clear();
    bytes.shrink_to_fit();

    const std::string svg = plot_svg(input, view);
    try {
        const fs::path folder = out.parent_path();
        // A bare file name has an empty parent path, and then no folder is created.
        if (!folder.empty())
            if (const int err = files.create_directories(folder))
                throw FileSystemError{FileAction::CreateDirectory, folder, err};
        replace_file(files, out, svg);
    } catch (const FileSystemError& e) {
        return failure(e.message());
    }
    std::cout << utf8_of(out) << std::endl;
    // The path is printed only after the SVG was written, and a failed stdout gives exit status 1.
    return std::cout ? 0 : 1;
}

}  // namespace sb::tool
