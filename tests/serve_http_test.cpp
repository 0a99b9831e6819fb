// The preview server on a real socket, on 127.0.0.1 only: strict parsing,
// slow and flooding clients bounded in count and time, room for the event
// streams, one server per port, and an end that no client can put off.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/folder_lock.hpp"
#include "test_support.hpp"
#include "tool/live_build.hpp"
#include "tool/live_preview.hpp"
#include "tool/serve_http.hpp"

namespace sb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// ---- a plain client ----------------------------------------------------------

class Client {
public:
    explicit Client(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    bool connected() const { return connected_; }
    bool send(const std::string& bytes) const {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // What arrives until the server closes the connection or `wait` passes.
    std::string read_all(std::chrono::milliseconds wait = 5s) const {
        return read_while([](const std::string&) { return true; }, wait);
    }
    // What arrives until it holds `part`.
    std::string read_until(const std::string& part, std::chrono::milliseconds wait = 5s) const {
        return read_while([&](const std::string& got) { return got.find(part) == std::string::npos; }, wait);
    }
    // Whether the server closed the connection within `wait`.
    bool closed_within(std::chrono::milliseconds wait) const {
        const auto until = Clock::now() + wait;
        char bytes[4096];
        while (Clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && ::recv(fd_, bytes, sizeof bytes, 0) <= 0) return true;
        }
        return false;
    }

private:
    template <class More>
    std::string read_while(More more, std::chrono::milliseconds wait) const {
        std::string got;
        const auto until = Clock::now() + wait;
        char bytes[65536];
        while (more(got) && Clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(fd_, bytes, sizeof bytes, 0);
            if (n <= 0) break;
            got.append(bytes, static_cast<std::size_t>(n));
        }
        return got;
    }

    int fd_;
    bool connected_ = false;
};

// The status of each response in `replies`, in order.
std::vector<int> statuses(const std::string& replies) {
    std::vector<int> found;
    for (std::size_t at = replies.find("HTTP/1.1 "); at != std::string::npos; at = replies.find("HTTP/1.1 ", at + 1))
        found.push_back(std::stoi(replies.substr(at + 9, 3)));
    return found;
}

std::string get(const std::string& path, const std::string& fields = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields + "\r\n";
}

// An ordinary request on a connection of its own, answered within `wait`.
bool answered(int port, std::chrono::milliseconds wait) {
    Client c(port);
    return c.send(get("/stato", "Connection: close\r\n")) && statuses(c.read_until("\r\n\r\n", wait)) == std::vector<int>{200};
}

// Connections that send a request head one byte at a time, never finishing it.
class Tricklers {
public:
    Tricklers(int port, std::size_t count, std::chrono::milliseconds pace) {
        for (std::size_t i = 0; i < count; ++i) clients_.push_back(std::make_unique<Client>(port));
        thread_ = std::thread([this, pace] {
            const std::string head = get("/stato");
            for (std::size_t at = 0; !stop_ && at < head.size() - 1; ++at) {
                for (auto& c : clients_) c->send(head.substr(at, 1));
                for (auto waited = 0ms; !stop_ && waited < pace; waited += 10ms) std::this_thread::sleep_for(10ms);
            }
        });
    }
    ~Tricklers() {
        stop_ = true;
        thread_.join();
    }

private:
    std::vector<std::unique_ptr<Client>> clients_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// ---- the server in this process ------------------------------------------------

class PreviewServer : public ::testing::Test {
protected:
    void SetUp() override {
        tool::LiveResult r;
        r.clock = "12:00:00";
        live_.publish(r);
        std::string problem;
        server_ = tool::make_preview_server(live_, {0, true}, problem);
        if (!server_) GTEST_SKIP() << problem;
        port_ = server_->port();
        serving_ = std::thread([this] { server_->serve(); });
    }
    void TearDown() override {
        if (server_ && serving_.joinable()) stop();
    }
    // Stops as cmd_serve does; how long serve() took to return.
    Clock::duration stop() {
        const auto started = Clock::now();
        live_.stop();
        server_->stop();
        serving_.join();
        return Clock::now() - started;
    }

    tool::LivePreview live_;
    std::unique_ptr<tool::PreviewServer> server_;
    int port_ = 0;
    std::thread serving_;
};

TEST_F(PreviewServer, AnswersInOrderAndRefusesWhatIsNotPlain) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> statuses;
    };
    const std::string close = "Connection: close\r\n";
    const Case cases[] = {
        {"two pipelined requests", get("/stato") + get("/", close), {200, 200}},
        {"a GET whose body is a request", get("/stato", "Content-Length: 45\r\n") + get("/disegno.svg"), {400}},
        {"a good request, then a bad one", get("/stato") + get("/", "Host: evil.example\r\n"), {200, 400}},
        {"NUL in Host", "GET / HTTP/1.1\r\nHost: localhost" + std::string(1, '\0') + ".evil.com\r\n\r\n", {400}},
        {"two Host fields", "GET / HTTP/1.1\r\nHost: localhost\r\nHost: evil.example\r\n\r\n", {400}},
        {"host name in capitals", "GET /stato HTTP/1.1\r\nHost: LOCALHOST\r\nConnection: close\r\n\r\n", {200}},
        {"foreign origin, page", get("/", "Origin: https://evil.example\r\n"), {403}},
        {"foreign origin, status", get("/stato", "Origin: https://evil.example\r\n"), {403}},
        {"foreign origin, drawing", get("/disegno.svg", "Origin: https://evil.example\r\n"), {403}},
        {"cross-site, events", get("/eventi", "Sec-Fetch-Site: cross-site\r\n"), {403}},
        {"a thousand fields", get("/", [] {
             std::string many;
             for (int i = 0; i < 1000; ++i) many += "X-" + std::to_string(i) + ": 1\r\n";
             return many;
         }()), {431}},
        {"one long field", get("/", "X-A: " + std::string(9000, 'a') + "\r\n"), {431}},
        {"POST", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc", {405}},
    };
    for (const auto& c : cases) {
        Client client(port_);
        ASSERT_TRUE(client.connected());
        client.send(c.bytes);
        const std::string replies = client.read_all();
        EXPECT_EQ(statuses(replies), c.statuses) << c.name << "\n" << replies.substr(0, 300);
        EXPECT_EQ(replies.find("<svg"), std::string::npos) << c.name;
    }
}

TEST_F(PreviewServer, AWholeHeadMustComeInTime) {
    Client slow(port_), silent(port_);
    slow.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    const auto started = Clock::now();
    EXPECT_EQ(statuses(slow.read_all(10s)), std::vector<int>{408});
    EXPECT_LT(Clock::now() - started, 7s);
    // A connection that says nothing at all is closed, quietly.
    EXPECT_TRUE(silent.closed_within(2s));
}

// Clients that trickle or say nothing hold no worker: others are answered at once.
TEST_F(PreviewServer, SlowClientsDoNotStarveTheOthers) {
    Tricklers trickling(port_, 16, 300ms);
    std::vector<std::unique_ptr<Client>> halves;
    for (int i = 0; i < 40; ++i) {
        halves.push_back(std::make_unique<Client>(port_));
        halves.back()->send("GET /stato HTTP/1.1\r\n");
    }
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(answered(port_, 3s)) << i;
}

// The event streams have workers of their own: eight of them leave the requests
// room, a ninth is refused at once, and foreign pages take no slot.
TEST_F(PreviewServer, EventStreamsHaveRoomBesideTheRequests) {
    std::vector<std::unique_ptr<Client>> foreign;
    for (int i = 0; i < 8; ++i) {
        foreign.push_back(std::make_unique<Client>(port_));
        foreign.back()->send(get("/eventi", "Origin: https://evil.example\r\n"));
        EXPECT_EQ(statuses(foreign.back()->read_all()), std::vector<int>{403});
    }
    std::vector<std::unique_ptr<Client>> streams;
    for (int i = 0; i < 8; ++i) {
        streams.push_back(std::make_unique<Client>(port_));
        streams.back()->send(get("/eventi"));
        EXPECT_NE(streams.back()->read_until("event: versione").find("event: versione"), std::string::npos) << i;
    }
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(answered(port_, 3s)) << i;
    Client ninth(port_);
    ninth.send(get("/eventi"));
    EXPECT_EQ(statuses(ninth.read_all()), std::vector<int>{503});
}

TEST_F(PreviewServer, StopClosesEveryConnectionWhateverTheClientsDo) {
    Tricklers trickling(port_, 16, 300ms);
    std::vector<std::unique_ptr<Client>> streams;
    for (int i = 0; i < 8; ++i) {
        streams.push_back(std::make_unique<Client>(port_));
        streams.back()->send(get("/eventi"));
        streams.back()->read_until("event: versione");
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(stop(), 2s);
    for (const auto& s : streams) EXPECT_TRUE(s->closed_within(1s));
}

TEST_F(PreviewServer, OnePortHasOneServer) {
    tool::LivePreview other;
    std::string problem;
    EXPECT_EQ(tool::make_preview_server(other, {port_, true}, problem), nullptr);
    EXPECT_NE(problem.find("la porta " + std::to_string(port_) + " di 127.0.0.1 è già in uso"), std::string::npos)
        << problem;
    // Without a port of the user's, the next one that is really free.
    const auto next = tool::make_preview_server(other, {port_, false}, problem);
    ASSERT_NE(next, nullptr) << problem;
    EXPECT_NE(next->port(), port_);
}

// ---- the command --------------------------------------------------------------

// A port nobody listens on now.
int free_port() {
    tool::LivePreview live;
    std::string problem;
    const auto probe = tool::make_preview_server(live, {0, true}, problem);
    return probe ? probe->port() : 0;
}

pid_t start_serve(const fs::path& dir, std::vector<std::string> extra) {
    std::vector<std::string> args = {SB_TOOL_PATH, "serve", "--route", "Canicattì_ZivuzodazI_linea.txt",
                                     "--service", "Canicattì_ZivuzodazI_823-.txt", "--no-open"};
    args.insert(args.end(), extra.begin(), extra.end());
    return test::start_process(std::move(args), dir, dir / "serve");
}

// The exit status once the process ended, or nullopt when it is still there after `wait`.
std::optional<int> ended_within(pid_t pid, std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (Clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

class ServeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(test::run_process({SB_TOOL_PATH, "descriptions", "--out", "."}, dir_.path()).status, 0);
        port_ = free_port();
        if (port_ == 0) GTEST_SKIP() << "questa build non ha il server dell'anteprima";
    }
    // Started and answering.
    pid_t serve(std::vector<std::string> extra) {
        extra.insert(extra.end(), {"--port", std::to_string(port_)});
        const pid_t pid = start_serve(dir_.path(), extra);
        for (int i = 0; i < 200 && !answered(port_, 1s); ++i) std::this_thread::sleep_for(50ms);
        return pid;
    }

    test::TempDir dir_;
    int port_ = 0;
};

TEST_F(ServeCommand, SigtermEndsItWithinTwoSecondsWhateverTheClientsDo) {
    const pid_t pid = serve({});
    {
        Tricklers trickling(port_, 16, 300ms);
        std::vector<std::unique_ptr<Client>> streams;
        for (int i = 0; i < 8; ++i) {
            streams.push_back(std::make_unique<Client>(port_));
            streams.back()->send(get("/eventi"));
        }
        std::this_thread::sleep_for(500ms);
        ::kill(pid, SIGTERM);
        EXPECT_EQ(ended_within(pid, 2500ms), 0);
    }
    if (!ended_within(pid, 0ms)) ::kill(pid, SIGKILL), ended_within(pid, 5s);
}

// Nothing is compiled or written by a serve that cannot have its port.
TEST_F(ServeCommand, APortInUseEndsItBeforeAnyFileIsWritten) {
    tool::LivePreview live;
    std::string problem;
    const auto holder = tool::make_preview_server(live, {port_, true}, problem);
    ASSERT_NE(holder, nullptr) << problem;
    const auto run = test::run_process({SB_TOOL_PATH, "serve", "--route", "Canicattì_ZivuzodazI_linea.txt", "--service",
                                        "Canicattì_ZivuzodazI_823-.txt", "--no-open", "--out", "nuova", "--port",
                                        std::to_string(port_)},
                                       dir_.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("è già in uso"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("compilato"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(dir_ / "nuova"));
}

// While --out waits for a folder another run holds, the page already has the
// compile and says the files wait; the end of the preview ends the wait.
TEST_F(ServeCommand, FilesWaitingForTheirFolderDoNotHoldThePageOrTheEnd) {
    fs::create_directory(dir_ / "out");
    FolderLock other_run;
    ASSERT_EQ(other_run.acquire(dir_ / "out", 0ms, [] {}), 0);
    const pid_t pid = serve({"--out", "out"});
    Client page(port_);
    std::string status;
    for (int i = 0; i < 100 && status.find("attendono la cartella") == std::string::npos; ++i) {
        Client c(port_);
        c.send(get("/stato", "Connection: close\r\n"));
        status = c.read_all(2s);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(status.find("\"files_waiting\":true"), std::string::npos) << status;
    EXPECT_NE(status.find("0 errori, 0 avvisi; i file binari attendono la cartella"), std::string::npos) << status;
    ::kill(pid, SIGTERM);
    EXPECT_EQ(ended_within(pid, 2500ms), 0);
    if (!ended_within(pid, 0ms)) ::kill(pid, SIGKILL), ended_within(pid, 5s);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), 1);  // the lock alone
}

// The peak memory of process `pid`, in MB, from /proc; 0 where there is none.
long peak_megabytes(pid_t pid) {
    const std::string status = test::slurp("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::stol(status.substr(at + 6)) / 1024;
}

// make stress: 64 clients trickling one byte a second and four sending a
// million header lines each; five ordinary requests are each answered within a
// second, the floods cost no memory to speak of, and SIGTERM still ends it.
TEST_F(ServeCommand, DISABLED_StressTricklersAndHeaderFloods) {
    const pid_t pid = serve({});
    {
        Tricklers trickling(port_, 64, 1000ms);
        std::vector<std::vector<int>> flooded(4);
        std::vector<std::thread> floods;
        for (auto& replies : flooded)
            floods.emplace_back([&] {
                Client c(port_);
                std::string lines = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
                for (int i = 0; i < 1000; ++i) lines += "X-Riga: 1\r\n";
                for (int sent = 0; sent < 1000 && c.send(lines); ++sent) lines.erase(0, lines.find("X-Riga"));
                replies = statuses(c.read_all(3s));
            });
        std::this_thread::sleep_for(500ms);
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(answered(port_, 1s)) << i;
        for (auto& f : floods) f.join();
        for (const auto& replies : flooded) EXPECT_LE(replies.size(), 1u);  // 431, or closed before it could read it
        EXPECT_LT(peak_megabytes(pid), 100);
        std::cout << "peak: " << peak_megabytes(pid) << " MB" << std::endl;
        const auto started = Clock::now();
        ::kill(pid, SIGTERM);
        EXPECT_EQ(ended_within(pid, 3s), 0);
        std::cout << "SIGTERM: " << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()
                  << " ms" << std::endl;
    }
    if (!ended_within(pid, 0ms)) ::kill(pid, SIGKILL), ended_within(pid, 5s);
}

}  // namespace
}  // namespace sb

#endif  // POSIX: the Windows build runs the server's checks in request_head_test.cpp
