/*
 * Gives a long-running command its POSIX services: file stamps from stat, Ctrl-C and termination
 * taken synchronously, the local clock, and a detached browser launch. hold_interrupts blocks
 * SIGINT and SIGTERM in the calling thread, so threads made afterwards inherit the block, and
 * wait_for_interrupt then takes those signals with sigtimedwait instead of through a handler.
 * open_in_browser clears that inherited mask in its child.
 */
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/session.hpp"

extern char** environ;

namespace sb {

FileStamp file_stamp(const std::filesystem::path& path) {
    struct stat s {};
    if (::stat(path.c_str(), &s) != 0) return {};
    // Seconds and nanoseconds fold into one count, so two saves within the same second still give
    // different stamps.
    return {true, static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino),
            static_cast<std::uint64_t>(s.st_size),
            static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec};
}

namespace {

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void hold_interrupts() {
    const sigset_t set = interrupt_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A client that goes away mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
}

bool wait_for_interrupt(const std::atomic<bool>& give_up, std::chrono::milliseconds poll) {
    const sigset_t set = interrupt_set();
    // A poll of 1500 ms becomes 1 s and 500000000 ns.
    const timespec wait{static_cast<time_t>(poll.count() / 1000), static_cast<long>(poll.count() % 1000) * 1000000};
    while (!give_up.load()) {
        // A timeout or EINTR gives -1 and the loop checks give_up again; a pending SIGINT or
        // SIGTERM is consumed here.
        if (sigtimedwait(&set, nullptr, &wait) >= 0) return true;
    }
    return false;
}

std::string local_clock_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
    return buffer;
}

void open_in_browser(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The child must not inherit the held-back signals: it would ignore Ctrl-C.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    // posix_spawnp looks xdg-open up on PATH; if it cannot be started, nothing is reported.
    char program[] = "xdg-open";
    std::string argument = url;
    char* argv[] = {program, argument.data(), nullptr};
    if (posix_spawnp(&child, program, &actions, &attributes, argv, environ) == 0) {
        // Reaped at once when it has already finished; otherwise init takes it over when we end.
        ::waitpid(child, nullptr, WNOHANG);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace sb
