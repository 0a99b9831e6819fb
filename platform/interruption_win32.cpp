#include <windows.h>

#include <atomic>
#include <csignal>

#include "platform/interruption.hpp"

namespace sb {

namespace {

// The one mutable global of the program: the console calls its handler on a
// thread of its own, which can reach nothing else.
std::atomic<int> noted_signal{0};

// What Windows itself reports for a program that Ctrl-C ended.
constexpr UINT ended_by_control_c = 0xC000013A;

int signal_of(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT: return SIGINT;
        case CTRL_BREAK_EVENT: return SIGBREAK;
        default: return SIGTERM;  // the console window closed, log-off, shut-down
    }
}

BOOL WINAPI note_event(DWORD event) {
    if (noted_signal.load() != 0) return FALSE;  // asked twice: the system's own handler ends the process now
    noted_signal = signal_of(event);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // After a close event the process ends as soon as this returns: wait here
    // while the run puts its files in order (end_as_interrupted ends it first;
    // the system allows some seconds).
    ::Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void catch_interruptions() { ::SetConsoleCtrlHandler(note_event, TRUE); }

int interruption() { return noted_signal.load(); }

void stop_if_interrupted() {
    if (const int signal = noted_signal.load()) throw Interrupted{signal};
}

void end_as_interrupted(int) { ::ExitProcess(ended_by_control_c); }

void forget_interruption() { noted_signal = 0; }

}  // namespace sb
