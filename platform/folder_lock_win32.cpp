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

// The lock file goes with the last handle on it, so a finished run leaves
// nothing behind; while any run still has it open the name stays taken (a
// file being deleted cannot be opened or made anew), so two runs never lock
// two different files.
HANDLE open_lock_file(const std::wstring& name) {
    return ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Why the lock file could not be opened: 0 when it is only being deleted by
// the run that let it go while another still holds it, which is a busy folder.
int open_failure(const std::wstring& name) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_ACCESS_DENIED) return reason_of(code);
    const DWORD a = ::GetFileAttributesW(name.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) ? not_regular_file : EACCES;
    return ::GetLastError() == ERROR_ACCESS_DENIED ? 0 : EACCES;  // the former: deletion pending
}

}  // namespace

int FolderLock::acquire(const std::filesystem::path& dir, std::chrono::milliseconds wait,
                        const std::function<void()>& waiting) {
    const std::wstring name = system_name(dir / folder_lock_name);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    HANDLE h = INVALID_HANDLE_VALUE;
    bool told = false;
    for (;;) {
        if (h == INVALID_HANDLE_VALUE) {
            h = open_lock_file(name);
            if (h == INVALID_HANDLE_VALUE) {
                if (const int err = open_failure(name)) return err;
            } else if (::GetFileType(h) != FILE_TYPE_DISK) {
                ::CloseHandle(h);
                return not_regular_file;
            }
        }
        if (h != INVALID_HANDLE_VALUE) {
            OVERLAPPED whole{};
            if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
                handle_ = reinterpret_cast<std::intptr_t>(h);
                return 0;
            }
            const DWORD code = ::GetLastError();
            if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
                ::CloseHandle(h);
                return reason_of(code);
            }
        }
        int err = 0;
        if (interruption() != 0) err = EINTR;
        else if (std::chrono::steady_clock::now() >= deadline) err = folder_in_use;
        if (err) {
            if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
            return err;
        }
        if (!told) waiting();
        told = true;
        ::Sleep(50);
    }
}

FolderLock::~FolderLock() {
    // Closing the handle releases the lock, and the last one removes the file.
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace sb
