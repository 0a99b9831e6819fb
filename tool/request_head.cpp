/*
 * Checks a raw HTTP request head before the preview server answers it, and builds refusal
 * responses. The caller first waits until head_end finds the blank line, using head_too_large to
 * give up early. check_head then scans for control bytes, splits the head into CR LF lines, and
 * validates the request line. It collects the fields into a lower-cased multimap and applies the
 * field rules: a single loopback Host, the server's own Origin, no cross-site fetch, and no body.
 * Only then does it judge the method. A nonzero status in the verdict goes to refusal(), which
 * writes a complete response that closes the connection.
 */
#include "tool/request_head.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <vector>

namespace sb::tool {
namespace {

constexpr std::string_view LineEnd = "\r\n";

// Tab is the only byte below 0x20 allowed, and DEL is refused. Bytes 0x80 and above pass, so UTF-8
// text in a target or value is not rejected here.
bool is_control(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && c != '\t') || b == 0x7F;
}

// Visible ASCII other than the separator characters. Header names must consist of these alone.
bool is_token_char(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b < 0x7F && std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The head's lines without their CR LF, the blank line left out.
std::vector<std::string_view> lines_of(std::string_view head) {
    std::vector<std::string_view> lines;
    while (!head.empty()) {
        const std::size_t end = head.find(LineEnd);
        const std::string_view line = head.substr(0, end);
        // An empty line is the blank line that ends the head. Stopping there keeps any bytes after
        // it from being read as fields.
        if (line.empty()) break;
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        head.remove_prefix(end + LineEnd.size());
    }
    return lines;
}

// The third member is events, always false for a refusal.
HeadVerdict refuse(int status, std::string reason) { return {status, std::move(reason), false}; }

// Fields by lower-case name; every value of a repeated field is kept.
using Fields = std::multimap<std::string, std::string_view>;

// Index 0 is the request line, so fields start at index 1. A line without a colon uses the whole
// line as its name and is refused. Values keep no surrounding spaces or tabs.
std::optional<HeadVerdict> read_fields(const std::vector<std::string_view>& lines, Fields& fields) {
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t colon = line.find(':');
        const std::string_view name = line.substr(0, colon);
        if (colon == std::string_view::npos || name.empty() || !std::all_of(name.begin(), name.end(), is_token_char))
            return refuse(400, "riga d'intestazione non valida");
        fields.emplace(lowered(name), trimmed(line.substr(colon + 1)));
    }
    return std::nullopt;
}

// The one value of a field that may appear once; nullopt when absent, "\n" (never a value) when repeated.
std::optional<std::string_view> single(const Fields& fields, const std::string& name) {
    const auto [first, last] = fields.equal_range(name);
    if (first == last) return std::nullopt;
    // "\n" can never be a real value: check_head refuses any lone LF before the fields are read,
    // and lines are split at CR LF.
    if (std::next(first) != last) return std::string_view("\n");
    return first->second;
}

// "http://" and a loopback host naming `port` (80 when it names none).
bool own_origin(std::string_view origin, int port) {
    constexpr std::string_view scheme = "http://";
    if (lowered(origin.substr(0, scheme.size())) != scheme) return false;
    const std::string_view host = origin.substr(scheme.size());
    if (!loopback_host(host)) return false;
    const std::size_t close = host.rfind(']');
    const std::size_t colon = host.find(':', close == std::string_view::npos ? 0 : close);
    const std::string_view given = colon == std::string_view::npos ? "80" : host.substr(colon + 1);
    return given == std::to_string(port);
}

// Host is checked before Origin, so a missing or foreign host is reported first. Any refusal here
// comes before the method check in check_head.
std::optional<HeadVerdict> check_fields(const Fields& fields, bool body_allowed, int port) {
    const auto host = single(fields, "host");
    if (!host) return refuse(400, "manca l'intestazione Host");
    if (*host == "\n") return refuse(400, "intestazione Host ripetuta");
    if (!loopback_host(*host))
        return refuse(403, "Host non consentito: l'anteprima risponde solo a 127.0.0.1 e localhost.");
    const auto origin = single(fields, "origin");
    if (origin && !own_origin(*origin, port))
        return refuse(403, "richiesta da un'altra origine: l'anteprima risponde solo alla propria pagina.");
    // Every Sec-Fetch-Site value is examined, so one "cross-site" among repeats is enough to
    // refuse.
    for (const auto& [name, value] : fields)
        if (name == "sec-fetch-site" && lowered(value) == "cross-site")
            return refuse(403, "richiesta da un altro sito: l'anteprima risponde solo alla propria pagina.");
    if (fields.count("transfer-encoding") > 0) return refuse(400, "una richiesta dell'anteprima non ha corpo");
    const auto length = single(fields, "content-length");
    // A length must be digits. For GET and HEAD it must also be all zeros, so "0" and "000" pass
    // and "5" is refused. Other methods pass this check but are refused with 405 later.
    if (length && (!all_digits(*length) || (!body_allowed && length->find_first_not_of('0') != std::string_view::npos)))
        return refuse(400, "una richiesta dell'anteprima non ha corpo");
    return std::nullopt;
}

}  // namespace

// A head can never end at offset 0, since the blank line alone makes 4 bytes, so 0 safely means
// "not yet whole".
std::size_t head_end(std::string_view buffer) {
    const std::size_t blank = buffer.find("\r\n\r\n");
    return blank == std::string_view::npos ? 0 : blank + 4;
}

bool head_too_large(std::string_view buffer, const HeadLimits& limits) {
    const std::size_t end = head_end(buffer);
    const std::string_view head = end == 0 ? buffer : buffer.substr(0, end);
    if (head.size() > limits.bytes) return true;
    std::size_t lines = 0;
    // Counts every CR LF, including each of the two in the final blank line. For example, "GET /
    // HTTP/1.1\r\nHost: x\r\n\r\n" has 3, minus 2, giving 1 field. A partial head subtracts only
    // the request line's CR LF, because its last, unfinished line has none.
    for (std::size_t at = head.find(LineEnd); at != std::string_view::npos; at = head.find(LineEnd, at + 2)) ++lines;
    // The request line and the blank line are not fields.
    const std::size_t fields = lines - std::min<std::size_t>(lines, end == 0 ? 1 : 2);
    return fields > limits.fields;
}

HeadVerdict check_head(std::string_view head, int port) {
    // Scans all bytes except the head's final CR LF. Each CR LF pair is skipped as a unit, so a
    // lone CR, a lone LF or any other control byte causes a refusal.
    const std::string_view body = head.substr(0, head.size() >= 2 ? head.size() - 2 : 0);
    for (std::size_t i = 0; i < body.size(); ++i) {
        const bool line_end = body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n';
        if (line_end) {
            ++i;
            continue;
        }
        if (is_control(body[i])) return refuse(400, "carattere di controllo nella richiesta");
    }
    const std::vector<std::string_view> lines = lines_of(head);
    if (lines.empty()) return refuse(400, "richiesta vuota");
    // lines_of never yields an empty line, so front() is always valid here.
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (lines[i].front() == ' ' || lines[i].front() == '\t') return refuse(400, "intestazione su più righe");

    const std::string_view request = lines.front();
    // The request line must contain exactly two spaces, so "GET  / HTTP/1.1" or a target
    // containing a space is refused.
    const std::size_t first = request.find(' '), second = request.find(' ', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos ||
        request.find(' ', second + 1) != std::string_view::npos)
        return refuse(400, "riga di richiesta non valida");
    const std::string_view method = request.substr(0, first), target = request.substr(first + 1, second - first - 1),
                           version = request.substr(second + 1);
    if ((version != "HTTP/1.1" && version != "HTTP/1.0") || target.empty() || target.front() != '/')
        return refuse(400, "riga di richiesta non valida");
    Fields fields;
    if (auto bad = read_fields(lines, fields)) return *bad;
    const bool readable = method == "GET" || method == "HEAD";
    // Bodies are allowed only for methods that are not GET or HEAD, and those are refused with 405
    // only after the field checks. So a cross-origin POST gets 403, not 405.
    if (auto bad = check_fields(fields, !readable, port)) return *bad;
    if (!readable) return refuse(405, "Metodo non consentito.");
    HeadVerdict ok;
    // The query string is ignored: "GET /eventi?x=1 HTTP/1.1" asks for the event stream, but HEAD
    // /eventi does not.
    ok.events = method == "GET" && target.substr(0, target.find('?')) == "/eventi";
    return ok;
}

std::string refusal(int status, const std::string& reason) {
    // Statuses not in the map get the phrase "Error". Content-Length counts the bytes of the
    // reason plus its trailing newline.
    static const std::map<int, const char*> phrases = {{400, "Bad Request"},     {403, "Forbidden"},
                                                       {405, "Method Not Allowed"}, {408, "Request Timeout"},
                                                       {431, "Request Header Fields Too Large"},
                                                       {503, "Service Unavailable"}};
    const auto phrase = phrases.find(status);
    const std::string body = reason + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + (phrase != phrases.end() ? phrase->second : "Error") +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n" + body;
}

bool loopback_host(std::string_view host) {
    // The port, if any, is ours to check only as digits: the socket already chose it.
    std::string_view name = host;
    // A bracketed IPv6 host may be followed only by nothing or by ":" and digits. For example,
    // "[::1]:8080" keeps "[::1]" and "[::1]x" is refused.
    if (!name.empty() && name.front() == '[') {
        const auto close = name.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view rest = name.substr(close + 1);
        name = name.substr(0, close + 1);
        if (!rest.empty() && (rest.front() != ':' || !all_digits(rest.substr(1)))) return false;
    } else if (const auto colon = name.find(':'); colon != std::string_view::npos) {
        // A bare "localhost:" is refused, because all_digits rejects the empty port.
        if (!all_digits(name.substr(colon + 1))) return false;
        name = name.substr(0, colon);
    }
    const std::string lower = lowered(name);
    return lower == "127.0.0.1" || lower == "localhost" || lower == "[::1]";
}

}  // namespace sb::tool
