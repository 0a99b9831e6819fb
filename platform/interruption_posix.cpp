#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "platform/interruption.hpp"

namespace sb {

namespace {

// The one mutable global of the program: a signal handler can reach nothing
// else, and a sig_atomic_t is all it may safely write.
volatile std::sig_atomic_t noted_signal = 0;

constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void note_signal(int signal) {
    if (noted_signal != 0) {
        // Asked twice: end now. Both calls are async-signal-safe; the signal,
        // blocked while its handler runs, arrives as soon as it returns.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    noted_signal = signal;
}

}  // namespace

void catch_interruptions() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    for (int s : caught) sigaddset(&action.sa_mask, s);
    action.sa_flags = 0;  // no SA_RESTART: a blocking call returns EINTR and the run looks at the note
    for (int s : caught) {
        struct sigaction before {};
        if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;  // nohup, background jobs
        ::sigaction(s, &action, nullptr);
    }
}

int interruption() { return noted_signal; }

void stop_if_interrupted() {
    if (const int signal = noted_signal) throw Interrupted{signal};
}

void end_as_interrupted(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // the conventional status, should the signal not end it
}

void forget_interruption() { noted_signal = 0; }

}  // namespace sb
