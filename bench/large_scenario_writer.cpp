// Writes a generated route's two descriptions: large_scenario_writer LENGTH_M DIR
// (DIR/linea.txt and DIR/servizio.txt), for measurements outside this program.

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "bench/large_scenario.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "uso: large_scenario_writer LUNGHEZZA_M CARTELLA\n";
        return 1;
    }
    try {
        const auto g = sb::bench::generate_scenario(std::atoi(argv[1]));
        const std::filesystem::path dir = argv[2];
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "linea.txt", std::ios::binary) << g.route;
        std::ofstream(dir / "servizio.txt", std::ios::binary) << g.service;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
