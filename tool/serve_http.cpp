#include "tool/serve_http.hpp"

#include <httplib.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "tool/serve_page.hpp"

namespace sb::tool {
namespace {

// Enough threads for a few pages, each holding one event stream, plus their requests.
constexpr std::size_t Threads = 16;
constexpr int MaxStreams = 8;
// A comment this often: writing is how a client that went away is found, and its slot freed.
constexpr auto KeepAlive = std::chrono::seconds(1);

std::optional<double> number_param(const httplib::Request& req, const char* name) {
    if (!req.has_param(name)) return std::nullopt;
    const std::string text = req.get_param_value(name);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

void security_headers(httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; "
                   "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    res.set_header("Referrer-Policy", "no-referrer");
}

class HttpPreviewServer final : public PreviewServer {
public:
    explicit HttpPreviewServer(const LivePreview& live) : live_(live) {
        server_.new_task_queue = [] { return new httplib::ThreadPool(Threads); };
        server_.set_read_timeout(5, 0);
        server_.set_write_timeout(5, 0);
        server_.set_keep_alive_timeout(2);
        server_.set_payload_max_length(16 * 1024);
        server_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
            security_headers(res);
            if (!loopback_host(req.get_header_value("Host"))) {
                res.status = 403;
                res.set_content("Host non consentito: l'anteprima risponde solo a 127.0.0.1 e localhost.\n",
                                "text/plain; charset=utf-8");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (req.method != "GET" && req.method != "HEAD") {
                res.status = 405;
                res.set_content("Metodo non consentito.\n", "text/plain; charset=utf-8");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.body.empty())
                res.set_content(res.status == 404 ? "Pagina inesistente.\n" : "Richiesta non valida.\n",
                                "text/plain; charset=utf-8");
        });
        routes();
    }

    bool bind(const ServeSettings& settings, std::string& problem) {
        if (settings.port == 0) {
            port_ = server_.bind_to_any_port("127.0.0.1");
            if (port_ > 0) return true;
        } else {
            const int tries = settings.port_given ? 1 : 20;
            for (int p = settings.port; p < settings.port + tries && p <= 65535; ++p)
                if (server_.bind_to_port("127.0.0.1", p)) {
                    port_ = p;
                    return true;
                }
        }
        problem = settings.port_given ? "la porta " + std::to_string(settings.port) + " di 127.0.0.1 è occupata"
                                      : "nessuna porta libera su 127.0.0.1 da " + std::to_string(settings.port);
        return false;
    }

    int port() const override { return port_; }
    bool serve() override { return server_.listen_after_bind(); }
    void stop() override { server_.stop(); }

private:
    void routes() {
        server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(preview_page_html()), "text/html; charset=utf-8");
        });
        server_.Get("/pagina.js", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(preview_page_script()), "text/javascript; charset=utf-8");
        });
        server_.Get("/stato", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(live_.status_json(), "application/json; charset=utf-8");
        });
        server_.Get("/disegno.svg", [this](const httplib::Request& req, httplib::Response& res) {
            PlotView view;
            view.from = number_param(req, "da");
            view.to = number_param(req, "a");
            view.highlight = number_param(req, "segno");
            view.progressive = req.get_param_value("progressiva") == "1";
            res.set_content(live_.drawing_svg(view), "image/svg+xml; charset=utf-8");
        });
        server_.Get("/eventi", [this](const httplib::Request&, httplib::Response& res) { events(res); });
    }

    // Server-Sent Events: the version at once, then each new one; a comment line
    // now and then finds clients that went away.
    void events(httplib::Response& res) {
        if (streams_.fetch_add(1) >= MaxStreams) {
            streams_.fetch_sub(1);
            res.status = 503;
            res.set_content("Troppe pagine aperte sull'anteprima.\n", "text/plain; charset=utf-8");
            return;
        }
        auto seen = std::make_shared<unsigned long long>(0);
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, seen](std::size_t, httplib::DataSink& sink) {
                const unsigned long long now = live_.wait_change(*seen, KeepAlive);
                if (live_.stopping()) {
                    sink.done();
                    return true;
                }
                const std::string message =
                    now != *seen ? "event: versione\ndata: " + std::to_string(now) + "\n\n" : ": ancora qui\n\n";
                *seen = now;
                return sink.write(message.data(), message.size());
            },
            [this](bool) { streams_.fetch_sub(1); });
    }

    const LivePreview& live_;
    httplib::Server server_;
    int port_ = 0;
    std::atomic<int> streams_{0};
};

}  // namespace

std::unique_ptr<PreviewServer> make_preview_server(const LivePreview& live, const ServeSettings& settings,
                                                   std::string& problem) {
    auto server = std::make_unique<HttpPreviewServer>(live);
    if (!server->bind(settings, problem)) return nullptr;
    return server;
}

}  // namespace sb::tool
