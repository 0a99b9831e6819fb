#include <windows.h>

#include <cerrno>

#include "platform/file_layer.hpp"
#include "platform/folder_lock.hpp"
#include "platform/interruption.hpp"
#include "platform/system_name_win32.hpp"

namespace sb {

namespace {

// Error numbers as the rest of the program words them.
int reason_of(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_ACCESS_DENIED: return EACCES;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        default: return EIO;
    }
}

}  // namespace

int FolderLock::acquire(const std::filesystem::path& dir, std::chrono::milliseconds wait,
                        const std::function<void()>& waiting) {
    const std::wstring name = system_name(dir / folder_lock_name);
    // Shared for reading and writing: the lock, not the sharing mode, keeps
    // other runs out, and a run that only looks must not fail on the file.
    const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        const DWORD a = ::GetFileAttributesW(name.c_str());
        if (code == ERROR_ACCESS_DENIED && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
            return not_regular_file;
        return reason_of(code);
    }
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        return not_regular_file;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool told = false;
    for (;;) {
        OVERLAPPED whole{};
        if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
            handle_ = reinterpret_cast<std::intptr_t>(h);
            return 0;
        }
        const DWORD code = ::GetLastError();
        int err = 0;
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) err = reason_of(code);
        else if (interruption() != 0) err = EINTR;
        else if (std::chrono::steady_clock::now() >= deadline) err = folder_in_use;
        if (err) {
            ::CloseHandle(h);
            return err;
        }
        if (!told) waiting();
        told = true;
        ::Sleep(50);
    }
}

FolderLock::~FolderLock() {
    // Closing the last handle releases the lock.
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace sb
