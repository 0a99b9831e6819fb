#pragma once
// Every file operation of a run goes through one FileLayer, so that tests can
// make any single operation fail and check that nothing is lost.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

namespace fs = std::filesystem;

// What a failed operation was trying to do; it words the message.
enum class FileAction { Read, Write, Delete, Rename, CreateDirectory, LockDirectory };

// A failure of the file system. The run ends with exit status 1.
// Beyond the system's error numbers: a path that names something other than a
// regular file (a FIFO, a device, a socket), which is never opened for reading.
inline constexpr int not_regular_file = -1;
// Another run kept the folder's lock (folder_lock.hpp) for the whole wait.
inline constexpr int folder_in_use = -2;

struct FileSystemError {
    FileAction action;
    fs::path path;
    int error_number;  // errno value, not_regular_file or folder_in_use
    std::string message() const;  // Italian, UTF-8, names the file and the reason
};

class FileLayer {
public:
    virtual ~FileLayer() = default;
    // Each returns 0 on success or an errno value.
    // Temporary names are "." + stem + ".tmp-" + a random part, which is how
    // the leftovers of a run that died are found again.
    virtual int open_temp(const fs::path& dir, const std::string& stem, fs::path& temp, int& fd) = 0;
    virtual int write_all(int fd, const char* data, std::size_t size) = 0;
    virtual int sync(int fd) = 0;
    // Flushes a directory's entries, so that renames in it survive a power loss.
    virtual int sync_directory(const fs::path& dir) = 0;
    virtual int close(int fd) = 0;
    virtual int rename(const fs::path& from, const fs::path& to) = 0;
    virtual int remove(const fs::path& path) = 0;  // ENOENT when missing
    // A second name for an existing file; ENOENT when `from` is missing,
    // EISDIR when it is a directory.
    virtual int link(const fs::path& from, const fs::path& to) = 0;
    // Only regular files are read; anything else is not_regular_file, found
    // without waiting for a writer (a FIFO would block for ever).
    virtual int read_all(const fs::path& path, std::string& bytes) = 0;
    // As read_all, but EFBIG when the file holds more than `limit` bytes, found
    // before reading it whole where the platform can tell. The default reads
    // first; the platform layers override it.
    virtual int read_up_to(const fs::path& path, std::string& bytes, std::uint64_t limit) {
        const int err = read_all(path, bytes);
        if (err == 0 && bytes.size() > limit) {
            std::string().swap(bytes);
            return EFBIG;
        }
        return err;
    }
    virtual bool exists(const fs::path& path) = 0;
    virtual int create_directories(const fs::path& dir) = 0;
};

// The real file system of the platform. Each program takes it at its start and
// passes it down; nothing below reaches it on its own.
FileLayer& system_files();
// A layer that holds nothing and refuses every operation (EPERM), for work that
// only fills tables in memory: a slip there fails loudly instead of touching a file.
FileLayer& no_files();

// The system's reason for an error number, in Italian whatever the locale.
std::string system_reason(int error_number);

// open_temp adds at most 12 bytes to the stem it is given ("." before,
// ".tmp-XXXXXX" after) and a backup name 2 more ("-7"): a longer target name
// lends its temporaries only its first max_temp_stem bytes, so that they stay
// within the 255-byte limit of a file name wherever the target does.
inline constexpr std::size_t max_temp_stem = 255 - 14;
// The stem of `target`'s temporary and backup names.
std::string temp_stem(const fs::path& target);
// How much of a replacement must survive a power loss once the call returns.
enum class Durability {
    Flushed,         // the bytes and the new name
    DirectoryLater,  // the bytes; the name waits for flush_directory, shared by several files
    None,            // nothing: a file the same run deletes again
};

// One finished file waiting to be put in place.
struct PendingFile {
    fs::path target;
    fs::path temp;
    fs::path backup;  // the previous target under a second name, while a set is committed
};

// Takes a file's bytes a piece at a time; after a failure it ignores the rest.
class FileSink {
public:
    FileSink(FileLayer& files, int fd) : files_(files), fd_(fd) {}
    void write(std::string_view piece) {
        if (!error_) error_ = files_.write_all(fd_, piece.data(), piece.size());
    }
    int error() const { return error_; }

private:
    FileLayer& files_;
    int fd_;
    int error_ = 0;
};

// Writes `bytes` to a new temporary file beside `target`, flushed to disk
// unless `durability` is None. Throws FileSystemError; never leaves the
// temporary file behind on failure.
PendingFile stage_file(FileLayer& files, const fs::path& target, std::string_view bytes,
                       Durability durability = Durability::Flushed);
// The same with the bytes handed to the sink piece by piece: a large file
// need not be held whole in memory.
PendingFile stage_file(FileLayer& files, const fs::path& target, const std::function<void(FileSink&)>& produce,
                       Durability durability = Durability::Flushed);
// Renames staged files over their targets as one set: either every target
// holds its new bytes, or every target is as it was (restored from a hard-link
// backup taken before the first rename) and the temporaries are gone. Throws
// FileSystemError on failure; no temporary or backup file is left either way,
// unless the file system refuses even to put a backup back, in which case the
// backup is kept as the only copy of the previous file. The directory is
// flushed after the renames when `durability` is Flushed.
void commit_files(FileLayer& files, std::vector<PendingFile>& staged, Durability durability = Durability::Flushed);
// Removes staged temporaries after a failure; never throws.
// Every step of staging and committing first looks whether a signal asked the
// run to end (interruption.hpp): if so, it throws Interrupted after removing
// the temporaries and putting back the previous files, as for a failure.
void discard_files(FileLayer& files, std::vector<PendingFile>& staged);

// Puts in order what runs that died left beside `targets`, all in one folder
// whose lock (folder_lock.hpp) the caller holds: their temporaries go; a
// backup goes back in place when its target is missing or the run died in the
// middle of its renames (some target still had a temporary and a backup);
// otherwise the set was complete and the backups, old copies, go. A backup is
// never removed while it is the only copy of its file. Never throws.
void recover_leftovers(FileLayer& files, const std::vector<fs::path>& targets);

// Replaces `target` with `bytes`: the previous file stays whole when it fails,
// and no reader ever sees part of the new one, whatever the durability.
void replace_file(FileLayer& files, const fs::path& target, std::string_view bytes,
                  Durability durability = Durability::Flushed);
// Flushes the directory that holds `target`, for the files replaced there with
// DirectoryLater. A failure only leaves them less safe from a power loss, which
// nothing here could mend, so it is not reported.
void flush_directory(FileLayer& files, const fs::path& target);
// One file of a set: where it goes, and what writes its bytes.
struct FileContent {
    fs::path target;
    std::function<void(FileSink&)> produce;
};
// Replaces several files as one set: all old or all new.
void replace_file_set(FileLayer& files, const std::vector<FileContent>& contents);

}  // namespace sb
