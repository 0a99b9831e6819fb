#pragma once
// A file layer that keeps nothing: every write succeeds and is forgotten, so
// a fuzzer that runs the compile step does no disk I/O at all.

#include <cerrno>

#include "platform/file_layer.hpp"

namespace sb::fuzz {

class NullFiles final : public FileLayer {
public:
    int open_temp(const fs::path& dir, const std::string& stem, fs::path& temp, int& fd) override {
        temp = dir / ("." + stem + ".tmp-null");
        fd = next_fd_++;
        return 0;
    }
    int write_all(int, const char*, std::size_t size) override {
        bytes_written += size;
        return 0;
    }
    int sync(int) override { return 0; }
    int sync_directory(const fs::path&) override { return 0; }
    int close(int) override { return 0; }
    int rename(const fs::path&, const fs::path&) override { return 0; }
    int remove(const fs::path&) override { return ENOENT; }
    int link(const fs::path&, const fs::path&) override { return ENOENT; }  // no previous file
    int read_all(const fs::path&, std::string&) override { return ENOENT; }
    bool exists(const fs::path&) override { return false; }
    int create_directories(const fs::path&) override { return 0; }

    std::size_t bytes_written = 0;

private:
    int next_fd_ = 1000;
};

}  // namespace sb::fuzz
