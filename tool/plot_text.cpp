#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/encoding.hpp"
#include "tool/plot_common.hpp"
#include "tool/svg_writer.hpp"

namespace sb::tool::plot {

Text trimmed(const Text& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == Text::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A text of the tables (Windows-1252), trimmed and cut to `max_chars`, as escaped UTF-8.
std::string shown(const Text& cp1252, std::size_t max_chars) {
    Text t = trimmed(cp1252);
    bool cut = false;
    if (t.size() > max_chars) {
        t.resize(max_chars);
        cut = true;
    }
    return xml(to_utf8(t)) + (cut ? "…" : "");
}

// "(Deviazione   )(Sx Agrigento)" is how boards are written: show it as "Deviazione / Sx Agrigento".
Text signboard_rows(const Text& raw) {
    const Text t = trimmed(raw);
    if (t.size() < 2 || t.front() != '(' || t.back() != ')') return t;
    Text out;
    std::size_t i = 0;
    while (i < t.size()) {
        if (t[i] != '(') return t;
        const auto close = t.find(')', i);
        if (close == Text::npos) return t;
        const Text row = trimmed(t.substr(i + 1, close - i - 1));
        if (!row.empty()) out += (out.empty() ? "" : " / ") + row;
        i = close + 1;
    }
    return out;
}

std::size_t code_points(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Rough width of a label; good enough to keep labels apart.
double text_width(std::string_view utf8, double font_px) { return static_cast<double>(code_points(utf8)) * 0.62 * font_px; }

// Italian decimals: "43,0".
std::string decimal_it(double v, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    std::string s(buffer);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

std::string whole(double v) {
    if (!std::isfinite(v)) return "0";
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.0f", v);
    std::string s(buffer);
    return s == "-0" ? "0" : s;
}

// A tick label: whole numbers when the step allows it.
std::string tick_label(double v, double step) {
    if (step >= 1) return whole(v);
    const int decimals = step >= 0.1 ? 1 : 2;
    std::string s = decimal_it(v, decimals);
    return s == "-0,0" || s == "-0,00" ? s.substr(1) : s;
}

// Station time in seconds as hh:mm; nothing for 0 (no time) or a negative value.
std::string clock_text(std::int32_t seconds) {
    if (seconds <= 0) return {};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60));
    return buffer;
}

std::string metres_text(double m) { return whole(m) + " m"; }

// 1, 2 or 5 times a power of ten, at least `raw`.
double nice_at_least(double raw) {
    if (!(raw > 0)) return 1;
    if (!std::isfinite(raw)) return raw;  // nothing fits: a step no loop ever takes twice
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double f : {1.0, 2.0, 5.0, 10.0})
        if (f * magnitude >= raw * (1 - 1e-9)) return f * magnitude;
    return 10 * magnitude;
}
AxisRange nice_range(double lo, double hi, int ticks) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {};
    if (hi - lo < 1e-9) {
        lo -= 1;
        hi += 1;
    }
    AxisRange r;
    r.step = nice_at_least((hi - lo) / ticks);
    r.lo = std::floor(lo / r.step) * r.step;
    r.hi = std::ceil(hi / r.step) * r.step;
    if (r.hi - r.lo < r.step) r.hi = r.lo + r.step;
    return r;
}

}  // namespace sb::tool::plot
