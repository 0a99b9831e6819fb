#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <array>
#include <cerrno>
#include <random>
#include <string>

#include "platform/encoding.hpp"
#include "platform/file_layer.hpp"
#include "platform/system_name_win32.hpp"

namespace sb {

std::wstring system_name(const fs::path& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    if (ec) full = path;
    std::wstring name = full.lexically_normal().wstring();
    for (wchar_t& c : name)
        if (c == L'/') c = L'\\';
    if (name.size() < MAX_PATH - 12 || name.rfind(LR"(\\?\)", 0) == 0) return name;
    if (name.rfind(LR"(\\)", 0) == 0) return LR"(\\?\UNC\)" + name.substr(2);
    return LR"(\\?\)" + name;
}

namespace {

// Reasons only Windows has, kept apart from the errno values the set logic tests.
constexpr int windows_reason = 0x100000;
constexpr int held_open = windows_reason + ERROR_SHARING_VIOLATION;
constexpr int read_only = windows_reason + ERROR_FILE_READ_ONLY;

struct ReasonText {
    int number;
    const char* text;
};

// The system's reasons in Italian, whatever the language of the machine;
// the shared ones word the same as on every other platform.
constexpr std::array<ReasonText, 20> reason_texts = {{
    {EACCES, "Permesso negato"},
    {EPERM, "Operazione non permessa"},
    {ENOENT, "File o directory non esistente"},
    {ENOSPC, "Spazio esaurito sul dispositivo"},
    {EROFS, "File system in sola lettura"},
    {EISDIR, "È una directory"},
    {ENOTDIR, "Non è una directory"},
    {EEXIST, "Il file esiste già"},
    {EIO, "Errore di input/output"},
    {EMFILE, "Troppi file aperti"},
    {ENAMETOOLONG, "Nome del file troppo lungo"},
    {EBUSY, "Dispositivo o risorsa occupata"},
    {EFBIG, "File troppo grande"},
    {ENOTEMPTY, "Directory non vuota"},
    {EMLINK, "Troppi collegamenti"},
    {EXDEV, "Collegamento tra dispositivi diversi non valido"},
    {EINVAL, "Argomento non valido"},
    {held_open, "Il file è aperto in un altro programma"},
    {read_only, "Il file è di sola lettura"},
    {windows_reason + ERROR_INVALID_NAME, "Nome del file non valido"},
}};

struct Mapping {
    DWORD code;
    int number;
};

constexpr std::array<Mapping, 17> mappings = {{
    {ERROR_FILE_NOT_FOUND, ENOENT},       {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},        {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_ALREADY_EXISTS, EEXIST},       {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_DISK_FULL, ENOSPC},            {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},  {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_NOT_SAME_DEVICE, EXDEV},       {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_WRITE_PROTECT, EROFS},         {ERROR_TOO_MANY_LINKS, EMLINK},
    {ERROR_SHARING_VIOLATION, held_open}, {ERROR_LOCK_VIOLATION, held_open},
    {ERROR_USER_MAPPED_FILE, held_open},
}};

DWORD attributes(const fs::path& path) { return ::GetFileAttributesW(system_name(path).c_str()); }

bool is_folder(const fs::path& path) {
    const DWORD a = attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether another program holds `path` open so that it cannot be replaced.
bool held_by_another(const fs::path& path) {
    const HANDLE h = ::CreateFileW(system_name(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// The reason for the last failure of a call on `subject`: "access denied"
// says more once it is known whether the file is read-only, a folder or in use.
int failure(const fs::path& subject) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_ACCESS_DENIED) {
        const DWORD a = attributes(subject);
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) return read_only;
        if (a != INVALID_FILE_ATTRIBUTES && held_by_another(subject)) return held_open;
        return EACCES;
    }
    for (const auto& m : mappings)
        if (m.code == code) return m.number;
    return windows_reason + static_cast<int>(code);
}

// Why an existing file may not be replaced, as Windows rules it (read-only
// attribute, held open); 0 when it may, or when it is missing.
int unreplaceable(const fs::path& path) {
    const DWORD a = attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    if (a & FILE_ATTRIBUTE_READONLY) return read_only;
    return held_by_another(path) ? held_open : 0;
}

// A file another program has open only for a moment (an indexer, an antivirus,
// a run that compares two names before it waits for the folder) cannot be
// replaced or removed while it is open, even when shared for deletion: a
// refusal is tried again for up to a second before it counts.
template <typename Step>
int patiently(Step step) {
    int err = step();
    for (int attempt = 0; attempt < 20 && (err == EACCES || err == held_open); ++attempt) {
        ::Sleep(50);
        err = step();
    }
    return err;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// The whole of an open file on a disk, never more than `limit` bytes kept.
int read_regular(HANDLE h, const fs::path& path, std::string& bytes, std::uint64_t limit) {
    LARGE_INTEGER size{};
    if (::GetFileType(h) != FILE_TYPE_DISK) return not_regular_file;
    if (!::GetFileSizeEx(h, &size)) return failure(path);
    if (static_cast<std::uint64_t>(size.QuadPart) > limit) return EFBIG;
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    std::array<char, 1 << 16> buffer;
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) return failure(path);
        if (n == 0) return 0;
        // A file that grows while it is read is held to the same limit.
        if (n > limit - bytes.size()) return EFBIG;
        bytes.append(buffer.data(), n);
    }
}

class Win32Files final : public FileLayer {
public:
    int open_temp(const fs::path& dir, const std::string& stem, fs::path& temp, int& fd) override {
        static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device seed;
        std::mt19937 random(seed());
        std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string suffix = ".tmp-";
            for (int i = 0; i < 6; ++i) suffix += letters[pick(random)];
            const fs::path name = dir / path_from_utf8("." + stem + suffix);
            const HANDLE h = ::CreateFileW(system_name(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                const int err = failure(dir);
                if (err == EEXIST) continue;
                return err == EISDIR ? EACCES : err;
            }
            fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
            if (fd < 0) {
                ::CloseHandle(h);
                ::DeleteFileW(system_name(name).c_str());
                return EMFILE;
            }
            temp = name;
            return 0;
        }
        return EEXIST;
    }
    int write_all(int fd, const char* data, std::size_t size) override {
        while (size > 0) {
            const DWORD chunk = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
            DWORD written = 0;
            if (!::WriteFile(handle_of(fd), data, chunk, &written, nullptr)) return failure({});
            if (written == 0) return EIO;  // no progress would loop for ever
            data += written;
            size -= written;
        }
        return 0;
    }
    int sync(int fd) override { return ::FlushFileBuffers(handle_of(fd)) ? 0 : failure({}); }
    // A rename written through is durable by itself; folders cannot be flushed here.
    int sync_directory(const fs::path&) override { return 0; }
    int close(int fd) override { return ::_close(fd) == 0 ? 0 : EIO; }
    int rename(const fs::path& from, const fs::path& to) override {
        return patiently([&] {
            if (const int err = unreplaceable(to)) return err;
            if (::MoveFileExW(system_name(from).c_str(), system_name(to).c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return 0;
            return failure(to);
        });
    }
    int remove(const fs::path& path) override {
        return patiently([&] { return ::DeleteFileW(system_name(path).c_str()) ? 0 : failure(path); });
    }
    int link(const fs::path& from, const fs::path& to) override {
        // A second name of a file held open or read-only could not be removed
        // again, and the file itself could not be replaced: refuse before the set starts.
        if (const int err = patiently([&] { return unreplaceable(from); })) return err;
        if (::CreateHardLinkW(system_name(to).c_str(), system_name(from).c_str(), nullptr)) return 0;
        const DWORD code = ::GetLastError();
        if (is_folder(from)) return EISDIR;
        // A volume without hard links (FAT) still gets its backup, as a copy.
        if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION) {
            if (::CopyFileW(system_name(from).c_str(), system_name(to).c_str(), TRUE)) return 0;
            return failure(from);
        }
        ::SetLastError(code);
        return failure(from);
    }
    int read_all(const fs::path& path, std::string& bytes) override { return read_up_to(path, bytes, UINT64_MAX); }
    int read_up_to(const fs::path& path, std::string& bytes, std::uint64_t limit) override {
        // Opening a pipe or a device never waits; what is not on a disk is refused before any read.
        const HANDLE h = ::CreateFileW(system_name(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            std::string().swap(bytes);
            return failure(path);
        }
        const int err = read_regular(h, path, bytes, limit);
        ::CloseHandle(h);
        if (err) std::string().swap(bytes);
        return err;
    }
    bool exists(const fs::path& path) override {
        const DWORD a = attributes(path);
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    }
    int create_directories(const fs::path& dir) override {
        std::error_code ec;
        const fs::path full = fs::absolute(dir, ec).lexically_normal();
        fs::path current = full.root_path();
        for (const auto& part : full.relative_path()) {
            if (part.empty()) continue;
            current /= part;
            if (::CreateDirectoryW(system_name(current).c_str(), nullptr)) continue;
            const DWORD code = ::GetLastError();
            if (is_folder(current)) continue;
            if (code == ERROR_ALREADY_EXISTS) return ENOTDIR;
            ::SetLastError(code);
            return failure(current);
        }
        return 0;
    }
};

}  // namespace

std::string system_reason(int error_number) {
    for (const auto& r : reason_texts)
        if (r.number == error_number) return r.text;
    if (error_number >= windows_reason) return "errore di sistema " + std::to_string(error_number - windows_reason);
    return "errore di sistema " + std::to_string(error_number);
}

FileLayer& system_files() {
    static Win32Files files;  // stateless
    return files;
}

}  // namespace sb
