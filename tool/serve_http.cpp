#include "tool/serve_http.hpp"

#include <httplib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "tool/request_head.hpp"
#include "tool/serve_connections.hpp"
#include "tool/serve_page.hpp"

namespace sb::tool {
namespace {

// A comment this often: writing is how a client that went away is found, and its slot freed.
constexpr auto KeepAlive = std::chrono::seconds(1);

std::optional<double> number_param(const httplib::Request& req, const char* name) {
    if (!req.has_param(name)) return std::nullopt;
    const std::string text = req.get_param_value(name);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod must consume the whole text and give a finite value: "12.5" gives 12.5, while "12x",
    // "" and "inf" give nullopt.
    if (text.empty() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

void security_headers(httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    // Only same-origin scripts, styles, requests and images, plus data: images, are allowed, and
    // no page may frame this one.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; "
                   "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    res.set_header("Referrer-Policy", "no-referrer");
}

// One request whose head the connections already read and checked: httplib
// reads it from memory, never from the socket, so that a body or a second
// request behind it is never taken for part of this one, and writes to the
// socket within `limit` (the whole response, or each write of a stream).
class HeadStream final : public httplib::Stream {
public:
    HeadStream(const Socket& socket, std::string_view head, std::chrono::milliseconds limit, bool per_write)
        : socket_(socket), head_(head), limit_(limit), per_write_(per_write), deadline_(Clock::now() + limit) {}
    // True until every head byte has gone to httplib; afterwards read returns 0, as at a socket's
    // end.
    bool is_readable() const override { return at_ < head_.size(); }
    bool is_writable() const override {
        // A stream gets a fresh limit for each write, while an ordinary response shares the one
        // deadline fixed at construction.
        const auto until = per_write_ ? Clock::now() + limit_ : deadline_;
        return socket_.wait_writable(until);
    }
    ssize_t read(char* ptr, std::size_t size) override {
        const std::size_t n = std::min(size, head_.size() - at_);
        std::memcpy(ptr, head_.data() + at_, n);
        at_ += n;
        return static_cast<ssize_t>(n);
    }
    // All of it or nothing, as a blocking socket would: the library does not always look at a short count.
    ssize_t write(const char* ptr, std::size_t size) override {
        std::size_t sent = 0;
        while (sent < size) {
            if (!is_writable()) return -1;
            // A 0 from send_some, nothing fitting now, loops back to wait for writability.
            const long n = socket_.send_some(ptr + sent, size - sent);
            if (n < 0) return -1;
            sent += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 0;
    }
    socket_t socket() const override { return static_cast<socket_t>(socket_.handle()); }

private:
    const Socket& socket_;
    std::string_view head_;
    std::size_t at_ = 0;
    std::chrono::milliseconds limit_;
    bool per_write_;
    Clock::time_point deadline_;
};

// httplib's routing and responses, fed one checked head at a time.
class Routes final : public httplib::Server {
public:
    bool answer(const Socket& socket, std::string_view head, bool events, bool closing, bool& close) {
        // Event streams get 5 s for each write, other responses 10 s for everything.
        HeadStream stream(socket, head, events ? std::chrono::seconds(5) : std::chrono::seconds(10), events);
        bool closed = false;
        // `closing` goes in as httplib's close-connection flag, so the last allowed request is
        // answered as ending the connection.
        const bool ok = process_request(stream, closing, closed, [](httplib::Request&) {});
        close = closed || !ok;
        return ok;
    }
    std::intptr_t listener() const { return static_cast<std::intptr_t>(svr_sock_.load()); }
    // From now on an event stream sees the server ending; the socket itself is the caller's to close.
    void forget_listener() { svr_sock_ = INVALID_SOCKET; }
};

class HttpPreviewServer final : public PreviewServer {
public:
    explicit HttpPreviewServer(const LivePreview& live) : live_(live) {
        // httplib applies this to the listening socket when binding.
        routes_.set_socket_options([](socket_t sock) { exclusive_listener(static_cast<std::intptr_t>(sock)); });
        // Returning Unhandled lets routing go on once the headers are set.
        routes_.set_pre_routing_handler([](const httplib::Request&, httplib::Response& res) {
            security_headers(res);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        routes_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            // Only error responses left without a body get a text: 404 one message, every other
            // status the other.
            if (res.body.empty())
                res.set_content(res.status == 404 ? "Pagina inesistente.\n" : "Richiesta non valida.\n",
                                "text/plain; charset=utf-8");
        });
        routes();
    }

    bool bind(const ServeSettings& settings, std::string& problem) {
        if (settings.port == 0) {
            port_ = routes_.bind_to_any_port("127.0.0.1");
        } else {
            // A chosen port is tried once, otherwise 20 in a row: with 8080 busy, 8081 to 8099
            // follow, never past 65535, stopping at the first that binds.
            const int tries = settings.port_given ? 1 : 20;
            for (int p = settings.port; p < settings.port + tries && p <= 65535 && port_ <= 0; ++p)
                if (routes_.bind_to_port("127.0.0.1", p)) port_ = p;
        }
        if (port_ > 0) {
            // Kept for the destructor, since stop makes routes_ forget its copy.
            listener_ = routes_.listener();
            connections_ = std::make_unique<Connections>(
                routes_.listener(), port_,
                [this](const Socket& s, std::string_view head, bool events, bool closing, bool& close) {
                    return routes_.answer(s, head, events, closing, close);
                });
            return true;
        }
        problem = settings.port_given
                      ? "la porta " + std::to_string(settings.port) +
                            " di 127.0.0.1 è già in uso (forse da un'altra anteprima): sceglierne un'altra con --port, "
                            "o --port 0 per una porta libera qualsiasi"
                      : "nessuna porta libera su 127.0.0.1 da " + std::to_string(settings.port) + " a " +
                            std::to_string(std::min(settings.port + 19, 65535)) + ": indicarne una con --port";
        return false;
    }

    int port() const override { return port_; }
    ~HttpPreviewServer() override {
        if (listener_ != -1) close_socket_handle(listener_);
    }

    bool serve() override {
        // Blocks the calling thread until stop; every connection is closed and every worker joined
        // by then.
        connections_->run();
        return true;
    }
    void stop() override {
        routes_.forget_listener();
        connections_->stop();
    }

private:
    void routes() {
        routes_.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(preview_page_html()), "text/html; charset=utf-8");
        });
        routes_.Get("/pagina.js", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(preview_page_script()), "text/javascript; charset=utf-8");
        });
        routes_.Get("/stato", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(live_.status_json(), "application/json; charset=utf-8");
        });
        routes_.Get("/disegno.svg", [this](const httplib::Request& req, httplib::Response& res) {
            PlotView view;
            view.from = number_param(req, "da");
            view.to = number_param(req, "a");
            view.highlight = number_param(req, "segno");
            view.progressive = req.get_param_value("progressiva") == "1";
            res.set_content(live_.drawing_svg(view), "image/svg+xml; charset=utf-8");
        });
        routes_.Get("/eventi", [this](const httplib::Request&, httplib::Response& res) { events(res); });
    }

    // Server-Sent Events: the version at once, then each new one; a comment line
    // now and then finds clients that went away. The connections keep the count of streams.
    void events(httplib::Response& res) {
        // Shared so that the provider, called again for each chunk, remembers the last version
        // sent.
        auto seen = std::make_shared<unsigned long long>(0);
        res.set_chunked_content_provider("text/event-stream", [this, seen](std::size_t, httplib::DataSink& sink) {
            // Waits at most KeepAlive for a version other than *seen.
            const unsigned long long now = live_.wait_change(*seen, KeepAlive);
            if (live_.stopping()) {
                // At stop the stream ends cleanly so its worker returns.
                sink.done();
                return true;
            }
            const std::string message =
                now != *seen ? "event: versione\ndata: " + std::to_string(now) + "\n\n" : ": ancora qui\n\n";
            *seen = now;
            // A failed write, from a client that went away, ends the provider and with it the
            // stream.
            return sink.write(message.data(), message.size());
        });
    }

    const LivePreview& live_;
    Routes routes_;
    int port_ = 0;
    std::intptr_t listener_ = -1;  // closed last, once no thread waits on it
    std::unique_ptr<Connections> connections_;
};

}  // namespace

std::unique_ptr<PreviewServer> make_preview_server(const LivePreview& live, const ServeSettings& settings,
                                                   std::string& problem) {
    auto server = std::make_unique<HttpPreviewServer>(live);
    // On failure the server is destroyed, with `problem` already set by bind.
    if (!server->bind(settings, problem)) return nullptr;
    return server;
}

}  // namespace sb::tool
