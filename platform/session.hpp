#pragma once
// What a long-running command needs from the system: noticing a saved file,
// a clean end on Ctrl-C, the wall clock, and a browser for the user.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace sb {

// What tells one version of a file from the next; an editor that saves by
// writing a new file and renaming it changes the identity even when size and
// time look the same.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0, identity = 0, size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp file_stamp(const std::filesystem::path& path);

// Ctrl-C and termination are held back from every thread started after this
// call, so that only wait_for_interrupt sees them. Call before any thread starts.
void hold_interrupts();
// Blocks until Ctrl-C or a termination request, or until `give_up` is set
// (checked every `poll`). True when an interrupt ended the wait.
bool wait_for_interrupt(const std::atomic<bool>& give_up, std::chrono::milliseconds poll);

// Local wall-clock time as hh:mm:ss.
std::string local_clock_text();

// Asks the desktop to open `url`; never waits for it and never fails the caller.
void open_in_browser(const std::string& url);

}  // namespace sb
