#pragma once
// A file layer that keeps whatever a compile writes in memory and reads
// everything else through the layer beneath: the preview compiles on every
// save without touching the author's folders.

#include <map>
#include <string>
#include <vector>

#include "platform/file_layer.hpp"

namespace sb::tool {

class MemoryFiles : public FileLayer {
public:
    explicit MemoryFiles(FileLayer& beneath = no_files()) : beneath_(beneath) {}
    int open_temp(const fs::path& dir, const std::string& stem, fs::path& temp, int& fd) override;
    int write_all(int fd, const char* data, std::size_t size) override;
    int sync(int) override { return 0; }
    int sync_directory(const fs::path&) override { return 0; }
    int close(int fd) override;
    int rename(const fs::path& from, const fs::path& to) override;
    int remove(const fs::path& path) override;
    int link(const fs::path& from, const fs::path& to) override;
    int read_all(const fs::path& path, std::string& bytes) override;
    bool exists(const fs::path& path) override;
    int create_directories(const fs::path&) override { return 0; }

    // The file written under `path`, or nullptr.
    const std::string* written(const fs::path& path) const;

private:
    FileLayer& beneath_;
    std::map<fs::path, std::string> files_;
    std::map<int, fs::path> open_;
    int next_fd_ = 1000;
};

// The files of `paths` that `staged` holds, as one set to put under `dir`
// with replace_file_set; `staged` must outlive the set.
std::vector<FileContent> staged_set(const MemoryFiles& staged, const std::vector<fs::path>& paths, const fs::path& dir);

}  // namespace sb::tool
