#pragma once
// The few SVG pieces the drawing writes, and the escaping of every text that
// goes into them: callers pass texts already escaped with `xml`.

#include <string>
#include <string_view>
#include <vector>

#include "tool/plot_svg.hpp"

namespace sb::tool::plot {

// A coordinate with one decimal: plenty at screen resolution, and short.
std::string num(double v);
// Escapes UTF-8 for element content; control characters, which XML forbids, become blanks.
std::string xml(std::string_view utf8);

void points_attribute(std::string& out, const std::vector<PlotPoint>& pts);
void polyline(std::string& out, const char* cls, const std::vector<PlotPoint>& pts);
// `escaped` is element content already passed through `xml`.
void text_at(std::string& out, double x, double y, const std::string& cls, const std::string& escaped,
             const char* anchor = nullptr);
// A nested <svg> for one panel of the page, with its frame.
void open_panel(std::string& out, const char* id, double top, double height);

}  // namespace sb::tool::plot
