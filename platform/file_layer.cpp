#include "platform/file_layer.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace sb {
namespace {

struct ErrnoText {
    int number;
    const char* text;
};

// The system's reasons in Italian, whatever the locale of the machine.
constexpr std::array<ErrnoText, 20> errno_texts = {{
    {EACCES, "Permesso negato"},
    {EPERM, "Operazione non permessa"},
    {ENOENT, "File o directory non esistente"},
    {ENOSPC, "Spazio esaurito sul dispositivo"},
    {EDQUOT, "Quota del disco superata"},
    {EROFS, "File system in sola lettura"},
    {EISDIR, "È una directory"},
    {ENOTDIR, "Non è una directory"},
    {EEXIST, "Il file esiste già"},
    {EIO, "Errore di input/output"},
    {EMFILE, "Troppi file aperti"},
    {ENAMETOOLONG, "Nome del file troppo lungo"},
    {EBUSY, "Dispositivo o risorsa occupata"},
    {ETXTBSY, "File di testo occupato"},
    {EFBIG, "File troppo grande"},
    {ENOTEMPTY, "Directory non vuota"},
    {EMLINK, "Troppi collegamenti"},
    {EXDEV, "Collegamento tra dispositivi diversi non valido"},
    {EINVAL, "Argomento non valido"},
    {ELOOP, "Troppi livelli di collegamenti simbolici"},
}};

std::string reason(int error_number) {
    for (const auto& e : errno_texts)
        if (e.number == error_number) return e.text;
    return "errore di sistema " + std::to_string(error_number);
}

const char* verb(FileAction action) {
    switch (action) {
        case FileAction::Read: return "leggere";
        case FileAction::Write: return "scrivere";
        case FileAction::Delete: return "cancellare";
        case FileAction::Rename: return "sostituire";
        case FileAction::CreateDirectory: return "creare la cartella";
    }
    return "usare";
}

class PosixFiles final : public FileLayer {
public:
    int open_temp(const fs::path& dir, const std::string& stem, fs::path& temp, int& fd) override {
        std::string pattern = (dir / ("." + stem + ".tmp-XXXXXX")).string();
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return errno;
        temp = pattern;
        if (::fchmod(fd, 0644) != 0) {
            const int err = errno;
            ::close(fd);
            ::unlink(pattern.c_str());
            return err;
        }
        return 0;
    }
    int write_all(int fd, const char* data, std::size_t size) override {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size < (1u << 30) ? size : (1u << 30));
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return 0;
    }
    int sync(int fd) override { return ::fsync(fd) == 0 ? 0 : errno; }
    int sync_directory(const fs::path& dir) override {
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        const int err = ::fsync(fd) == 0 ? 0 : errno;
        ::close(fd);
        return err;
    }
    int close(int fd) override { return ::close(fd) == 0 ? 0 : errno; }
    int rename(const fs::path& from, const fs::path& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    int remove(const fs::path& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }
    int link(const fs::path& from, const fs::path& to) override {
        if (::link(from.c_str(), to.c_str()) == 0) return 0;
        const int err = errno;
        // Linux says EPERM for a directory; the person needs to hear why.
        struct stat info {};
        if (err == EPERM && ::lstat(from.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return EISDIR;
        return err;
    }
    int read_all(const fs::path& path, std::string& bytes) override {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            const int err = S_ISDIR(info.st_mode) ? EISDIR : errno;
            ::close(fd);
            return err ? err : EINVAL;
        }
        bytes.clear();
        bytes.reserve(static_cast<std::size_t>(info.st_size));
        std::array<char, 1 << 16> buffer;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int err = errno;
                ::close(fd);
                return err;
            }
            if (n == 0) break;
            bytes.append(buffer.data(), static_cast<std::size_t>(n));
        }
        ::close(fd);
        return 0;
    }
    bool exists(const fs::path& path) override {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }
    int create_directories(const fs::path& dir) override {
        std::error_code ec;
        fs::create_directories(dir, ec);
        return ec ? ec.value() : 0;
    }
};

}  // namespace

std::string FileSystemError::message() const {
    return std::string("Impossibile ") + verb(action) + " \"" + path.string() + "\": " + reason(error_number);
}

FileLayer& posix_files() {
    static PosixFiles files;  // stateless
    return files;
}

namespace {
FileLayer* current_default = nullptr;
}  // namespace

FileLayer& default_files() { return current_default ? *current_default : posix_files(); }

UseFiles::UseFiles(FileLayer& files) : previous_(current_default) { current_default = &files; }
UseFiles::~UseFiles() { current_default = previous_; }

namespace {

// A failed clean-up would leave a stray file; one more try covers a
// passing failure (an interrupted call, a busy device).
int remove_twice(FileLayer& files, const fs::path& path) {
    int err = files.remove(path);
    if (err && err != ENOENT) err = files.remove(path);
    return err == ENOENT ? 0 : err;
}
int rename_twice(FileLayer& files, const fs::path& from, const fs::path& to) {
    const int err = files.rename(from, to);
    return err ? files.rename(from, to) : 0;
}

}  // namespace

PendingFile stage_file(FileLayer& files, const fs::path& target, std::string_view bytes) {
    PendingFile pending{target, {}, {}};
    int fd = -1;
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (const int err = files.open_temp(dir, target.filename().string(), pending.temp, fd))
        throw FileSystemError{FileAction::Write, target, err};
    int err = files.write_all(fd, bytes.data(), bytes.size());
    if (!err) err = files.sync(fd);
    const int close_err = files.close(fd);
    if (!err) err = close_err;
    if (err) {
        remove_twice(files, pending.temp);
        throw FileSystemError{FileAction::Write, target, err};
    }
    return pending;
}

void discard_files(FileLayer& files, std::vector<PendingFile>& staged) {
    for (auto& p : staged)
        if (!p.temp.empty()) remove_twice(files, p.temp);
    staged.clear();
}

namespace {

// Beside the temporary, under the same random part of the name.
fs::path backup_name(const fs::path& temp, int attempt) {
    std::string name = temp.filename().string();
    const auto at = name.rfind(".tmp-");
    if (at != std::string::npos)
        name.replace(at, 5, ".bak-");
    else
        name += ".bak";
    if (attempt > 0) name.append("-").append(std::to_string(attempt));
    return temp.parent_path() / name;
}

// Takes a second name for the previous target; an empty backup means there
// was no previous file. Returns 0 or an errno value.
int keep_previous(FileLayer& files, PendingFile& p) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path backup = backup_name(p.temp, attempt);
        const int err = files.link(p.target, backup);
        if (err == EEXIST) continue;  // a stray name of an earlier run
        if (err == ENOENT) return 0;
        if (err) return err;
        p.backup = backup;
        return 0;
    }
    return EEXIST;
}

// Puts the set back as it was before the first `renamed` renames, and
// removes every temporary and backup. Never throws.
void roll_back(FileLayer& files, std::vector<PendingFile>& staged, std::size_t renamed) {
    for (std::size_t i = 0; i < staged.size(); ++i) {
        PendingFile& p = staged[i];
        if (i < renamed) {
            if (p.backup.empty())
                remove_twice(files, p.target);
            else if (rename_twice(files, p.backup, p.target) == 0)
                p.backup.clear();
            // A backup that cannot be put back is the only copy of the previous file: it stays.
        } else {
            remove_twice(files, p.temp);
            if (!p.backup.empty()) remove_twice(files, p.backup);
        }
    }
    staged.clear();
}

}  // namespace

void commit_files(FileLayer& files, std::vector<PendingFile>& staged) {
    // One file needs no backup: its rename is all-or-nothing by itself.
    if (staged.size() > 1) {
        for (std::size_t i = 0; i < staged.size(); ++i) {
            if (const int err = keep_previous(files, staged[i])) {
                const fs::path failed = staged[i].target;
                roll_back(files, staged, 0);
                throw FileSystemError{FileAction::Rename, failed, err};
            }
        }
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        if (const int err = files.rename(staged[i].temp, staged[i].target)) {
            const fs::path failed = staged[i].target;
            roll_back(files, staged, i);
            throw FileSystemError{FileAction::Rename, failed, err};
        }
    }
    // The new files are in place whatever this says; a failure only leaves
    // them less safe from a power loss, which nothing here could mend.
    if (!staged.empty()) {
        const fs::path& target = staged.front().target;
        files.sync_directory(target.has_parent_path() ? target.parent_path() : fs::path("."));
    }
    // The new set is in place; the backups only hold the old one.
    std::optional<FileSystemError> stray;
    for (auto& p : staged) {
        if (p.backup.empty()) continue;
        if (const int err = remove_twice(files, p.backup); err && !stray)
            stray = FileSystemError{FileAction::Delete, p.backup, err};
    }
    staged.clear();
    if (stray) throw *stray;
}

void replace_file(FileLayer& files, const fs::path& target, std::string_view bytes) {
    std::vector<PendingFile> staged{stage_file(files, target, bytes)};
    commit_files(files, staged);
}

void replace_file_set(FileLayer& files, const std::vector<std::pair<fs::path, std::string>>& contents) {
    std::vector<PendingFile> staged;
    try {
        for (const auto& [target, bytes] : contents) staged.push_back(stage_file(files, target, bytes));
    } catch (...) {
        discard_files(files, staged);
        throw;
    }
    commit_files(files, staged);
}

}  // namespace sb
