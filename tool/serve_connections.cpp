/*
 * Runs the preview server's sockets: one thread polls the listener, a self-wake socket and every
 * connection still waiting for a whole head, and two worker pools answer those heads. A connection
 * moves as a unique_ptr. It is accepted into `pending` and read until advance finds a whole head,
 * then pushed to a pool and answered by serve. Serve hands it back through `returned` and the
 * waker, and the polling thread adopts it again for its next head or for draining. Only the
 * polling thread touches `pending`, while `returned` and `in_service` are shared under the mutex.
 * Stopping sets a flag and wakes the poll, and finish shuts busy sockets before joining the
 * workers.
 */
#include "tool/serve_connections.hpp"

// The library's headers bring each system's sockets; the few calls that differ are below.
#include <httplib.h>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tool/request_head.hpp"

namespace sb::tool {
namespace {

#ifdef _WIN32
using PollFd = WSAPOLLFD;
int poll_all(PollFd* fds, std::size_t n, int ms) { return ::WSAPoll(fds, static_cast<ULONG>(n), ms); }
bool would_block() { return ::WSAGetLastError() == WSAEWOULDBLOCK; }
void set_nonblocking(socket_t s) {
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
}
constexpr int ShutBoth = SD_BOTH, ShutSend = SD_SEND, SendFlags = 0;
#else
using PollFd = pollfd;
int poll_all(PollFd* fds, std::size_t n, int ms) { return ::poll(fds, n, ms); }
// EINTR counts as "nothing now" too, so an interrupted call is tried again on a later round rather
// than ending the connection.
bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
void set_nonblocking(socket_t s) { ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK); }
// MSG_NOSIGNAL keeps a write to a vanished peer from raising SIGPIPE, so the failure comes back as
// an error instead.
constexpr int ShutBoth = SHUT_RDWR, ShutSend = SHUT_WR, SendFlags = MSG_NOSIGNAL;
#endif

// Handles are held as std::intptr_t outside this file; this turns one back into the platform's
// socket type.
socket_t sock(std::intptr_t handle) { return static_cast<socket_t>(handle); }

// Milliseconds left, clamped to 0..250: a deadline 2 s away gives 250 and one already passed gives
// 0, so no wait lasts beyond a quarter second and a stop or new deadline is noticed within that.
int millis_until(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 250));
}

// Wakes the connections' thread from its wait: a datagram to itself on the loopback.
class Waker {
public:
    // Port 0 lets the system pick a free loopback port, getsockname reads it back into `self`, and
    // connecting to that same address makes each send arrive on this very socket, which run polls
    // beside the listener.
    Waker() {
        handle_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof self;
        if (handle_ == INVALID_SOCKET || ::bind(handle_, reinterpret_cast<sockaddr*>(&self), size) != 0 ||
            ::getsockname(handle_, reinterpret_cast<sockaddr*>(&self), &size) != 0 ||
            ::connect(handle_, reinterpret_cast<sockaddr*>(&self), size) != 0)
            return;  // without it the thread still looks around four times a second
        // Non-blocking so that drain's loop ends when the queue is empty instead of waiting.
        set_nonblocking(handle_);
    }
    ~Waker() {
        if (handle_ != INVALID_SOCKET) httplib::detail::close_socket(handle_);
    }
    socket_t handle() const { return handle_; }
    void wake() const { httplib::detail::send_socket(handle_, "x", 1, 0); }
    // Reads every queued datagram, so the next poll does not return at once for wakes already
    // seen.
    void drain() const {
        char bytes[64];
        while (httplib::detail::read_socket(handle_, bytes, sizeof bytes, 0) > 0) {
        }
    }

private:
    socket_t handle_ = INVALID_SOCKET;
};

}  // namespace

Socket::Socket(std::intptr_t handle) : handle_(handle) { set_nonblocking(sock(handle)); }
Socket::~Socket() { httplib::detail::close_socket(sock(handle_)); }

// Polls in slices of at most 250 ms; a ready socket counts only without error, hang-up or invalid
// flags, and a timed-out or failed poll loops until the deadline has passed.
bool Socket::wait_writable(Clock::time_point until) const {
    for (;;) {
        PollFd p{sock(handle_), POLLOUT, 0};
        const int ready = poll_all(&p, 1, millis_until(until));
        if (ready > 0) return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
        if (Clock::now() >= until) return false;
    }
}

long Socket::send_some(const char* data, std::size_t size) const {
    const auto sent = httplib::detail::send_socket(sock(handle_), data, size, SendFlags);
    if (sent >= 0) return static_cast<long>(sent);
    // A send that would block reports 0, so callers wait for writability and retry.
    return would_block() ? 0 : -1;
}

long Socket::receive(char* data, std::size_t size) const {
    const auto got = httplib::detail::read_socket(sock(handle_), data, size, 0);
    if (got >= 0) return static_cast<long>(got);
    // Would-block becomes -1 and any other failure -2, leaving 0 to mean the peer ended in order.
    return would_block() ? -1 : -2;
}

// Unlike closing, shutdown leaves the handle valid for the destructor while waking any thread
// blocked on it.
void Socket::shut() const { ::shutdown(sock(handle_), ShutBoth); }

void exclusive_listener(std::intptr_t handle) {
    int yes = 1;
#ifdef _WIN32
    ::setsockopt(sock(handle), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
    // Rebinding over connections in TIME_WAIT only: a second listener is still refused.
    ::setsockopt(sock(handle), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
}

void close_socket_handle(std::intptr_t handle) { httplib::detail::close_socket(sock(handle)); }

namespace {

struct Conn {
    std::unique_ptr<Socket> socket;
    std::string buffer;  // read and not yet answered
    Clock::time_point deadline;
    // Heads answered so far, compared in serve with requests_per_connection.
    std::size_t answered = 0;
    bool closing = false;  // refused or done: its input is drained until it ends or the deadline
};
using ConnPtr = std::unique_ptr<Conn>;

// A fixed set of threads taking connections from a queue.
class Workers {
public:
    // Threads start at once; each job runs outside the lock, so a slow answer never holds the
    // queue.
    Workers(std::size_t threads, std::function<void(ConnPtr)> job) : job_(std::move(job)) {
        for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }
    ~Workers() { stop(); }
    // False, leaving `c` alone, when `most` are already waiting.
    bool push(ConnPtr& c, std::size_t most) {
        {
            std::lock_guard lock(mutex_);
            if (queue_.size() >= most) return false;
            queue_.push_back(std::move(c));
        }
        ready_.notify_one();
        return true;
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            // Connections still queued are destroyed here, closing their sockets.
            queue_.clear();
        }
        ready_.notify_all();
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }

private:
    void work() {
        for (;;) {
            ConnPtr c;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                // Stopping wins over a non-empty queue, so every thread ends promptly.
                if (stopping_) return;
                c = std::move(queue_.front());
                queue_.pop_front();
            }
            job_(std::move(c));
        }
    }

    std::function<void(ConnPtr)> job_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<ConnPtr> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

struct Connections::State {
    // The two pools are the last members, so their threads start only once every member they use
    // exists, and, destroyed first, they are joined before the mutex, waker and lists go.
    State(std::intptr_t l, int p, Answer a, ConnectionLimits lim)
        : listener(sock(l)), port(p), answer(std::move(a)), limits(lim),
          requests(lim.request_workers, [this](ConnPtr c) { serve(std::move(c), false); }),
          streams(lim.streams, [this](ConnPtr c) {
              serve(std::move(c), true);
              // The stream slot reserved in dispatch is released only after serve returns, however
              // the stream ended.
              --open_streams;
          }) {
        // Non-blocking, so accept_some's loop stops when no connection is waiting.
        set_nonblocking(listener);
        ::listen(listener, 128);  // a burst of connections waits for the next accept rather than being dropped
    }

    // ---- the connections' thread --------------------------------------------
    void run();
    void accept_some();
    void receive(ConnPtr& c);
    void advance(ConnPtr& c);
    void refuse(ConnPtr& c, int status, const std::string& reason);
    void dispatch(ConnPtr& c, bool events);
    void take_back();
    void finish();

    // ---- the workers ----------------------------------------------------------
    void serve(ConnPtr c, bool events);
    void give_back(ConnPtr c);
    void watch(const Socket* s, bool on);

    socket_t listener;
    int port;
    Answer answer;
    ConnectionLimits limits;
    HeadLimits head_limits;
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> open_streams{0};
    Waker waker;
    std::vector<ConnPtr> pending;  // the connections' thread's alone

    std::mutex mutex;
    std::vector<ConnPtr> returned;      // from the workers, for the connections' thread
    std::set<const Socket*> in_service;  // shut at stop, so that no worker waits on a client

    Workers requests, streams;
};

// Each round adopts returned connections, polls until the soonest deadline or 250 ms, reads what
// arrived, accepts new connections, then ends those past their deadline.
void Connections::State::run() {
    std::vector<PollFd> fds;
    while (!stopping) {
        take_back();
        fds.assign({{listener, POLLIN, 0}, {waker.handle(), POLLIN, 0}});
        Clock::time_point soonest = Clock::now() + std::chrono::milliseconds(250);
        for (const auto& c : pending) {
            fds.push_back({sock(c->socket->handle()), POLLIN, 0});
            soonest = std::min(soonest, c->deadline);
        }
        poll_all(fds.data(), fds.size(), millis_until(soonest));
        if (stopping) break;
        if (fds[1].revents) waker.drain();
        // Entry i+2 of fds is pending[i]; accepting comes after this loop so pending does not grow
        // while those indices are in use.
        const std::size_t polled = fds.size() - 2;
        for (std::size_t i = 0; i < polled; ++i)
            if (fds[i + 2].revents) receive(pending[i]);
        if (fds[0].revents & POLLIN) accept_some();
        const auto now = Clock::now();
        // A connection holding part of a head gets a 408 (a head_time of 5000 ms reads "5 s") and
        // a fresh one-second deadline for draining.
        for (auto& c : pending)
            if (c && now >= c->deadline) {
                if (c->closing || c->buffer.empty()) c.reset();  // an idle connection ends quietly
                else refuse(c, 408, "richiesta incompleta dopo " + std::to_string(limits.head_time.count() / 1000) +
                                        " s: l'anteprima non la aspetta oltre");
            }
        // receive, dispatch and the sweep leave null slots; they are erased only here, once no
        // index is in use.
        pending.erase(std::remove(pending.begin(), pending.end(), nullptr), pending.end());
    }
    finish();
}

void Connections::State::accept_some() {
    // At most 64 accepts a round, so a flood of connections cannot keep the thread from reading
    // the others.
    for (int i = 0; i < 64; ++i) {
        const socket_t s = ::accept(listener, nullptr, nullptr);
        if (s == INVALID_SOCKET) return;
        auto c = std::make_unique<Conn>();
        c->socket = std::make_unique<Socket>(static_cast<std::intptr_t>(s));
        // With pending full, `c` goes out of scope at continue and its Socket destructor closes
        // the connection at once.
        if (pending.size() >= limits.pending) continue;  // closed at once: the others keep their room
        c->deadline = Clock::now() + limits.head_time;
        pending.push_back(std::move(c));
    }
}

void Connections::State::receive(ConnPtr& c) {
    char bytes[4096];
    // A bounded share each round, so that one client sending without end cannot hold the thread.
    for (int round = 0; round < 16; ++round) {
        const long got = c->socket->receive(bytes, sizeof bytes);
        if (got == -1) break;  // nothing more for now
        // 0 (peer ended) or -2 (failure) drops the connection, leaving a null slot for run to
        // erase.
        if (got <= 0) {
            c.reset();
            return;
        }
        if (!c->closing) c->buffer.append(bytes, static_cast<std::size_t>(got));
        // At most 16 reads of 4096 bytes, 64 KiB a round; reading also stops once the buffer
        // passes the head limit, leaving the rest in the socket.
        if (c->buffer.size() > head_limits.bytes) break;
    }
    if (!c->closing) advance(c);
}

// Checks size, then completeness, then the head itself; on success `c` is moved to a worker and
// left null.
void Connections::State::advance(ConnPtr& c) {
    if (head_too_large(c->buffer, head_limits))
        return refuse(c, 431, "intestazioni della richiesta troppe o troppo lunghe");
    const std::size_t end = head_end(c->buffer);
    if (end == 0) return;
    const HeadVerdict verdict = check_head(std::string_view(c->buffer).substr(0, end), port);
    if (verdict.status != 0) return refuse(c, verdict.status, verdict.reason);
    dispatch(c, verdict.events);
}

// The refusal, then the connection's input drained for a moment, so that the
// client reads the answer rather than a reset.
void Connections::State::refuse(ConnPtr& c, int status, const std::string& reason) {
    const std::string text = refusal(status, reason);
    // A single non-blocking send, then the send side is shut so the client sees the answer end
    // while its input is still drained.
    c->socket->send_some(text.data(), text.size());
    ::shutdown(sock(c->socket->handle()), ShutSend);
    c->buffer.clear();
    c->closing = true;
    c->deadline = Clock::now() + std::chrono::seconds(1);
}

void Connections::State::dispatch(ConnPtr& c, bool events) {
    if (events) {
        // fetch_add reserves a slot before the push: with streams 8 and 8 open, the ninth sees 8,
        // is refused and its reservation taken back.
        if (open_streams.fetch_add(1) >= limits.streams) {
            --open_streams;
            return refuse(c, 503, "Troppe pagine aperte sull'anteprima.");
        }
        if (!streams.push(c, limits.streams)) {
            --open_streams;
            refuse(c, 503, "Troppe pagine aperte sull'anteprima.");
        }
        return;
    }
    if (!requests.push(c, limits.queued)) refuse(c, 503, "Anteprima occupata: riprovare tra poco.");
}

void Connections::State::take_back() {
    std::vector<ConnPtr> back;
    {
        std::lock_guard lock(mutex);
        // Swapping holds the lock only for an exchange, so returning workers do not wait while
        // heads are checked.
        back.swap(returned);
    }
    for (auto& c : back) {
        if (!c->closing) {
            c->deadline = Clock::now() + limits.head_time;
            advance(c);  // a head that came with the last one is answered now, in order
        }
        // c is null here when advance handed it to a worker again.
        if (c) pending.push_back(std::move(c));
    }
}

// Busy sockets are shut under the lock, waking any worker blocked on a client, before the pools
// are joined.
void Connections::State::finish() {
    pending.clear();
    {
        std::lock_guard lock(mutex);
        returned.clear();
        for (const Socket* s : in_service) s->shut();
    }
    requests.stop();
    streams.stop();
}

void Connections::State::watch(const Socket* s, bool on) {
    std::lock_guard lock(mutex);
    if (!on) in_service.erase(s);
    else if (stopping) s->shut();
    else in_service.insert(s);
}

void Connections::State::give_back(ConnPtr c) {
    {
        std::lock_guard lock(mutex);
        // After stopping the connection is dropped and destroyed on return, closing it.
        if (stopping) return;
        returned.push_back(std::move(c));
    }
    waker.wake();
}

// Answers the connection's head, and any whole heads behind it, one after the other.
void Connections::State::serve(ConnPtr c, bool events) {
    watch(c->socket.get(), true);
    for (;;) {
        const std::size_t end = head_end(c->buffer);
        // With the default limit of 100 the hundredth answer is marked last, so its response ends
        // the connection.
        const bool last = stopping || ++c->answered >= limits.requests_per_connection;
        bool close = false;
        const bool ok = answer(*c->socket, std::string_view(c->buffer).substr(0, end), events, last, close);
        c->buffer.erase(0, end);
        // An event stream always ends its connection, as do a failure, a close asked by the answer
        // and the last allowed request; it goes back closing, drained for one second.
        if (!ok || close || last || events) {
            c->closing = true;
            c->buffer.clear();
            ::shutdown(sock(c->socket->handle()), ShutSend);
            c->deadline = Clock::now() + std::chrono::seconds(1);
            break;
        }
        // A whole pipelined head is answered on this worker; an incomplete, oversized, refused or
        // streaming one goes back to the polling thread's take_back.
        const std::size_t next = head_end(c->buffer);
        if (next == 0 || head_too_large(c->buffer, head_limits)) break;
        const HeadVerdict verdict = check_head(std::string_view(c->buffer).substr(0, next), port);
        if (verdict.status != 0 || verdict.events) break;  // the connections' thread refuses or streams it
    }
    watch(c->socket.get(), false);
    give_back(std::move(c));
}

Connections::Connections(std::intptr_t listener, int port, Answer answer, ConnectionLimits limits)
    : state_(std::make_unique<State>(listener, port, std::move(answer), limits)) {}

Connections::~Connections() = default;

void Connections::run() { state_->run(); }

// The flag is set before the wake, so the woken poll sees it and run finishes on its own thread.
void Connections::stop() {
    state_->stopping = true;
    state_->waker.wake();
}

}  // namespace sb::tool
