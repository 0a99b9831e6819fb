#pragma once
// The preview server's connections, driven by one thread that waits on all of
// them at once: it accepts, reads each request head against a deadline for
// the whole head, refuses what is malformed, too large, slow or foreign, and
// hands each whole head to a worker. Ordinary requests and event streams have
// workers of their own, so that neither can take the other's room, and a
// client that trickles holds no worker at all. stop() closes every connection.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace sb::tool {

using Clock = std::chrono::steady_clock;

// One accepted connection's socket, non-blocking; closed when destroyed.
class Socket {
public:
    explicit Socket(std::intptr_t handle);
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    std::intptr_t handle() const { return handle_; }
    // False when `until` passes first, or the connection is gone.
    bool wait_writable(Clock::time_point until) const;
    // Bytes sent (0: none fit now), or -1 when the connection is gone.
    long send_some(const char* data, std::size_t size) const;
    // Bytes read, 0 at the peer's end, -1 when nothing is there now, -2 when the connection is gone.
    long receive(char* data, std::size_t size) const;
    // Ends both directions at once: whoever waits on it wakes up.
    void shut() const;

private:
    std::intptr_t handle_;
};

// The listening socket's options: it may not share its port with another
// listener (no SO_REUSEPORT; SO_EXCLUSIVEADDRUSE on Windows).
void exclusive_listener(std::intptr_t sock);
void close_socket_handle(std::intptr_t sock);

// Answers one checked head on `socket`; `close` is set when the connection
// must end after it. False when the connection failed.
using Answer = std::function<bool(const Socket& socket, std::string_view head, bool events, bool closing, bool& close)>;

struct ConnectionLimits {
    std::chrono::milliseconds head_time{5000};  // from the connection's first wait to its whole head
    std::size_t pending = 256;                  // connections waiting for a head
    std::size_t request_workers = 4;
    std::size_t streams = 8;                    // event streams at once
    std::size_t queued = 64;                    // whole requests waiting for a worker
    std::size_t requests_per_connection = 100;
};

class Connections {
public:
    Connections(std::intptr_t listener, int port, Answer answer, ConnectionLimits limits = {});
    ~Connections();
    // Serves until stop(); every connection is then closed and every worker joined.
    void run();
    // From any thread.
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace sb::tool
