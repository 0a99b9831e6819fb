/*
 * Starts child programs for the tests with standard input from /dev/null and standard output and
 * error captured in files. start_process returns the process id at once, optionally after the
 * child waits on a pipe, and run_process waits and reads the files back. File holds and read-only
 * attributes do not exist here, so those helpers return nothing.
 */
#include <fcntl.h>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include "../test_support.hpp"

namespace sb::test {

int start_process(std::vector<std::string> args, const fs::path& cwd, const fs::path& capture, const int* gate) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        char c;
        // The child closes its copy of the gate's write end; while that copy stayed open, its own
        // read could never see end of file.
        if (gate) ::close(gate[1]);
        if (gate)
            while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
            }
        const int i = ::open("/dev/null", O_RDONLY);
        const int o = ::open((capture.string() + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open((capture.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(i, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

ProcessResult run_process(std::vector<std::string> args, const fs::path& cwd) {
    TempDir capture;
    const pid_t pid = start_process(std::move(args), cwd, capture / "run");
    ProcessResult result;
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // A child ended by a signal reports -1, since only a normal exit carries a status.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.out = slurp(capture / "run.out");
    result.err = slurp(capture / "run.err");
    return result;
}

const char* read_only_folders_unenforced() {
    return ::geteuid() == 0 ? "root writes into read-only directories" : nullptr;
}

// Locks on POSIX are advisory: nothing stops a rename over an open file.
std::unique_ptr<Holder> hold_open(const fs::path&) { return nullptr; }
std::unique_ptr<Holder> hold_exclusively(const fs::path&) { return nullptr; }

bool set_read_only(const fs::path&) { return false; }

}  // namespace sb::test
