#pragma once
// Where the reader takes a description from, and what it does with it once
// read: the builder deletes its own files, the tool leaves an author's alone.

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "format/diagnostics.hpp"
#include "platform/encoding.hpp"
#include "platform/file_layer.hpp"

namespace sb {

// A description longer than this is refused before it is read whole: the
// largest legal route is a few MB of text, and reading keeps memory within a
// small multiple of what is read.
inline constexpr std::uint64_t max_description_bytes = std::uint64_t{256} << 20;

class DescriptionSource {
public:
    virtual ~DescriptionSource() = default;
    virtual std::string display_name() const = 0;  // UTF-8, for messages
    virtual bool exists() = 0;
    virtual bool load(std::string& bytes) = 0;  // false: unreadable
    // The bytes to read: loaded into `storage`, or the source's own when it
    // holds them, so that a text in memory is not copied; nullopt: unreadable.
    virtual std::optional<std::string_view> text(std::string& storage) {
        if (!load(storage)) return std::nullopt;
        return std::string_view(storage);
    }
    // Called when the reader is done with the description; false: it failed.
    virtual bool consume() = 0;
};

// A description on disk; deleted after reading when `delete_after` is set.
class FileDescription final : public DescriptionSource {
public:
    FileDescription(FileLayer& files, std::filesystem::path path, bool delete_after)
        : files_(files), path_(std::move(path)), delete_after_(delete_after) {}
    std::string display_name() const override { return utf8_of(path_); }
    bool exists() override { return files_.exists(path_); }
    // A missing description is the reader's own error (101 or 25), not a file failure.
    bool load(std::string& bytes) override {
        const int err = files_.read_up_to(path_, bytes, max_description_bytes);
        if (err == ENOENT) return false;
        return note(FileAction::Read, err);
    }
    bool consume() override {
        if (!delete_after_) return true;
        const int err = files_.remove(path_);
        return note(FileAction::Delete, err == ENOENT ? 0 : err);  // already gone is fine
    }
    // The first operation on the file that failed: the reader only says
    // "error 25", the person running the build needs the file and the reason.
    const std::optional<FileSystemError>& failure() const { return failure_; }

private:
    bool note(FileAction action, int err) {
        if (err != 0 && !failure_) failure_ = FileSystemError{action, path_, err};
        return err == 0;
    }

    FileLayer& files_;
    std::filesystem::path path_;
    bool delete_after_;
    std::optional<FileSystemError> failure_;
};

// A description held in memory (tests, fuzzing); nullopt = missing.
class MemoryDescription final : public DescriptionSource {
public:
    MemoryDescription(std::string name, std::optional<std::string> bytes)
        : name_(std::move(name)), bytes_(std::move(bytes)) {}
    std::string display_name() const override { return name_; }
    bool exists() override { return bytes_.has_value() && !consumed_; }
    bool load(std::string& bytes) override {
        if (!exists()) return false;
        bytes = *bytes_;
        return true;
    }
    std::optional<std::string_view> text(std::string&) override {
        if (!exists()) return std::nullopt;
        return std::string_view(*bytes_);
    }
    bool consume() override {
        consumed_ = true;
        return true;
    }
    bool consumed() const { return consumed_; }

private:
    std::string name_;
    std::optional<std::string> bytes_;
    bool consumed_ = false;
};

// A description another part of the program holds in memory, read where it
// lies; it must outlive the reading. nullopt = missing.
class BorrowedDescription final : public DescriptionSource {
public:
    BorrowedDescription(std::string name, std::optional<std::string_view> bytes)
        : name_(std::move(name)), bytes_(bytes) {}
    std::string display_name() const override { return name_; }
    bool exists() override { return bytes_.has_value(); }
    bool load(std::string& bytes) override {
        if (!bytes_) return false;
        bytes.assign(*bytes_);
        return true;
    }
    std::optional<std::string_view> text(std::string&) override { return bytes_; }
    bool consume() override { return true; }

private:
    std::string name_;
    std::optional<std::string_view> bytes_;
};

struct Descriptions {
    DescriptionSource& route;
    DescriptionSource& service;
    Diagnostics* diagnostics = nullptr;  // every error and warning of the run, when someone listens
    // Goes on after each error to find every independent mistake; the tables
    // are then no run's, only the diagnostics count.
    bool recovering = false;
};

}  // namespace sb
