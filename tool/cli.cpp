#include <array>
#include <exception>
#include <iostream>
#include <new>
#include <string_view>

#include "tool/commands.hpp"

namespace sb::tool {
namespace {

struct Command {
    std::string_view name;
    int (*run)(const Args&);
    std::string_view summary;
};

constexpr std::array<Command, 5> commands = {{
    {"descriptions", cmd_descriptions, "scrive le due descrizioni di esempio (linea e servizio)"},
    {"compile", cmd_compile, "compila le descrizioni di un autore nei file binari"},
    {"inspect", cmd_inspect, "mostra il contenuto di un file .dat, .sim o _linea.dat"},
    {"plot", cmd_plot, "disegna uno scenario compilato in SVG"},
    {"serve", cmd_serve, "anteprima nel browser, aggiornata a ogni salvataggio"},
}};

void print_help() {
    std::cout << "Uso: scenario_tool <comando> [opzioni]\n"
                 "     scenario_tool --help | --version\n\n"
                 "Comandi:\n";
    for (const auto& c : commands) std::cout << "  " << c.name << std::string(14 - c.name.size(), ' ') << c.summary << '\n';
    std::cout << "\nOgni comando accetta --help per le sue opzioni.\n";
}

// Output that nobody received is a failure: a full disk or a closed pipe
// must not end with status 0 while the JSON or the list of paths is lost.
int checked_output(int status) {
    if (std::cout.flush()) return status;
    std::cerr << "scenario_tool: impossibile scrivere su standard output: quanto il comando doveva stampare è "
                 "andato perso"
              << std::endl;
    return 1;
}

int run_command(const Args& args) {
    if (args.empty()) return usage_error("manca il comando");
    if (args[0] == "--help" || args[0] == "-h") {
        print_help();
        return 0;
    }
    if (args[0] == "--version") {
        std::cout << "scenario_tool " << SB_VERSION << std::endl;
        return 0;
    }
    for (const auto& c : commands) {
        if (args[0] != c.name) continue;
        // Last line of defence: whatever happens, an Italian message and status 1, never a crash.
        try {
            return c.run(Args(args.begin() + 1, args.end()));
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

int usage_error(const std::string& message) {
    std::cerr << "scenario_tool: " << message << "\nUsare \"scenario_tool --help\" per l'elenco dei comandi."
              << std::endl;
    return 1;
}

int run_tool(const Args& args) { return checked_output(run_command(args)); }

}  // namespace sb::tool
