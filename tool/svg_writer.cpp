/*
 * Writes the small SVG pieces the drawing is built from, always appending to a caller's string
 * rather than returning new ones. num turns every coordinate into short text, and xml escapes any
 * text before text_at inserts it.
 */
#include "tool/svg_writer.hpp"

#include <cmath>
#include <cstdio>

#include "tool/plot_common.hpp"

namespace sb::tool::plot {

// A non-finite value is written as 0. The formatted text drops a trailing ".0", so 2.04 gives
// "2.0" and then "2".
std::string num(double v) {
    if (!std::isfinite(v)) v = 0;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    std::string s(buffer);
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    // -0.04 prints as "-0.0", and the trim above leaves "-0", which is normalised to "0".
    if (s == "-0") s = "0";
    return s;
}

// Escapes UTF-8 for element content; control characters, which XML forbids, become blanks.
std::string xml(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // The cast makes bytes of 0x80 and above, the parts of multi-byte UTF-8
                // characters, pass through unchanged. Only bytes below 0x20, other than the
                // newline, become blanks.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\n') out += ' ';
                else out += c;
        }
    }
    return out;
}

void points_attribute(std::string& out, const std::vector<PlotPoint>& pts) {
    out += " points=\"";
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i) out += ' ';
        out += num(pts[i].x);
        out += ',';
        out += num(pts[i].y);
    }
    out += '"';
}

void polyline(std::string& out, const char* cls, const std::vector<PlotPoint>& pts) {
    // A line needs two points, so a list with fewer writes nothing at all.
    if (pts.size() < 2) return;
    out += "<polyline class=\"";
    out += cls;
    out += '"';
    points_attribute(out, pts);
    out += "/>\n";
}

// The nested svg's viewBox starts at 0,0 with the panel's own size, so what the caller draws next
// uses coordinates local to the panel. The frame is inset half a unit and is one unit smaller on
// each side.
void open_panel(std::string& out, const char* id, double top, double height) {
    out += "<svg id=\"" + std::string(id) + "\" x=\"" + num(Margin) + "\" y=\"" + num(top) + "\" width=\"" +
           num(PanelWidth) + "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(PanelWidth) + ' ' +
           num(height) + "\">\n";
    out += "<rect class=\"pannello\" x=\"0.5\" y=\"0.5\" width=\"" + num(PanelWidth - 1) + "\" height=\"" +
           num(height - 1) + "\"/>\n";
}

void text_at(std::string& out, double x, double y, const std::string& cls, const std::string& escaped,
             const char* anchor) {
    out += "<text x=\"" + num(x) + "\" y=\"" + num(y) + '"';
    if (!cls.empty()) out += " class=\"" + cls + '"';
    if (anchor) out += " text-anchor=\"" + std::string(anchor) + '"';
    out += '>' + escaped + "</text>\n";
}

}  // namespace sb::tool::plot
