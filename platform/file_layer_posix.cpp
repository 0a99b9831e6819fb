/*
 * Implements FileLayer on POSIX through direct system calls, each returning 0 or the errno of the
 * failed call, and words system_reason from a fixed Italian table. Reads open without blocking and
 * go through read_regular, which refuses anything but a regular file and holds to a byte limit
 * both before and during the read. Temporary files come from mkostemp, so their names follow the
 * "." + stem + ".tmp-" pattern that leftover recovery searches for. system_files hands out one
 * shared instance.
 */
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

#include "platform/file_layer.hpp"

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

}  // namespace

// Linear search of the table; a number it does not list is worded by its bare value, such as
// "errore di sistema 42".
std::string system_reason(int error_number) {
    for (const auto& e : errno_texts)
        if (e.number == error_number) return e.text;
    return "errore di sistema " + std::to_string(error_number);
}

namespace {

// The whole of an open regular file, never more than `limit` bytes kept.
int read_regular(int fd, std::string& bytes, std::uint64_t limit) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    // FIFOs, sockets and devices are refused from their type alone, before any read that could
    // block.
    if (!S_ISREG(info.st_mode)) return not_regular_file;
    // A file already over the limit fails before a single byte is read.
    if (static_cast<std::uint64_t>(info.st_size) > limit) return EFBIG;
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::array<char, 1 << 16> buffer;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // EAGAIN can arise from the O_NONBLOCK open and is retried like an interrupted call.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        // A file that grows while it is read is held to the same limit.
        if (static_cast<std::uint64_t>(n) > limit - bytes.size()) return EFBIG;
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

class PosixFiles final : public FileLayer {
public:
    int open_temp(const fs::path& dir, const std::string& stem, fs::path& temp, int& fd) override {
        // mkostemp overwrites the six X in place, so afterwards pattern holds the real name that
        // is stored in temp.
        std::string pattern = (dir / ("." + stem + ".tmp-XXXXXX")).string();
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return errno;
        temp = pattern;
        // mkostemp creates the file readable only by its owner; 0644 gives the finished file
        // ordinary permissions. If that fails, the descriptor is closed and the name unlinked, so
        // no temporary stays behind.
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
            // Each call asks for at most 1 GiB; a short write moves data forward and the loop
            // continues until everything is written.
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
        // A directory's entries are flushed through a read-only descriptor opened on the directory
        // itself.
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
    // unlink gives ENOENT for a missing file, as the interface promises.
    int remove(const fs::path& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }
    int link(const fs::path& from, const fs::path& to) override {
        if (::link(from.c_str(), to.c_str()) == 0) return 0;
        const int err = errno;
        // Linux says EPERM for a directory; the person needs to hear why.
        struct stat info {};
        // lstat looks at the name itself, so a symbolic link to a directory keeps the original
        // error.
        if (err == EPERM && ::lstat(from.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return EISDIR;
        return err;
    }
    int read_all(const fs::path& path, std::string& bytes) override {
        return read_up_to(path, bytes, UINT64_MAX);
    }
    int read_up_to(const fs::path& path, std::string& bytes, std::uint64_t limit) override {
        // Non-blocking, so that a FIFO is refused instead of waited on.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return errno;
        const int err = read_regular(fd, bytes, limit);
        ::close(fd);
        // Swapping with an empty string releases the buffer, so no partial content remains after a
        // failure.
        if (err) std::string().swap(bytes);
        return err;
    }
    bool exists(const fs::path& path) override {
        struct stat info {};
        // stat follows symbolic links, and only a regular file counts, so a directory of that name
        // reads as absent.
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }
    int create_directories(const fs::path& dir) override {
        std::error_code ec;
        fs::create_directories(dir, ec);
        return ec ? ec.value() : 0;
    }
};

}  // namespace

FileLayer& system_files() {
    static PosixFiles files;  // stateless
    return files;
}

}  // namespace sb
