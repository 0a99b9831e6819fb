#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/file_layer.hpp"
#include "platform/folder_lock.hpp"
#include "platform/interruption.hpp"

namespace sb {

namespace {

void pause_briefly() {
    const timespec step{0, 50'000'000};
    ::nanosleep(&step, nullptr);  // a signal cuts it short, which is what it is for
}

}  // namespace

namespace {

// Whether `fd` is still the file called `path`: a holder may have removed it
// between our open and our lock, and a lock on a removed file guards nothing.
bool still_named(int fd, const std::filesystem::path& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

int open_lock_file(const std::filesystem::path& path, int& fd) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return errno;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return not_regular_file;
    }
    return 0;
}

}  // namespace

int FolderLock::acquire(const std::filesystem::path& dir, std::chrono::milliseconds wait,
                        const std::function<void()>& waiting) {
    const std::filesystem::path path = dir / folder_lock_name;
    int fd = -1;
    if (const int err = open_lock_file(path, fd)) return err;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool told = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (still_named(fd, path)) {
                handle_ = fd;
                path_ = path;
                return 0;
            }
            ::close(fd);  // the holder removed it as it let go: lock the new one
            if (const int err = open_lock_file(path, fd)) return err;
            continue;
        }
        int err = errno;
        if (err == EWOULDBLOCK) {
            if (interruption() != 0) err = EINTR;
            else if (std::chrono::steady_clock::now() >= deadline) err = folder_in_use;
        } else if (err == EINTR && interruption() == 0) {
            continue;
        }
        if (err != EWOULDBLOCK) {
            ::close(fd);
            return err;
        }
        if (!told) waiting();
        told = true;
        pause_briefly();
    }
}

FolderLock::~FolderLock() {
    if (handle_ == -1) return;
    // Removed while still locked, so that no one can take this file once we let go.
    ::unlink(path_.c_str());
    ::close(static_cast<int>(handle_));  // closing the descriptor releases the lock
}

}  // namespace sb
