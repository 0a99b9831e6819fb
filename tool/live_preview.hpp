#pragma once
// The preview's shared state: the latest compile, a version number that grows
// with every compile, and what the page asks of it. Safe to use from the
// watcher and from every connection at once.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "tool/live_build.hpp"
#include "tool/plot_svg.hpp"

namespace sb::tool {

class LivePreview {
public:
    void publish(LiveResult result);
    // What became of the binary files of `of`; ignored when another compile came since.
    void note_files(const LiveResult* of, FilesNote note);
    std::shared_ptr<const LiveResult> current() const;
    unsigned long long version() const;
    // Waits until the version differs from `seen`, `timeout` passes or the
    // preview stops; returns the version then.
    unsigned long long wait_change(unsigned long long seen, std::chrono::milliseconds timeout) const;
    void stop();
    bool stopping() const;

    // The page's JSON: version, status line, counts, the route's length and the diagnostics.
    std::string status_json() const;
    std::string drawing_svg(const PlotView& view) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::shared_ptr<const LiveResult> current_;
    FilesNote files_;  // of current_, when they went through note_files
    unsigned long long version_ = 0;
    bool stopping_ = false;
};

// "compilato alle 12:03:04 in 9 ms: 0 errori, 2 avvisi" (and the notes, when there are any)
std::string status_line(const LiveResult& result);
// How the build ended, said once for the page: what was built and whether the
// drawing shows it; empty when all went well.
std::string outcome_summary(const LiveResult& result);

}  // namespace sb::tool
