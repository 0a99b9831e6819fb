#pragma once
// One writer at a time per output folder: a run holds its folder's lock from
// before it stages the first output until after the last rename, so that two
// runs never mix their files, and whatever temporary or backup file a folder
// holds while its lock is held was left by a run that is no more.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/file_layer.hpp"  // folder_in_use

namespace sb {

// The lock file in each output folder, there only while a run holds it. The
// holder removes it before letting go; a run that finds it has locked a file
// no longer under that name tries again, so two runs never hold two files.
// One left by a killed run is harmless: the next run takes it over.
inline constexpr const char* folder_lock_name = ".scenario.lock";

// An advisory lock on one folder: flock on POSIX (folder_lock_posix.cpp),
// LockFileEx in folder_lock_win32.cpp. Released when destroyed.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // 0 once held; folder_in_use when another process still holds it after
    // `wait`; an errno value when the lock file cannot be opened. `waiting`
    // is called once, when the lock is found busy. An interruption (see
    // interruption.hpp) ends the wait at once with EINTR.
    int acquire(const std::filesystem::path& dir, std::chrono::milliseconds wait, const std::function<void()>& waiting);
    bool held() const { return handle_ != -1; }

private:
    std::intptr_t handle_ = -1;  // a descriptor on POSIX, a HANDLE on Windows
    std::filesystem::path path_;  // the lock file, removed on release
};

}  // namespace sb
