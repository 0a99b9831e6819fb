#pragma once
// The preview server's first look at a request, before any handler runs: the
// head must be whole, small and plain, name this machine, and come from the
// page itself. Everything here works on bytes, without a socket.

#include <cstddef>
#include <string>
#include <string_view>

namespace sb::tool {

struct HeadLimits {
    std::size_t bytes = 8192;  // the whole head, request line included
    std::size_t fields = 64;   // header lines
};

// Where the head at the start of `buffer` ends (just past its blank line), or
// 0 while it is not whole.
std::size_t head_end(std::string_view buffer);

// Whether the start of a head, whole or not, is already over the limits.
bool head_too_large(std::string_view buffer, const HeadLimits& limits);

struct HeadVerdict {
    int status = 0;       // 0: to be served; otherwise the status of the refusal
    std::string reason;   // Italian, for the refusal's body
    bool events = false;  // a request for the event stream
};

// The verdict on one whole head (as head_end delimits it) reaching the server on `port`.
HeadVerdict check_head(std::string_view head, int port);

// A complete response that refuses a request and closes the connection.
std::string refusal(int status, const std::string& reason);

// Whether a Host header names this machine's loopback interface (names
// compare without case); anything else may be a page on another site
// reaching us through DNS rebinding.
bool loopback_host(std::string_view host);

}  // namespace sb::tool
