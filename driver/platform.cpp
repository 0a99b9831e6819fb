#include "driver/platform.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>

#include "driver/encoding.hpp"

namespace sb {

void show_wait_window() { std::cerr << "Attendere" << std::endl; }

std::filesystem::path executable_dir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw FileSystemError{FileAction::Read, "/proc/self/exe", ec.value()};
    return exe.parent_path();
}

void errore(RunState& st, const Text& a) {
    std::cerr << to_utf8(" Errore n. " + a) << std::endl;
    if (st.interactive) {
        std::cerr << "Premere Invio per chiudere." << std::endl;
        std::string ok;
        std::getline(std::cin, ok);
    }
    throw RunEnd{3, {}};
}

}  // namespace sb
