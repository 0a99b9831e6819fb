/*
 * Dispatches the tool's command line. run_tool hands the arguments to run_command, which answers
 * --help, -h and --version itself; otherwise it looks up the first argument in command_table and
 * runs that command on the remaining arguments. A standard exception escaping a command becomes a
 * message on standard error and status 1. checked_output then turns a failed flush of standard
 * output into status 1. commands() exposes the same table, in its declared order, to help and
 * tests.
 */
#include <exception>
#include <iostream>
#include <new>
#include <string_view>

#include "content/scenario_names.hpp"
#include "platform/encoding.hpp"
#include "tool/commands.hpp"

namespace sb::tool {
namespace {

constexpr Command command_table[] = {
    {"descriptions", cmd_descriptions, descriptions_spec, "scrive le due descrizioni di esempio (linea e servizio)"},
    {"compile", cmd_compile, compile_spec, "compila le descrizioni di un autore nei file binari"},
    {"inspect", cmd_inspect, inspect_spec, "mostra il contenuto di un file .dat, .sim o _linea.dat"},
    {"plot", cmd_plot, plot_spec, "disegna uno scenario compilato in SVG"},
    {"decompile", cmd_decompile, decompile_spec, "ricava da uno scenario compilato le descrizioni che lo ricompilano"},
    {"serve", cmd_serve, serve_spec, "anteprima nel browser, aggiornata a ogni salvataggio"},
};

void print_help() {
    std::cout << "Uso: scenario_tool <comando> [opzioni]\n"
                 "     scenario_tool --help | --version\n\n"
                 "Comandi:\n";
    // Names are padded to a 14-character column: "descriptions" has 12 characters, so two spaces
    // separate it from its summary.
    for (const auto& c : command_table) std::cout << "  " << c.name << std::string(14 - c.name.size(), ' ') << c.summary << '\n';
    std::cout << "\nOgni comando accetta --help per le sue opzioni.\n";
}

// Output that nobody received is a failure: a full disk or a closed pipe
// must not end with status 0 while the JSON or the list of paths is lost.
int checked_output(int status) {
    // The stream tests false once any earlier write or this flush failed, so the command's status
    // survives only when all of its output was delivered.
    if (std::cout.flush()) return status;
    std::cerr << "scenario_tool: impossibile scrivere su standard output: quanto il comando doveva stampare è "
                 "andato perso"
              << std::endl;
    return 1;
}

int run_command(const Args& args, FileLayer& files) {
    if (args.empty()) return usage_error("manca il comando");
    if (args[0] == "--help" || args[0] == "-h") {
        print_help();
        return 0;
    }
    if (args[0] == "--version") {
        std::cout << "scenario_tool " << SB_VERSION << std::endl;
        return 0;
    }
    // Only the first argument is matched, and exactly. "scenario_tool --json compile" therefore
    // ends as an unknown command "--json", not as compile.
    for (const auto& c : command_table) {
        if (args[0] != c.name) continue;
        // Last line of defence: whatever happens, an Italian message and status 1, never a crash.
        try {
            // The command gets its arguments without its own name: {"compile", "--json"} reaches
            // cmd_compile as {"--json"}.
            return c.run(Args(args.begin() + 1, args.end()), files);
        } catch (const std::bad_alloc&) {
            std::cerr << "scenario_tool: memoria insufficiente" << std::endl;
        } catch (const std::exception& e) {
            std::cerr << "scenario_tool: errore interno: " << e.what() << std::endl;
        }
        return 1;
    }
    return usage_error("comando sconosciuto \"" + args[0] + "\"");
}

}  // namespace

// Always returns 1, so every caller can return its result directly as the exit status.
int usage_error(const std::string& message) {
    std::cerr << "scenario_tool: " << message << "\nUsare \"scenario_tool --help\" per l'elenco dei comandi."
              << std::endl;
    return 1;
}

std::span<const Command> commands() { return command_table; }

// The defaults that help texts show come from the shipped scenario's name and train, converted to
// UTF-8.
HelpDefaults help_defaults() {
    const ScenarioFiles shipped = shipped_scenario();
    return {to_utf8(shipped.name), to_utf8(shipped.train)};
}

// The output check runs after the command, so even a command that returned 0 ends with 1 when its
// standard output could not be written.
int run_tool(const Args& args, FileLayer& files) { return checked_output(run_command(args, files)); }

}  // namespace sb::tool
