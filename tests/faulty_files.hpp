#pragma once
// A file layer that passes every operation to the real one, counts them, and
// makes a chosen one fail: the Nth operation of a run once, or every
// operation of one kind from its Kth on (a disk that fills up, a directory
// that refuses every change).

#include <cerrno>
#include <csignal>
#include <map>
#include <string>

#include "platform/file_layer.hpp"
#include "platform/encoding.hpp"

namespace sb::test {

enum class Op { Open, Write, Sync, SyncDirectory, Close, Rename, Remove, Link, Read };

inline const char* op_name(Op op) {
    switch (op) {
        case Op::Open: return "open";
        case Op::Write: return "write";
        case Op::Sync: return "sync";
        case Op::SyncDirectory: return "sync-directory";
        case Op::Close: return "close";
        case Op::Rename: return "rename";
        case Op::Remove: return "remove";
        case Op::Link: return "link";
        case Op::Read: return "read";
    }
    return "?";
}

class FaultyFiles final : public FileLayer {
public:
    explicit FaultyFiles(FileLayer& inner = system_files()) : inner_(inner) {}

    // The nth operation (1-based) of any kind fails once.
    void fail_nth(long n, int error = EIO) {
        nth_ = n;
        nth_error_ = error;
    }
    // A signal is raised at the nth operation (1-based), which then goes on as usual.
    void interrupt_nth(long n, int signal) {
        interrupt_nth_ = n;
        interrupt_signal_ = signal;
    }
    // Every operation of kind `op` from its kth (1-based) on fails.
    void fail_from(Op op, long k, int error) { persistent_[op] = {k, error}; }

    long operations() const { return count_; }
    long operations(Op op) const {
        const auto it = per_op_.find(op);
        return it == per_op_.end() ? 0 : it->second;
    }
    // One line per injected failure: the operation and its file.
    const std::string& injected() const { return injected_; }
    // The whole bytes the program meant to put into `target` by its last
    // rename onto it, whatever reached the disk; nullptr when none.
    const std::string* meant_for(const fs::path& target) const {
        const auto it = meant_.find(target);
        return it == meant_.end() ? nullptr : &it->second;
    }

    int open_temp(const fs::path& dir, const std::string& stem, fs::path& temp, int& fd) override {
        if (const int err = inject(Op::Open, dir / stem)) return err;
        const int err = inner_.open_temp(dir, stem, temp, fd);
        if (!err) {
            open_[fd] = temp;
            meant_[temp].clear();
        }
        return err;
    }
    int write_all(int fd, const char* data, std::size_t size) override {
        meant_[open_[fd]].append(data, size);
        if (const int err = inject(Op::Write, open_[fd])) {
            // A write that fails part way leaves a partial file, as a full disk does.
            inner_.write_all(fd, data, size / 2);
            return err;
        }
        return inner_.write_all(fd, data, size);
    }
    // Durability cannot be observed here; skipping the real fsync keeps a
    // run of every failure point fast.
    int sync(int fd) override { return inject(Op::Sync, open_[fd]); }
    int sync_directory(const fs::path& dir) override { return inject(Op::SyncDirectory, dir); }
    int close(int fd) override {
        const int err = inject(Op::Close, open_[fd]);
        open_.erase(fd);
        const int real = inner_.close(fd);  // the descriptor is gone either way, as with POSIX close
        return err ? err : real;
    }
    int rename(const fs::path& from, const fs::path& to) override {
        if (const int err = inject(Op::Rename, to)) return err;
        const int err = inner_.rename(from, to);
        if (!err) meant_[to] = meant_[from];
        return err;
    }
    int remove(const fs::path& path) override {
        if (const int err = inject(Op::Remove, path)) return err;
        return inner_.remove(path);
    }
    int link(const fs::path& from, const fs::path& to) override {
        if (const int err = inject(Op::Link, from)) return err;
        return inner_.link(from, to);
    }
    int read_all(const fs::path& path, std::string& bytes) override {
        if (const int err = inject(Op::Read, path)) return err;
        return inner_.read_all(path, bytes);
    }
    int read_up_to(const fs::path& path, std::string& bytes, std::uint64_t limit) override {
        if (const int err = inject(Op::Read, path)) return err;
        return inner_.read_up_to(path, bytes, limit);
    }
    bool exists(const fs::path& path) override { return inner_.exists(path); }
    int create_directories(const fs::path& dir) override { return inner_.create_directories(dir); }

private:
    int inject(Op op, const fs::path& path) {
        if (++count_ == interrupt_nth_) ::raise(interrupt_signal_);
        const long k = ++per_op_[op];
        int err = count_ == nth_ ? nth_error_ : 0;
        if (const auto it = persistent_.find(op); it != persistent_.end() && k >= it->second.first)
            err = it->second.second;
        if (err) injected_ += std::string(op_name(op)) + " " + utf8_of(path) + "\n";
        return err;
    }

    FileLayer& inner_;
    long count_ = 0;
    long nth_ = 0;
    long interrupt_nth_ = 0;
    int interrupt_signal_ = 0;
    int nth_error_ = EIO;
    std::map<Op, long> per_op_;
    std::map<Op, std::pair<long, int>> persistent_;
    std::map<int, fs::path> open_;
    std::map<fs::path, std::string> meant_;
    std::string injected_;
};

}  // namespace sb::test
