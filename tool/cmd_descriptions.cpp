/*
 * Implements the descriptions command, which writes the route and service description files into
 * the --out folder and prints their two paths. It first fills in default names for either the full
 * example scenario or the minimal pair, then lets --name and --train replace them. A RunState
 * carries the names, the output folder and the file layer to every writer. The folder is created
 * and held before anything is written, and a file-system failure is reported on stderr with exit
 * status 1.
 */
#include <iostream>
#include <string>

#include "content/description_content.hpp"
#include "content/minimal_descriptions.hpp"
#include "platform/encoding.hpp"
#include "platform/file_layer.hpp"
#include "model/file_names.hpp"
#include "model/output_folder.hpp"
#include "content/scenario_names.hpp"
#include "model/run_state.hpp"
#include "tool/commands.hpp"
#include "tool/names.hpp"
#include "tool/options.hpp"

namespace sb::tool {

// --out is called mandatory only in its help text; cmd_descriptions checks that it is present and
// not empty.
constexpr OptionSpec descriptions_options[] = {
    {"--out", "CARTELLA", "cartella in cui scrivere (obbligatoria)"},
    NameOption,
    TrainOption,
    {"--minimo", {},
     "scrive invece la coppia minima completa da cui cominciare\n"
     "(una stazione a ogni estremo, un segnale, una curva),\n"
     "con i nomi predefiniti minimo_linea.txt e minimo_1-.txt"},
};

const CommandSpec descriptions_spec{
    "Uso: scenario_tool descriptions --out CARTELLA [--name NOME] [--train NUMERO] [--minimo]\n\n"
    "Scrive nella CARTELLA le due descrizioni dello scenario di esempio, la linea\n"
    "(NOME_linea.txt) e il servizio (NOME_NUMERO-.txt), e ne stampa i percorsi.\n"
    "La cartella viene creata se non esiste; i file con lo stesso nome vengono sostituiti.\n\n",
    descriptions_options,
};

int cmd_descriptions(const Args& args, FileLayer& files) {
    Options options(descriptions_spec);
    if (const auto mistake = options.parse(args)) return usage_error(*mistake);
    if (options.help()) {
        std::cout << help_text(descriptions_spec, help_defaults());
        return 0;
    }
    if (!options.operands().empty()) return usage_error("argomento inatteso \"" + options.operands().front() + "\"");
    const auto out = options.get("--out");
    if (!out) return usage_error("manca l'opzione --out CARTELLA");
    if (out->empty()) return usage_error("la cartella di --out non può essere vuota");
    const bool minimal = options.has("--minimo");
    RunState st(files);
    // The defaults are set before take_name runs, so the names given with --name and --train are
    // the ones that get validated and stored.
    if (minimal) set_minimal_names(st);
    else set_scenario_names(st);
    if (const auto bad = take_name(options.get("--name"), "il nome dello scenario", st.ScenarioName))
        return usage_error(*bad);
    if (const auto bad = take_name(options.get("--train"), "il numero del treno", st.TrainNumber))
        return usage_error(*bad);

    // --out arrives as UTF-8 and becomes a platform path once here; output_path builds both file
    // names from it.
    st.OutputDir = path_from_utf8(*out);
    // The lock is declared outside the try, so it stays held through both writes and the printing
    // of the paths, until the function returns.
    FolderLock folder;
    try {
        if (const int err = st.files->create_directories(st.OutputDir))
            throw FileSystemError{FileAction::CreateDirectory, st.OutputDir, err};
        // The folder is held for exactly the two description files before either one is written.
        hold_output_folder(st, folder, {OutputFile::RouteDescription, OutputFile::ServiceDescription}, std::cerr);
        if (minimal) {
            WriteDocument(st, output_path(st, OutputFile::RouteDescription), minimal_route_lines());
            WriteDocument(st, output_path(st, OutputFile::ServiceDescription), minimal_service_lines());
        } else {
            dati_linea(st);
            dati_treno(st);
        }
    } catch (const FileSystemError& failure) {
        std::cerr << failure.message() << std::endl;
        return 1;
    }
    // The paths are printed only after both files were written without throwing.
    std::cout << utf8_of(output_path(st, OutputFile::RouteDescription)) << '\n'
              << utf8_of(output_path(st, OutputFile::ServiceDescription)) << std::endl;
    return 0;
}

}  // namespace sb::tool
