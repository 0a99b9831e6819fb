#pragma once
// Temporary directories, file contents and child processes for the tests.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/encoding.hpp"
#include "platform/file_layer.hpp"

namespace sb {

// Names in the tests are UTF-8, as inside the program; joined to a path they go
// through path_from_utf8, since Windows would read a narrow name in its code page.
inline std::filesystem::path operator/(const std::filesystem::path& dir, const std::string& name) {
    return dir / path_from_utf8(name);
}
inline std::filesystem::path operator/(const std::filesystem::path& dir, const char* name) {
    return dir / path_from_utf8(name);
}

}  // namespace sb

namespace sb::test {

namespace fs = std::filesystem;

// Files and their bytes as a set for replace_file_set.
inline std::vector<FileContent> as_set(const std::vector<std::pair<fs::path, std::string>>& contents) {
    std::vector<FileContent> set;
    for (const auto& [path, bytes] : contents) set.push_back({path, [bytes](FileSink& out) { out.write(bytes); }});
    return set;
}

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void spit(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The names in a directory, sorted; none when it does not exist.
inline std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(utf8_of(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::random_device seed;
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = path_from_utf8(::testing::TempDir()) / ("sb_test_" + std::to_string(seed()));
            if (fs::create_directory(path_)) return;
        }
        throw std::runtime_error("no temporary directory");
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / path_from_utf8(name); }

    std::vector<std::string> names() const { return names_in(path_); }

private:
    fs::path path_;
};

struct ProcessResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `args` (UTF-8) in `cwd` with standard input from the null device.
ProcessResult run_process(std::vector<std::string> args, const fs::path& cwd = fs::current_path());

#ifndef _WIN32
// Starts `args` in `cwd` without waiting, its output in `capture`.out and .err
// and standard input from the null device; with a gate (a pipe) it first waits
// for the gate's end of file. Returns the process id.
int start_process(std::vector<std::string> args, const fs::path& cwd, const fs::path& capture,
                  const int* gate = nullptr);
#endif

// Why a read-only folder does not stop this test process from writing in it
// (root; Windows, where the attribute means nothing to folders); nullptr when it does.
const char* read_only_folders_unenforced();

// Another program's hold on a file, as the simulator keeps its files open.
class Holder {
public:
    virtual ~Holder() = default;
};
// Opens `path` for reading and lets nobody else write, replace or delete it
// while the holder lives; nullptr where the system has no such lock.
std::unique_ptr<Holder> hold_open(const fs::path& path);
// As hold_open, but nobody else may even read it (an editor saving it).
std::unique_ptr<Holder> hold_exclusively(const fs::path& path);
// Gives `path` the read-only attribute; false where files have none.
bool set_read_only(const fs::path& path);

}  // namespace sb::test
