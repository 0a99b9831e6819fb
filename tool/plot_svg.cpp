/*
 * Builds one SVG page for a compiled scenario, and returns it as a string. Facts are gathered from
 * the tables once. The optional plan panel, the profile panel and the legend are then drawn into a
 * separate body string, stacked downward from a running y. The page header is written only after
 * the body, because its width, height and viewBox use the final y. The header holds the title, the
 * stylesheet, the background, the title and subtitle texts, and an optional warning banner. The
 * body is then appended after it.
 */
#include "tool/plot_svg.hpp"

#include <string_view>

#include "platform/encoding.hpp"
#include "tool/plot_common.hpp"
#include "tool/plot_panels.hpp"
#include "tool/svg_writer.hpp"

namespace sb::tool {
namespace {

using namespace plot;

// The stylesheet is embedded in every page so that the SVG needs no external file. The drawing
// code refers to these class names, so renaming a class here means renaming it wherever it is
// drawn.
constexpr std::string_view Style =
    "text{font-family:'DejaVu Sans',Verdana,Arial,sans-serif;font-size:12px;fill:#222}"
    ".titolo{font-size:20px;font-weight:bold}.sottotitolo{font-size:13px;fill:#444}"
    ".pannello{fill:#fff;stroke:#bbb}.nome-pannello{font-size:15px;font-weight:bold}"
    ".nota{font-size:11px;fill:#666}.avvertenza{font-size:12px;font-weight:bold;fill:#b03a2e}.piccolo{font-size:10px;fill:#444}"
    ".banda-nome{font-size:12px;font-weight:bold}.corsia-nome{font-size:11px;fill:#333}"
    ".linea{fill:none;stroke:#1f4e9c;stroke-width:2.2;stroke-linejoin:round;stroke-linecap:round}"
    ".prolungamento{fill:none;stroke:#9a9a9a;stroke-width:2;stroke-dasharray:6 4}"
    ".tacca{fill:none;stroke:#1f4e9c;stroke-width:1.2}.km{font-size:10px;fill:#1f4e9c}"
    ".fine-linea{stroke:#c0392b;stroke-width:3.5}"
    ".punto-stazione{fill:#fff;stroke:#c0392b;stroke-width:2.2}.richiamo{stroke:#c0392b;stroke-width:.8}"
    ".nome-stazione{font-size:11px;font-weight:bold;fill:#7b1d12;paint-order:stroke;stroke:#fff;stroke-width:3px;"
    "stroke-linejoin:round}"
    ".scala-piena{fill:#333;stroke:#333}.scala-vuota{fill:#fff;stroke:#333}"
    ".banda{fill:none;stroke:#ccc}.corsia{fill:none;stroke:#e0e0e0}"
    ".griglia{fill:none;stroke:#000;stroke-opacity:.09}.zero{stroke:#777;stroke-width:1}"
    ".quota{fill:none;stroke:#6d4c2f;stroke-width:1.8;stroke-linejoin:round}.quota-area{fill:#eadfce}"
    ".pendenza{fill:none;stroke:#8e44ad;stroke-width:1.4}"
    ".velocita{fill:none;stroke:#c0392b;stroke-width:2}"
    ".aderenza{fill:none;stroke:#138d75;stroke-width:1.6}"
    ".zona{fill:#e59866;fill-opacity:.3}.prolungamento-area{fill:#ededed}"
    ".fine-linea-profilo{stroke:#c0392b;stroke-width:1.5;stroke-dasharray:5 3}"
    ".stazione line{stroke:#7b1d12;stroke-width:1;stroke-dasharray:3 2;stroke-opacity:.8}"
    ".segnale path{stroke:#333;stroke-width:1.4}.segnale circle{fill:#2e7d32;stroke:#1b4d1e}"
    ".avviso{fill:#f4c20d;stroke:#7a5c00}.rallentamento{fill:#e67e22;stroke:#a04000}"
    ".preavviso{stroke:#a04000;stroke-width:1.4;fill:none}"
    ".indicatore{fill:#fff;stroke:#c0392b;stroke-width:1.6}"
    ".abbattimento{fill:#5d6d7e;stroke:#2c3e50}.riduzione-aggiunta{fill:#fff;stroke:#7d3c98;stroke-width:1.5}.cartello{fill:#2471a3;stroke:#154360}"
    ".marca{font-size:9px;fill:#333}"
    ".freccia{fill:none;stroke:#1f4e9c;stroke-width:1.6;stroke-linejoin:round;stroke-linecap:round}"
    ".evidenzia{stroke:#e91e63;stroke-width:2.5}.evidenzia-punto{fill:none;stroke:#e91e63;stroke-width:3}.cambio-progressiva{stroke:#1f4e9c;stroke-width:1;stroke-dasharray:2 2}"
    ".striscione{fill:#fdecea;stroke:#c0392b}.striscione-testo{font-size:13px;font-weight:bold;fill:#922b21}";

// Prefers the table's Windows-1252 text, trimmed and cut to 80 characters by shown(). If that is
// blank, it falls back to the UTF-8 name, or to "senza nome" when both are empty. Each branch
// returns XML-escaped text, so callers can splice the result directly into markup.
std::string utf8_or(const Text& cp1252, const std::string& fallback_utf8) {
    const Text t = trimmed(cp1252);
    if (!t.empty()) return shown(t, 80);
    return fallback_utf8.empty() ? "senza nome" : xml(fallback_utf8);
}

// The banner rectangle's height. The page content below it shifts down by this amount plus an
// 8-pixel gap.
constexpr double BannerHeight = 30;

// The page's warning, else the one the tables themselves give: a build that stopped early.
std::string banner_text(const Facts& facts, const PlotView& view) {
    if (!view.banner.empty()) return view.banner;
    // A known position from which nothing was written outranks a missing route length. The result
    // is the empty string when there is nothing to warn about, and callers test for that.
    if (facts.unwritten_from) {
        std::string text = "Compilazione incompleta: i file non hanno valori da ";
        text += metres_text(*facts.unwritten_from);
        text += " in poi; il disegno mostra solo ciò che è stato scritto.";
        return text;
    }
    if (facts.length_from_table)
        return "Compilazione incompleta: lo scenario non indica la lunghezza della linea.";
    return {};
}

}  // namespace

std::string plot_svg(const PlotInput& in, const PlotView& view) {
    const Facts facts = gather(in, view);
    const std::string banner = banner_text(facts, view);
    std::string body;
    // The title and subtitle sit above y 66. With a banner, content starts at 66 + 30 + 8 = 104,
    // just below the banner drawn at y 66.
    double y = banner.empty() ? 66 : 66 + BannerHeight + 8;
    const bool with_plan = in.plan.has_value();
    if (with_plan) {
        // Each draw function returns the height it used. A 16-pixel gap separates the panels, and
        // the margin is added once at the bottom.
        y += draw_plan(body, y, *in.plan, facts) + 16;
    }
    y += draw_profile(body, y, in, facts) + 16;
    y += draw_legend(body, y, with_plan) + Margin;

    const std::string name = utf8_or(in.scenario[SceneSlot].text, in.scenario_name);
    const std::string train = utf8_or(in.scenario[ServiceSlot].text, in.train_number);
    // route_length is in metres. For example, 43000 becomes "Linea di 43,0 km (43000 m)".
    std::string subtitle = "Linea di " + decimal_it(facts.route_length / 1000, 1) + " km (" +
                           metres_text(facts.route_length) + ")";
    // Only the part of the profile beyond the route's end is reported. For example, profile_end
    // 45500 with route_length 43000 adds " più 2,5 km di prolungamento".
    if (facts.profile_end > facts.route_length)
        subtitle += " più " + decimal_it((facts.profile_end - facts.route_length) / 1000, 1) + " km di prolungamento";
    // The singular is used only for exactly one; zero takes the plural, as in "0 stazioni".
    subtitle += " · " + std::to_string(facts.stations.size()) + (facts.stations.size() == 1 ? " stazione" : " stazioni");
    subtitle += " · " + std::to_string(facts.signals) + (facts.signals == 1 ? " segnale" : " segnali");
    subtitle += " · " + std::to_string(facts.signboards) + (facts.signboards == 1 ? " cartello" : " cartelli");
    if (facts.length_from_table) subtitle += " · lunghezza ricavata dalla tabella dei segmenti";
    if (!with_plan) subtitle += " · planimetria assente: solo il profilo";

    std::string out;
    // The body is already complete, so the fixed 4096 bytes cover the header, title, style and
    // banner that are written around it.
    out.reserve(body.size() + 4096);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const PositionAxis axis = profile_axis(facts);
    // Width and height repeat the viewBox, so one unit is one pixel. Height is the y accumulated
    // after the legend.
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(PageWidth) + "\" height=\"" + num(y) +
           "\" viewBox=\"0 0 " + num(PageWidth) + ' ' + num(y) + "\"";
    // Where the profile's position axis lies, for a page that zooms and pans along it.
    out.append(" data-asse-x0=\"").append(num(Margin + axis.left)).append("\" data-asse-x1=\"");
    // The axis ends are stored in page coordinates (offset by Margin), together with the route
    // positions they stand for. A viewer script can then map clicks back to positions.
    out.append(num(Margin + axis.right)).append("\" data-asse-da=\"").append(num(axis.from));
    out.append("\" data-asse-a=\"").append(num(axis.to)).append("\">\n");
    // name and train are already escaped by utf8_or, so they are concatenated without another
    // xml().
    out += "<title>Scenario " + name + ", treno " + train + "</title>\n";
    out += "<style>" + std::string(Style) + "</style>\n";
    out += "<rect x=\"0\" y=\"0\" width=\"" + num(PageWidth) + "\" height=\"" + num(y) + "\" fill=\"#f7f7f5\"/>\n";
    text_at(out, Margin, 32, "titolo", "Scenario " + name + " · treno " + train);
    // The subtitle is built from plain text, so it is escaped only here.
    text_at(out, Margin, 54, "sottotitolo", xml(subtitle));
    if (!banner.empty()) {
        out.append("<g id=\"striscione\"><rect class=\"striscione\" x=\"").append(num(Margin));
        out.append("\" y=\"66\" width=\"").append(num(PanelWidth)).append("\" height=\"").append(num(BannerHeight));
        out.append("\"/>");
        // The baseline is 66 + 15 + 5 = 86, which roughly centres 13-pixel bold text in the
        // 30-pixel banner.
        text_at(out, Margin + 12, 66 + BannerHeight / 2 + 5, "striscione-testo", xml(banner));
        out += "</g>\n";
    }
    out += body;
    out += "</svg>\n";
    return out;
}

}  // namespace sb::tool
