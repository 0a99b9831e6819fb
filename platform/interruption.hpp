#pragma once
// SIGINT, SIGTERM and SIGHUP (on Windows the console's Ctrl-C and close
// events, in interruption_win32.cpp) do not end a run where it stands: the
// handler only notes the signal. The file set logic looks at the note before
// each step and stops with Interrupted, which on its way out removes the run's
// temporaries and puts back any backup; main then ends the process as the
// signal would have. A second signal ends it at once.

namespace sb {

struct Interrupted {
    int signal;
};

// Installs the handler, leaving alone a signal the parent chose to ignore.
void catch_interruptions();
// 0, or the signal that asked the run to end.
int interruption();
// Throws Interrupted once a signal has asked the run to end.
void stop_if_interrupted();
// Ends the process as `signal` would have, now that the run has cleaned up.
[[noreturn]] void end_as_interrupted(int signal);
// Forgets a noted signal: for tests that interrupt a run inside their own process.
void forget_interruption();

}  // namespace sb
