// The preview server's first look at each request head: what is served, and
// what is refused with which status, before any handler runs.

#include <gtest/gtest.h>

#include <string>

#include "tool/request_head.hpp"

namespace sb {
namespace {

// check_head compares the Host and Origin values against this port, as the own-origin and
// other-port cases show.
constexpr int Port = 8080;

// Each field must end in CRLF; the appended CRLF is the blank line that closes the head.
std::string head(const std::string& request_line, const std::string& fields) {
    return request_line + "\r\n" + fields + "\r\n";
}

TEST(RequestHead, ServesOnlyPlainRequestsFromThePageItself) {
    struct Case {
        const char* name;
        std::string head;
        int status;
    };
    const std::string host = "Host: 127.0.0.1:8080\r\n";
    // Status 0 means the request is served. Otherwise the cases expect 400 for malformed syntax,
    // 403 for a foreign host, origin or fetch site, and 405 for POST. The NUL case is built with
    // an explicit length of 27 so that the bytes after the NUL survive. "\x01" "b" is split into
    // two literals so that b is not read as part of the hex escape.
    const Case cases[] = {
        {"plain GET", head("GET /stato HTTP/1.1", host), 0},
        {"HEAD", head("HEAD / HTTP/1.1", host), 0},
        {"HTTP/1.0", head("GET / HTTP/1.0", host), 0},
        {"own origin", head("GET /stato HTTP/1.1", host + "Origin: http://127.0.0.1:8080\r\n"), 0},
        {"own origin by name", head("GET /stato HTTP/1.1", host + "Origin: http://LocalHost:8080\r\n"), 0},
        {"same-origin fetch", head("GET /stato HTTP/1.1", host + "Sec-Fetch-Site: same-origin\r\n"), 0},
        {"host names ignore case", head("GET / HTTP/1.1", "Host: LOCALHOST:8080\r\n"), 0},
        {"no body, said so", head("GET / HTTP/1.1", host + "Content-Length: 0\r\n"), 0},
        {"NUL in Host", head("GET / HTTP/1.1", std::string("Host: localhost\0.evil.com\r\n", 27)), 400},
        {"control character", head("GET / HTTP/1.1", host + "X-A: a\x01" "b\r\n"), 400},
        {"DEL", head("GET / HTTP/1.1", host + "X-A: \x7f\r\n"), 400},
        {"bare LF inside", head("GET / HTTP/1.1", host + "X-A: a\nX-B: b\r\n"), 400},
        {"bare CR inside", head("GET / HTTP/1.1", host + "X-A: a\rb\r\n"), 400},
        {"folded field", head("GET / HTTP/1.1", host + "X-A: a\r\n b\r\n"), 400},
        {"field without colon", head("GET / HTTP/1.1", host + "X-A\r\n"), 400},
        {"space before colon", head("GET / HTTP/1.1", host + "X-A : a\r\n"), 400},
        {"two Host fields", head("GET / HTTP/1.1", "Host: localhost\r\nHost: evil.example\r\n"), 400},
        {"no Host", head("GET / HTTP/1.1", "X-A: a\r\n"), 400},
        {"body on GET", head("GET /stato HTTP/1.1", host + "Content-Length: 45\r\n"), 400},
        {"chunked body on HEAD", head("HEAD / HTTP/1.1", host + "Transfer-Encoding: chunked\r\n"), 400},
        {"bad request line", head("GET  / HTTP/1.1", host), 400},
        {"absolute form", head("GET http://127.0.0.1:8080/ HTTP/1.1", host), 400},
        {"unknown version", head("GET / HTTP/2.0", host), 400},
        {"foreign host", head("GET / HTTP/1.1", "Host: 127.0.0.1.evil.example\r\n"), 403},
        {"foreign origin", head("GET /eventi HTTP/1.1", host + "Origin: https://evil.example\r\n"), 403},
        {"origin of another port", head("GET /stato HTTP/1.1", host + "Origin: http://127.0.0.1:3000\r\n"), 403},
        {"https origin", head("GET /stato HTTP/1.1", host + "Origin: https://127.0.0.1:8080\r\n"), 403},
        {"null origin", head("GET /stato HTTP/1.1", host + "Origin: null\r\n"), 403},
        {"cross-site fetch", head("GET /disegno.svg HTTP/1.1", host + "Sec-Fetch-Site: cross-site\r\n"), 403},
        {"POST", head("POST / HTTP/1.1", host + "Content-Length: 3\r\n"), 405},
    };
    for (const auto& c : cases) {
        const auto verdict = tool::check_head(c.head, Port);
        // The reason is streamed so a failing case shows why it was refused; the next check
        // requires it to be empty exactly when the request is served.
        EXPECT_EQ(verdict.status, c.status) << c.name << ": " << verdict.reason;
        EXPECT_EQ(verdict.reason.empty(), c.status == 0) << c.name;
    }
    // events is set only for a GET of the path /eventi, with any query ignored; HEAD and a longer
    // path leave it unset.
    EXPECT_TRUE(tool::check_head(head("GET /eventi?x=1 HTTP/1.1", host), Port).events);
    EXPECT_FALSE(tool::check_head(head("HEAD /eventi HTTP/1.1", host), Port).events);
    EXPECT_FALSE(tool::check_head(head("GET /eventi2 HTTP/1.1", host), Port).events);
}

TEST(RequestHead, EndsAtTheBlankLineAndIsBoundedBeforeItEnds) {
    // head_end returns 0 while no blank line has arrived. Otherwise it returns the offset just
    // past that line: 16 + 9 + 2 = 27, leaving "GET" for the next request.
    EXPECT_EQ(tool::head_end("GET / HTTP/1.1\r\nHost: a\r\n"), 0u);
    EXPECT_EQ(tool::head_end("GET / HTTP/1.1\r\nHost: a\r\n\r\nGET"), 27u);
    // Under the default limits, 64 fields followed by the blank line still fit.
    const tool::HeadLimits limits;
    std::string many = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 64; ++i) many += "X: 1\r\n";
    EXPECT_FALSE(tool::head_too_large(many + "\r\n", limits));
    // One field more, or one byte more, is refused before the head is even whole.
    EXPECT_TRUE(tool::head_too_large(many + "X: 1\r\n", limits));
    // A single unterminated value of limits.bytes bytes is already over the limit.
    EXPECT_TRUE(tool::head_too_large("GET / HTTP/1.1\r\nX: " + std::string(limits.bytes, 'a'), limits));
    // What follows a whole head is the next request's, not this one's.
    EXPECT_FALSE(tool::head_too_large("GET / HTTP/1.1\r\nHost: a\r\n\r\n" + std::string(limits.bytes, 'a'), limits));
    // refusal builds a whole response: a status line with the standard reason phrase, Connection:
    // close, and a Content-Length for its body.
    const std::string refused = tool::refusal(431, "troppe");
    // rfind with position 0 matches only at the start, so this checks the response begins with the
    // status line.
    EXPECT_EQ(refused.rfind("HTTP/1.1 431 Request Header Fields Too Large\r\n", 0), 0u) << refused;
    EXPECT_NE(refused.find("Connection: close\r\n"), std::string::npos);
    EXPECT_NE(refused.find("Content-Length: 7\r\n"), std::string::npos);
}

}  // namespace
}  // namespace sb
