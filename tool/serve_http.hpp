#pragma once
// The preview's web server: one page, its script, the drawing, the status and
// a stream of change events, on the loopback interface only.

#include <atomic>
#include <functional>
#include <string>

#include "tool/live_preview.hpp"

namespace sb::tool {

struct ServeSettings {
    int port = 8080;
    bool port_given = false;  // a port the user chose is not swapped for the next free one
};

class PreviewServer {
public:
    virtual ~PreviewServer() = default;
    // The port it listens on.
    virtual int port() const = 0;
    // Serves until stop(); returns false when listening failed.
    virtual bool serve() = 0;
    virtual void stop() = 0;
};

// Bound and ready to serve, or nullptr with the reason in `problem`.
std::unique_ptr<PreviewServer> make_preview_server(const LivePreview& live, const ServeSettings& settings,
                                                   std::string& problem);

}  // namespace sb::tool
