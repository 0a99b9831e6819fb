/*
 * Shows the wait label and messages as lines on standard error, waiting for Enter when someone can
 * answer.
 */
#include <unistd.h>

#include <iostream>
#include <string>

#include "platform/console.hpp"

namespace sb {

void show_wait_window() { std::cerr << "Attendere" << std::endl; }

void show_message_box(std::string_view utf8, bool wait) {
    std::cerr << utf8 << std::endl;
    if (!wait) return;
    std::cerr << "Premere Invio per chiudere." << std::endl;
    std::string ok;
    std::getline(std::cin, ok);
}

// `wait` is ignored: failures never block.
void show_failure(std::string_view utf8, bool) { std::cerr << utf8 << std::endl; }

bool input_is_interactive() { return ::isatty(STDIN_FILENO) != 0; }

}  // namespace sb
