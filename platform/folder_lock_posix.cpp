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

int FolderLock::acquire(const std::filesystem::path& dir, std::chrono::milliseconds wait,
                        const std::function<void()>& waiting) {
    const std::filesystem::path path = dir / folder_lock_name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return errno;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return not_regular_file;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool told = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            handle_ = fd;
            return 0;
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
    if (handle_ != -1) ::close(static_cast<int>(handle_));  // closing the descriptor releases the lock
}

}  // namespace sb
