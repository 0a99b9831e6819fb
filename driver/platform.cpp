/*
 * Console forms of the wait window and the error message, plus the executable's directory read
 * from /proc/self/exe. errore reports the error, waits for Enter when interactive, then ends the
 * run by throwing.
 */
#include "driver/platform.hpp"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>

#include "driver/encoding.hpp"

namespace sb {

namespace {

// The number shown by `errore`, for callers that report it; 0 when `a` is not a plain number.
int errore_number(const Text& a) {
    int value = 0;
    // from_chars takes no leading '+' or spaces and fails on overflow, so "25" gives 25 but " 25",
    // "25a" or a too-large number give 0.
    const auto [end, ec] = std::from_chars(a.data(), a.data() + a.size(), value);
    return ec == std::errc{} && end == a.data() + a.size() ? value : 0;
}

}  // namespace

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
    throw RunEnd{3, {}, errore_number(a)};
}

}  // namespace sb
