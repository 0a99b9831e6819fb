#include "platform/file_layer.hpp"
#include "platform/interruption.hpp"

#include <algorithm>
#include <cerrno>

#include "platform/encoding.hpp"

#include <utility>

namespace sb {

namespace {

const char* verb(FileAction action) {
    switch (action) {
        case FileAction::Read: return "leggere";
        case FileAction::Write: return "scrivere";
        case FileAction::Delete: return "cancellare";
        case FileAction::Rename: return "sostituire";
        case FileAction::CreateDirectory: return "creare la cartella";
        case FileAction::LockDirectory: return "riservare la cartella";
    }
    return "usare";
}

}  // namespace

std::string FileSystemError::message() const {
    const std::string reason = error_number == not_regular_file ? "non è un file regolare (una FIFO, un dispositivo?)"
                               : error_number == folder_in_use
                                   ? "un'altra compilazione la sta ancora usando; riprovare quando sarà terminata"
                                   : system_reason(error_number);
    return std::string("Impossibile ") + verb(action) + " \"" + utf8_of(path) + "\": " + reason;
}

namespace {

class NoFiles final : public FileLayer {
public:
    int open_temp(const fs::path&, const std::string&, fs::path&, int&) override { return EPERM; }
    int write_all(int, const char*, std::size_t) override { return EPERM; }
    int sync(int) override { return EPERM; }
    int sync_directory(const fs::path&) override { return EPERM; }
    int close(int) override { return EPERM; }
    int rename(const fs::path&, const fs::path&) override { return EPERM; }
    int remove(const fs::path&) override { return EPERM; }
    int link(const fs::path&, const fs::path&) override { return EPERM; }
    int read_all(const fs::path&, std::string&) override { return EPERM; }
    bool exists(const fs::path&) override { return false; }
    int create_directories(const fs::path&) override { return EPERM; }
};

}  // namespace

FileLayer& no_files() {
    static NoFiles none;
    return none;
}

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

std::string temp_stem(const fs::path& target) {
    std::string stem = utf8_of(target.filename());
    if (stem.size() <= max_temp_stem) return stem;
    std::size_t cut = max_temp_stem;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
    return stem.substr(0, cut);
}

PendingFile stage_file(FileLayer& files, const fs::path& target, std::string_view bytes, Durability durability) {
    return stage_file(files, target, [bytes](FileSink& out) { out.write(bytes); }, durability);
}

PendingFile stage_file(FileLayer& files, const fs::path& target, const std::function<void(FileSink&)>& produce,
                       Durability durability) {
    stop_if_interrupted();
    PendingFile pending{target, {}, {}};
    int fd = -1;
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (const int err = files.open_temp(dir, temp_stem(target), pending.temp, fd))
        throw FileSystemError{FileAction::Write, target, err};
    FileSink sink(files, fd);
    try {
        produce(sink);
    } catch (...) {
        files.close(fd);
        remove_twice(files, pending.temp);
        throw;
    }
    int err = sink.error();
    if (!err && durability != Durability::None) err = files.sync(fd);
    const int close_err = files.close(fd);
    if (!err) err = close_err;
    if (err || interruption()) {
        remove_twice(files, pending.temp);
        stop_if_interrupted();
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
    std::string name = utf8_of(temp.filename());
    const auto at = name.rfind(".tmp-");
    if (at != std::string::npos)
        name.replace(at, 5, ".bak-");
    else
        name += ".bak";
    if (attempt > 0) name.append("-").append(std::to_string(attempt));
    return temp.parent_path() / path_from_utf8(name);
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

void commit_files(FileLayer& files, std::vector<PendingFile>& staged, Durability durability) {
    // One file needs no backup: its rename is all-or-nothing by itself.
    if (staged.size() > 1) {
        for (std::size_t i = 0; i < staged.size(); ++i) {
            if (interruption()) {
                roll_back(files, staged, 0);
                stop_if_interrupted();
            }
            if (const int err = keep_previous(files, staged[i])) {
                const fs::path failed = staged[i].target;
                roll_back(files, staged, 0);
                throw FileSystemError{FileAction::Rename, failed, err};
            }
        }
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        if (interruption()) {
            roll_back(files, staged, i);
            stop_if_interrupted();
        }
        if (const int err = files.rename(staged[i].temp, staged[i].target)) {
            const fs::path failed = staged[i].target;
            roll_back(files, staged, i);
            throw FileSystemError{FileAction::Rename, failed, err};
        }
    }
    if (!staged.empty() && durability == Durability::Flushed) flush_directory(files, staged.front().target);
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

namespace {

// The names in `dir` that start with `prefix`, in order.
std::vector<fs::path> named_like(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (utf8_of(it->path().filename()).rfind(prefix, 0) == 0) found.push_back(it->path());
    std::sort(found.begin(), found.end());
    return found;
}

struct Leftovers {
    fs::path target;
    std::vector<fs::path> temps, backups;
};

}  // namespace

void recover_leftovers(FileLayer& files, const std::vector<fs::path>& targets) {
    std::vector<Leftovers> found;
    bool died_renaming = false;
    for (const auto& target : targets) {
        const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
        std::string stem = temp_stem(target);
        stem.insert(stem.begin(), '.');
        Leftovers l{target, named_like(dir, stem + ".tmp-"), {}};
        // A shortened stem may be shared by two targets: whose backup it is cannot be told.
        if (stem.size() == utf8_of(target.filename()).size() + 1) l.backups = named_like(dir, stem + ".bak-");
        died_renaming = died_renaming || (!l.temps.empty() && !l.backups.empty());
        found.push_back(std::move(l));
    }
    for (auto& l : found) {
        for (const auto& temp : l.temps) remove_twice(files, temp);
        if (l.backups.empty()) continue;
        // Several backups of one target come only from runs that took no lock; each is a whole previous file.
        if ((died_renaming || !files.exists(l.target)) && rename_twice(files, l.backups.front(), l.target) != 0)
            continue;  // it stays, the only copy
        for (const auto& backup : l.backups) remove_twice(files, backup);
    }
}

void replace_file(FileLayer& files, const fs::path& target, std::string_view bytes, Durability durability) {
    std::vector<PendingFile> staged{stage_file(files, target, bytes, durability)};
    commit_files(files, staged, durability);
}

void flush_directory(FileLayer& files, const fs::path& target) {
    files.sync_directory(target.has_parent_path() ? target.parent_path() : fs::path("."));
}

void replace_file_set(FileLayer& files, const std::vector<FileContent>& contents) {
    std::vector<PendingFile> staged;
    try {
        for (const auto& [target, produce] : contents) staged.push_back(stage_file(files, target, produce));
    } catch (...) {
        discard_files(files, staged);
        throw;
    }
    commit_files(files, staged);
}

}  // namespace sb
