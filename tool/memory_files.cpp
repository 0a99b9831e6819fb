/*
 * Implements the in-memory file layer. Writes through temporary descriptors land in a map from
 * path to bytes, and renames and links move or copy entries within it. Reads fall back to the
 * layer beneath only for paths never written here. `staged_set` then turns the held files into a
 * set ready to be written to a real folder.
 */
#include "tool/memory_files.hpp"

#include <cerrno>

#include "platform/encoding.hpp"

namespace sb::tool {

int MemoryFiles::open_temp(const fs::path& dir, const std::string& stem, fs::path& temp, int& fd) {
    // Descriptors count up from 1000 and are never reused; the temporary name carries the number,
    // so two opens with the same stem get different names.
    fd = next_fd_++;
    temp = dir / path_from_utf8(stem + ".tmp" + std::to_string(fd));
    // The entry exists, empty, from the moment of opening, so `rename` and `exists` find it before
    // anything is written.
    files_[temp].clear();
    open_[fd] = temp;
    return 0;
}

int MemoryFiles::write_all(int fd, const char* data, std::size_t size) {
    const auto it = open_.find(fd);
    if (it == open_.end()) return EBADF;
    files_[it->second].append(data, size);
    return 0;
}

int MemoryFiles::close(int fd) { return open_.erase(fd) ? 0 : EBADF; }

int MemoryFiles::rename(const fs::path& from, const fs::path& to) {
    const auto it = files_.find(from);
    if (it == files_.end()) return ENOENT;
    // Taken out before the erase invalidates `it`; assigning to `to` replaces any file already
    // there.
    std::string bytes = std::move(it->second);
    files_.erase(it);
    files_[to] = std::move(bytes);
    return 0;
}

int MemoryFiles::remove(const fs::path& path) { return files_.erase(path) ? 0 : ENOENT; }

int MemoryFiles::link(const fs::path& from, const fs::path& to) {
    const auto it = files_.find(from);
    if (it == files_.end()) return ENOENT;
    // Unlike `rename`, a link never replaces an existing file.
    if (files_.count(to)) return EEXIST;
    files_[to] = it->second;
    return 0;
}

int MemoryFiles::read_all(const fs::path& path, std::string& bytes) {
    const auto it = files_.find(path);
    // Never written here, so it is read from the layer beneath, for instance the descriptions on
    // disk.
    if (it == files_.end()) return beneath_.read_all(path, bytes);
    bytes = it->second;
    return 0;
}

// Only what this layer holds: a binary file on the disk from an earlier run is not this compile's.
bool MemoryFiles::exists(const fs::path& path) { return files_.count(path) != 0; }

const std::string* MemoryFiles::written(const fs::path& path) const {
    const auto it = files_.find(path);
    return it == files_.end() ? nullptr : &it->second;
}

std::vector<FileContent> staged_set(const MemoryFiles& staged, const std::vector<fs::path>& paths, const fs::path& dir) {
    std::vector<FileContent> set;
    for (const fs::path& path : paths)
        if (const std::string* bytes = staged.written(path))
            set.push_back({dir / path.filename(), [bytes](FileSink& sink) { sink.write(*bytes); }});
    return set;
}

}  // namespace sb::tool
