// scenario_tool plot: the drawing in process, on hand-made and extreme tables,
// and the command on compiled scenarios.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/encoding.hpp"
#include "tests/tool_process.hpp"
#include "bench/large_scenario.hpp"
#include "content/scenario_names.hpp"
#include "tool/live_build.hpp"
#include "tool/plot_svg.hpp"

namespace sb {
namespace {

namespace fs = std::filesystem;
using testing_tool::Outcome;
using testing_tool::slurp;
using testing_tool::spit;
using tool::PlotInput;
using tool::PlotPoint;

// ---- a small XML reader: refuses anything that is not well-formed ------------

struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;  // character data directly inside, entities left as written
    // Children are owned here and kept in document order; each() and all_text() walk them in that
    // order.
    std::vector<std::unique_ptr<Element>> children;

    // A missing attribute reads as an empty string, so tests cannot tell an absent attribute from
    // an empty one.
    std::string attr(const std::string& key) const {
        const auto it = attributes.find(key);
        return it == attributes.end() ? std::string() : it->second;
    }
    // Visits this element first, then each child's subtree depth-first, in document order.
    void each(const std::function<void(const Element&)>& visit) const {
        visit(*this);
        for (const auto& c : children) c->each(visit);
    }
    // Returns the first element in that same pre-order whose id matches, or nullptr.
    const Element* find_id(const std::string& id) const {
        if (attr("id") == id) return this;
        for (const auto& c : children)
            if (const Element* e = c->find_id(id)) return e;
        return nullptr;
    }
    // Counts elements whose whole class attribute equals cls, so an element listing several
    // classes in one attribute is not counted.
    std::size_t count_class(const std::string& cls) const {
        std::size_t n = 0;
        each([&](const Element& e) { n += e.attr("class") == cls ? 1 : 0; });
        return n;
    }
    // Own text comes before all children's text, so text interleaved with child elements loses its
    // order; entities stay undecoded, so &amp; reads as five characters.
    std::string all_text() const {
        std::string t = text;
        for (const auto& c : children) t += c->all_text();
        return t;
    }
};

// A recursive-descent checker that builds an Element tree only for documents it accepts. It holds
// a view of the document, so the string must outlive the reader, and a cursor pos_ that every step
// advances; the first error is kept in error_.
class XmlReader {
public:
    explicit XmlReader(std::string_view doc) : s_(doc) {}

    // The root element, or nullptr with the reason in error().
    std::unique_ptr<Element> read() {
        // The encoding is checked over the whole document before any parsing.
        if (!valid_utf8()) return fail("not UTF-8");
        // An XML declaration is skipped up to its closing ?> without looking inside it.
        if (s_.substr(0, 5) == "<?xml") {
            const auto end = s_.find("?>");
            if (end == std::string_view::npos) return fail("unterminated declaration");
            pos_ = end + 2;
        }
        misc();
        if (!error_.empty()) return nullptr;
        auto root = element();
        if (!root) return nullptr;
        misc();
        if (!error_.empty()) return nullptr;
        // Anything besides whitespace and comments after the root makes the document not
        // well-formed.
        if (pos_ != s_.size()) return fail("content after the root element");
        return root;
    }
    const std::string& error() const { return error_; }

private:
    // Only the first error is kept, with the byte offset reached; returning nullptr lets callers
    // write return fail(...) directly.
    std::unique_ptr<Element> fail(const std::string& why) {
        if (error_.empty()) error_ = why + " at byte " + std::to_string(pos_);
        return nullptr;
    }
    bool valid_utf8() const {
        for (std::size_t i = 0; i < s_.size();) {
            const auto c = static_cast<unsigned char>(s_[i]);
            // The lead byte fixes the sequence length: below 0x80 one byte, 110xxxxx two, 1110xxxx
            // three, 11110xxx four. A stray continuation byte, or 0xF8 and above, gives 0 and is
            // refused, as is a sequence running past the end.
            const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            if (n == 0 || i + n > s_.size()) return false;
            for (std::size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(s_[i + k]) & 0xC0) != 0x80) return false;
            // Control bytes below 0x20 other than tab, newline and carriage return are not allowed
            // in XML 1.0 even as plain text, so a raw \x01 copied from a table fails here.
            if (n == 1 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
            i += n;
        }
        return true;
    }
    // substr clamps at the end, so near the end of the document the shorter view simply fails to
    // match.
    bool starts(std::string_view t) const { return s_.substr(pos_, t.size()) == t; }
    void spaces() {
        while (pos_ < s_.size() && std::string_view(" \t\r\n").find(s_[pos_]) != std::string_view::npos) ++pos_;
    }
    // Whitespace and comments between elements.
    void misc() {
        for (;;) {
            spaces();
            if (!starts("<!--")) return;
            // The search starts after the opening <!-- so that <!--> does not count as a complete
            // comment.
            const auto end = s_.find("-->", pos_ + 4);
            if (end == std::string_view::npos) {
                fail("unterminated comment");
                return;
            }
            pos_ = end + 3;
        }
    }
    // Names start with an ASCII letter, '_' or ':'; digits, '-' and '.' are allowed after the
    // first character. Non-ASCII name characters are refused.
    static bool name_char(char c, bool first) {
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':' ||
               (!first && (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.'));
    }
    // Returns an empty string when the first character cannot start a name; callers treat that as
    // an error.
    std::string name() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && name_char(s_[pos_], pos_ == start)) ++pos_;
        return std::string(s_.substr(start, pos_ - start));
    }
    // Checks every '&' and refuses '<' in character data or attribute values.
    bool character_data(std::string_view t) {
        for (std::size_t i = 0; i < t.size(); ++i) {
            // Each problem is recorded through fail, and read() returns no root once error_ holds
            // it.
            if (t[i] == '<') return !fail("'<' in character data");
            if (t[i] != '&') continue;
            const auto semi = t.find(';', i);
            if (semi == std::string_view::npos) return !fail("unterminated entity");
            const auto entity = t.substr(i + 1, semi - i - 1);
            // Only the five predefined entities are named; numeric references need at least one
            // decimal digit after # or one hex digit after #x. Their values are not checked.
            const bool named = entity == "amp" || entity == "lt" || entity == "gt" || entity == "quot" || entity == "apos";
            const bool decimal = entity.size() > 1 && entity[0] == '#' &&
                                 std::all_of(entity.begin() + 1, entity.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
            const bool hex = entity.size() > 2 && entity[0] == '#' && entity[1] == 'x' &&
                             std::all_of(entity.begin() + 2, entity.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
            if (!named && !decimal && !hex) return !fail("unknown entity &" + std::string(entity) + ";");
            i = semi;
        }
        return true;
    }
    std::unique_ptr<Element> element() {
        if (!starts("<")) return fail("expected an element");
        ++pos_;
        auto e = std::make_unique<Element>();
        e->name = name();
        if (e->name.empty()) return fail("element without a name");
        for (;;) {
            // If spaces() consumes nothing and no tag end follows, the name and an attribute, or
            // two attributes, are run together, as in <a b="1"c="2">.
            const std::size_t before = pos_;
            spaces();
            if (starts("/>")) {
                pos_ += 2;
                return e;
            }
            if (starts(">")) {
                ++pos_;
                break;
            }
            if (pos_ == before) return fail("attributes must be separated by blanks");
            const std::string key = name();
            if (key.empty()) return fail("bad attribute name");
            spaces();
            if (!starts("=")) return fail("attribute without '='");
            ++pos_;
            spaces();
            // Either quote may open a value; the value runs to the next quote of the same kind, so
            // the other quote may appear inside.
            if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) return fail("unquoted attribute");
            const char quote = s_[pos_++];
            const auto end = s_.find(quote, pos_);
            if (end == std::string_view::npos) return fail("unterminated attribute");
            const auto value = s_.substr(pos_, end - pos_);
            if (!character_data(value)) return nullptr;
            // emplace gives false for a key already present, which is how a repeated attribute is
            // caught.
            if (!e->attributes.emplace(key, std::string(value)).second) return fail("repeated attribute " + key);
            pos_ = end + 1;
        }
        // Content loop: end tag, comment, CDATA, child element or character data, until the
        // matching end tag returns the element.
        for (;;) {
            if (pos_ >= s_.size()) return fail("element <" + e->name + "> not closed");
            if (starts("</")) {
                pos_ += 2;
                // The end tag must repeat the start tag's name exactly; blanks are allowed before
                // its >.
                if (name() != e->name) return fail("end tag does not match <" + e->name + ">");
                spaces();
                if (!starts(">")) return fail("bad end tag");
                ++pos_;
                return e;
            }
            if (starts("<!--")) {
                // misc() also swallows blanks after the comment, so they never reach text.
                misc();
                if (!error_.empty()) return nullptr;
                continue;
            }
            // CDATA content is skipped without checks and is not added to text.
            if (starts("<![CDATA[")) {
                const auto end = s_.find("]]>", pos_);
                if (end == std::string_view::npos) return fail("unterminated CDATA");
                pos_ = end + 3;
                continue;
            }
            if (starts("<")) {
                auto child = element();
                if (!child) return nullptr;
                e->children.push_back(std::move(child));
                continue;
            }
            // Character data runs to the next '<' or to the end of the document; at the end the
            // loop then reports the element as not closed.
            const auto next = s_.find('<', pos_);
            const auto data = s_.substr(pos_, next == std::string_view::npos ? std::string_view::npos : next - pos_);
            if (!character_data(data)) return nullptr;
            e->text += data;
            pos_ += data.size();
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    std::string error_;
};

// EXPECT rather than ASSERT records the failure and still returns, leaving callers to stop with
// ASSERT_TRUE(root). The root of every drawing must be an svg element.
std::unique_ptr<Element> parse_svg(const std::string& svg) {
    XmlReader reader(svg);
    auto root = reader.read();
    EXPECT_NE(root, nullptr) << "not well-formed: " << reader.error();
    if (root) {
        EXPECT_EQ(root->name, "svg");
    }
    return root;
}

struct ViewBox {
    double x = 0, y = 0, w = 0, h = 0;
};

// Reads four blank-separated numbers; a missing or unreadable viewBox leaves zeros, which
// expect_inside refuses through its ASSERT_GT checks.
ViewBox view_box(const Element& svg) {
    ViewBox v;
    std::istringstream(svg.attr("viewBox")) >> v.x >> v.y >> v.w >> v.h;
    return v;
}

// Every polyline point and every circle of a panel lies inside the panel's own viewBox.
void expect_inside(const Element& panel) {
    const ViewBox v = view_box(panel);
    ASSERT_GT(v.w, 0);
    ASSERT_GT(v.h, 0);
    std::size_t points = 0;
    panel.each([&](const Element& e) {
        std::vector<std::pair<double, double>> pts;
        // Point lists may separate x and y by commas or blanks, so commas are turned into blanks
        // before reading pairs.
        if (e.name == "polyline" || e.name == "polygon") {
            std::string list = e.attr("points");
            std::replace(list.begin(), list.end(), ',', ' ');
            std::istringstream in(list);
            double x = 0, y = 0;
            while (in >> x >> y) pts.emplace_back(x, y);
        }
        // A circle contributes its centre only; its radius is not checked against the edges.
        if (e.name == "circle") pts.emplace_back(std::stod(e.attr("cx")), std::stod(e.attr("cy")));
        for (const auto& [x, y] : pts) {
            ++points;
            EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
            // Edges are inclusive: a point exactly on the viewBox border passes.
            EXPECT_GE(x, v.x);
            EXPECT_LE(x, v.x + v.w);
            EXPECT_GE(y, v.y);
            EXPECT_LE(y, v.y + v.h);
        }
    });
    // A panel with no points at all fails, so an empty drawing cannot pass as inside its box.
    EXPECT_GT(points, 0u);
}

// ---- hand-made tables ---------------------------------------------------------

constexpr int RouteLength = 6000;

// A 6000 m route: tables as a build leaves them, with a few objects of each kind.
PlotInput tiny_scenario(bool with_plan = true) {
    PlotInput in;
    // n is the index of the last segment, counting the run-out past the route's end.
    const std::size_t n = (RouteLength + RunOutMetres) / 50;  // last segment
    in.segments.resize(n + 1);
    // Profile codes are set for every segment except the last three, which stay zero; gradient and
    // speed change once, at 40 and 60, and adhesion is constant.
    for (std::size_t s = 0; s + 2 < n; ++s) {
        auto& r = in.segments[s];
        r.GradientCode = static_cast<std::uint8_t>(s < 40 ? 110 : 95);
        r.SpeedStep = static_cast<std::uint8_t>(s < 60 ? 16 : 12);
        r.AdhesionCode = 100;
    }
    // Sets one object: its kind and ValueA, narrowed to 16 bits.
    const auto put = [&](std::size_t s, std::uint8_t kind, int a) {
        in.segments[s].Kind = kind;
        in.segments[s].ValueA = static_cast<std::int16_t>(a);
    };
    // The per-class counts checked later follow from this list: two signals, two signboards and
    // one of each other kind.
    put(21, SignalSegment, 41);
    put(81, SignalSegment, 31);
    put(40, SlowdownWarning, 30);
    put(64, SlowdownStart, 30);
    put(68, SlowdownEnd, 30);
    put(30, SpeedBoard, 1500);
    put(50, ReductionPoint, 180);
    put(90, PlainReductionPoint, 0);
    put(10, SignboardSegment, 80);
    put(100, SignboardSegment, 79);
    // Zone type 2 on segments 44 to 52; the tooltip later reports it from 2200 m to 2650 m.
    for (std::size_t s = 44; s <= 52; ++s) in.segments[s].ZoneKind = 2;

    // A station entry: Flag 12, a window of 200 m each side of its position in Num3, the time in
    // seconds since midnight in Num4, and the name converted by w1252.
    auto station = [&](int slot, int position, int seconds, const char* name) {
        auto& e = in.scenario[static_cast<std::size_t>(slot)];
        e.Flag = 12;
        e.Num1 = position - 200;
        e.Num2 = position + 200;
        e.Num3 = position;
        e.Num4 = seconds;
        e.text = w1252(name);
    };
    // The first and third stations have times, shown as 11:15 and 12:05 with the seconds dropped;
    // the second has 0 and its label carries no time.
    station(1, 0, 11 * 3600 + 15 * 60, "CANICATTì");
    station(2, 2500, 0, "CASTROFILIPPO");
    station(3, 5800, 12 * 3600 + 5 * 60 + 30, "AGRIGENTO C.le");
    // Parenthesised groups padded with blanks; the tooltip shows them trimmed and joined by " / ".
    in.scenario[80].text = "(Deviazione      )(Sx Agrigento    )(Dx Caltanissetta)";
    in.scenario[79].text = "(Sottovia)";
    // Num2 of the train slot holds the route length in metres.
    in.scenario[TrainSlot].Num2 = RouteLength;
    in.scenario[SceneSlot].text = "Prova";
    in.scenario[ServiceSlot].text = "1";

    if (with_plan) {
        // Straight, then a right-hand curve of 0.001 rad per metre, then straight again.
        const std::size_t metres = RouteLength + RunOutMetres + 1;
        // One point per metre, from 0 to the end of the run-out, each coordinate marked as a valid
        // double.
        DecodedPlan p;
        p.x.assign(metres, 0);
        p.y.assign(metres, 0);
        p.x_state.assign(metres, PlanState::Double);
        p.y_state.assign(metres, PlanState::Double);
        double x = 0, y = 0, heading = 0;
        for (std::size_t m = 0; m < metres; ++m) {
            p.x[m] = x;
            p.y[m] = y;
            // Heading 0 points along +y because x takes the sine; the 1499 metres of turning add
            // about 1.5 rad.
            if (m > 2000 && m < 3500) heading += 0.001;
            x += std::sin(heading);
            y += std::cos(heading);
        }
        // The last two metres are marked empty, so the drawing meets missing plan points at the
        // end of the route.
        for (std::size_t m : {metres - 2, metres - 1}) p.x_state[m] = p.y_state[m] = PlanState::Empty;
        in.plan = std::move(p);
    }
    return in;
}

// A generated route compiled in memory, as the preview does.
PlotInput compiled_generated(std::int32_t length) {
    // Writes a generated route and service into a temporary folder and builds them with the
    // shipped scenario's name and train, using the system files. A failed build is reported and
    // yields an empty PlotInput, so callers fail on their own checks instead of stopping here.
    const test::TempDir dir;
    const auto generated = bench::generate_scenario(length);
    test::spit(dir / "linea.txt", generated.route);
    test::spit(dir / "servizio.txt", generated.service);
    const ScenarioFiles shipped = shipped_scenario();
    tool::LiveSetup setup{dir / "linea.txt", dir / "servizio.txt", shipped.name, shipped.train, {}};
    setup.files = &system_files();
    const auto result = tool::build_live(setup);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.drawing);
    return result.drawing.value_or(PlotInput{});
}

// Throws when the id is absent; gtest reports the exception as a failure of the running test.
const Element& panel(const Element& root, const char* id) {
    const Element* e = root.find_id(id);
    if (!e) throw std::runtime_error(std::string("no panel ") + id);
    return *e;
}

TEST(PlotSvg, TinyScenarioShowsEachStationAndObjectOnce) {
    const std::string svg = tool::plot_svg(tiny_scenario());
    const auto root = parse_svg(svg);
    ASSERT_TRUE(root);
    const Element& plan = panel(*root, "planimetria");
    const Element& profile = panel(*root, "profilo");
    expect_inside(plan);
    expect_inside(profile);

    // The three stations appear once in each panel.
    EXPECT_EQ(plan.count_class("nome-stazione"), 3u);
    EXPECT_EQ(profile.count_class("nome-stazione"), 3u);
    struct Expected {
        const char* cls;
        std::size_t count;
    };
    // Each class is counted over both panels together, so an object drawn in both would count
    // twice and fail these totals.
    for (const auto& [cls, count] : {Expected{"segnale", 2}, Expected{"avviso", 1}, Expected{"rallentamento", 1},
                                     Expected{"indicatore", 1}, Expected{"abbattimento", 1}, Expected{"riduzione-aggiunta", 1},
                                     Expected{"cartello", 2},
                                     Expected{"zona", 1}, Expected{"linea", 1}, Expected{"prolungamento", 1}})
        EXPECT_EQ(profile.count_class(cls) + plan.count_class(cls), count) << cls;

    std::vector<std::string> labels;
    profile.each([&](const Element& e) {
        if (e.attr("class") == "nome-stazione") labels.push_back(e.all_text());
    });
    // A time follows the name after two blanks only when the station has one; the ì, stored
    // through w1252, comes back as UTF-8 in the label.
    EXPECT_EQ(labels, (std::vector<std::string>{"CANICATTì  11:15", "CASTROFILIPPO", "AGRIGENTO C.le  12:05"}));
    // Tooltips carry what the symbols cannot show.
    EXPECT_NE(svg.find("Deviazione / Sx Agrigento / Dx Caltanissetta"), std::string::npos);
    EXPECT_NE(svg.find("rallentamento a 30 km/h da 3150 m a 3350 m"), std::string::npos);
    EXPECT_NE(svg.find("zona di montagna di tipo 2 da 2200 m a 2650 m"), std::string::npos);
    // A point of value 180 is told apart from the author's own, each where its line put it.
    EXPECT_NE(svg.find("punto di riduzione aggiunto dalla compilazione a 2500 m (segmento 50)"), std::string::npos);
    EXPECT_NE(svg.find("abbattimento senza valore a 4500 m (segmento 90)"), std::string::npos);
    EXPECT_NE(svg.find("Scenario Prova · treno 1"), std::string::npos);
}

// The elevation axis fits the stretch drawn: zoomed on 1 km that falls 5 m, the line
// spans most of its band, not the sliver it takes on the whole route's 20 m scale.
TEST(PlotSvg, ElevationAxisFitsTheStretchOnShow) {
    // Builds the drawing for a view and measures the vertical spread of every elevation polyline,
    // in drawing units.
    const auto spread = [](const tool::PlotView& view) {
        const auto root = parse_svg(tool::plot_svg(tiny_scenario(), view));
        double lo = 1e9, hi = -1e9;
        root->each([&](const Element& e) {
            if (e.attr("class") != "quota") return;
            std::string list = e.attr("points");
            std::replace(list.begin(), list.end(), ',', ' ');
            std::istringstream in(list);
            for (double x = 0, y = 0; in >> x >> y;) {
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
        });
        return hi - lo;
    };
    tool::PlotView zoomed;
    zoomed.from = 3000;
    zoomed.to = 4000;
    EXPECT_GT(spread(zoomed), 100) << "the band is 170 px high";
    EXPECT_GT(spread({}), 100);  // the whole route still fills it too
}

TEST(PlotSvg, WithoutPlanOnlyTheProfileIsDrawn) {
    const std::string svg = tool::plot_svg(tiny_scenario(false));
    const auto root = parse_svg(svg);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->find_id("planimetria"), nullptr);
    EXPECT_NE(root->find_id("profilo"), nullptr);
    // The absent plan is stated in the drawing rather than left blank.
    EXPECT_NE(svg.find("planimetria assente"), std::string::npos);
}

// Whatever the tables hold, the result is well-formed and stays in its panels.
TEST(PlotSvg, OddTablesStillGiveAWellFormedDrawing) {
    struct Case {
        const char* name;
        std::function<void(PlotInput&)> change;
    };
    // Each case changes one thing in a fresh tiny scenario; the drawing must still parse and keep
    // every point inside its panel.
    const std::vector<Case> cases = {
        {"as built", [](PlotInput&) {}},
        {"one segment record only", [](PlotInput& in) { in.segments.resize(1); }},
        {"no route length, no profile codes",
         [](PlotInput& in) {
             in.scenario[TrainSlot].Num2 = -5;
             for (auto& r : in.segments) r.GradientCode = r.SpeedStep = r.AdhesionCode = 0;
         }},
        {"route length beyond the table", [](PlotInput& in) { in.scenario[TrainSlot].Num2 = 999999999; }},
        {"markup and control bytes in texts",
         [](PlotInput& in) {
             // Markup characters, entity text, control bytes and a NUL must all come out as
             // well-formed XML, which refuses raw control bytes.
             in.scenario[1].text = std::string("<b>&amp;\x01\x1f\"'</b>") + '\0';
             // Text that would end a CDATA section or open a comment checks that the texts are
             // written in a form those sequences cannot break.
             in.scenario[80].text = "(]]>)(<!--)";
             in.scenario[SceneSlot].text = "a<b&c";
         }},
        {"station far outside the route",
         [](PlotInput& in) {
             in.scenario[2].Num3 = -2000000000;
             in.scenario[3].Num3 = 2000000000;
         }},
        {"objects pointing at missing slots",
         [](PlotInput& in) {
             // Values that refer to scenario slots here lie outside any slot: -3, 32000 and 9999.
             in.segments[10].ValueA = -3;
             in.segments[100].ValueA = 32000;
             in.segments[12].Kind = StationMark;
             in.segments[12].ValueA = 9999;
         }},
        {"slowdown ends without starts and starts without ends",
         [](PlotInput& in) {
             in.segments[64].Kind = SlowdownEnd;
             in.segments[68].Kind = SlowdownStart;
         }},
        {"plan with every metre empty",
         [](PlotInput& in) {
             std::fill(in.plan->x_state.begin(), in.plan->x_state.end(), PlanState::Empty);
         }},
        {"plan of one point", [](PlotInput& in) {
             in.plan->x.resize(1);
             in.plan->y.resize(1);
             in.plan->x_state.resize(1);
             in.plan->y_state.resize(1);
         }},
        {"plan with holes and every point on the same spot",
         [](PlotInput& in) {
             // All points on one spot give a zero-size extent, and every third y is empty.
             for (std::size_t m = 0; m < in.plan->metres(); ++m) {
                 in.plan->x[m] = in.plan->y[m] = 7;
                 if (m % 3 == 0) in.plan->y_state[m] = PlanState::Empty;
             }
         }},
        {"plan far from the origin", [](PlotInput& in) {
             // A large offset with metre-scale detail must still map into the panel.
             for (auto& v : in.plan->x) v += 1e15;
         }},
        {"plan spanning the whole range of a double",
         [](PlotInput& in) {
             // Alternating ±1e308 makes the width 2e308, which overflows double to infinity;
             // expect_inside checks that every coordinate stays finite.
             for (std::size_t m = 0; m < in.plan->metres(); ++m) in.plan->x[m] = m % 2 ? 1e308 : -1e308;
         }},
        {"plan without metres", [](PlotInput& in) { in.plan = DecodedPlan{}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlotInput in = tiny_scenario();
        c.change(in);
        const auto root = parse_svg(tool::plot_svg(in));
        ASSERT_TRUE(root);
        // The plan panel may be absent, or drawn without a line, for degenerate plans; only when a
        // line is drawn must its points stay inside. The profile is always checked.
        if (const Element* plan = root->find_id("planimetria")) {
            if (plan->count_class("linea") > 0) expect_inside(*plan);
        }
        expect_inside(panel(*root, "profilo"));
    }
}

// The largest route a build accepts, crowded beyond any real one: every segment
// an object, profiles changing at every segment, the plan a tight spiral.
TEST(PlotSvg, ThousandKilometreRouteStaysUnderTwoMegabytes) {
    // MaxRouteLength is the longest route a build accepts; the loop below fills its last segment
    // too.
    constexpr std::size_t Length = MaxRouteLength;
    PlotInput in;
    const std::size_t last = (Length + RunOutMetres) / 50;
    in.segments.resize(last + 1);
    constexpr std::array<std::uint8_t, 9> kinds = {SignalSegment, SlowdownWarning, SlowdownApproach, SlowdownStart,
                                                   SlowdownEnd,   SpeedBoard,      ReductionPoint,   SignboardSegment,
                                                   PlainReductionPoint};
    for (std::size_t s = 0; s <= last; ++s) {
        auto& r = in.segments[s];
        // Segment 0 stays empty; from 1 onward the nine kinds repeat with s % 9.
        r.Kind = s == 0 ? 0 : kinds[s % kinds.size()];
        // Signboards carry values 41 to 80; other objects carry s % 2000.
        r.ValueA = static_cast<std::int16_t>(r.Kind == SignboardSegment ? 80 - s % 40 : s % 2000);
        r.GradientCode = static_cast<std::uint8_t>(70 + s % 61);
        r.SpeedStep = static_cast<std::uint8_t>(1 + s % 40);
        // Gradient codes cycle 70 to 130, speed steps 1 to 40, adhesion drops to 60 on every third
        // segment and every fifth segment gets zone type 1, 2 or 3, so the profile changes at
        // every segment.
        r.AdhesionCode = static_cast<std::uint8_t>(s % 3 ? 100 : 60);
        r.ZoneKind = static_cast<std::uint8_t>(s % 5 == 0 ? 1 + s % 3 : 0);
    }
    // 39 stations 25 km apart, each with a 300-character name, plus 5000-character texts in slots
    // 41 to 80, to push the size of labels and tooltips.
    for (int slot = 1; slot <= 39; ++slot) {
        auto& e = in.scenario[static_cast<std::size_t>(slot)];
        e.Flag = 12;
        e.Num3 = slot * 25000;
        e.Num4 = 3600 * 10 + slot * 60;
        e.text = std::string(300, static_cast<char>('A' + slot % 26));
    }
    for (int slot = 41; slot <= 80; ++slot) in.scenario[static_cast<std::size_t>(slot)].text = std::string(5000, 'x');
    in.scenario[TrainSlot].Num2 = static_cast<std::int32_t>(Length);

    const std::size_t metres = Length + RunOutMetres + 1;
    DecodedPlan p;
    p.x.resize(metres);
    p.y.resize(metres);
    p.x_state.assign(metres, PlanState::Double);
    p.y_state.assign(metres, PlanState::Double);
    double x = 0, y = 0, heading = 0;
    for (std::size_t m = 0; m < metres; ++m) {
        p.x[m] = x;
        p.y[m] = y;
        // The heading turns by 1 / (300 + m / 200) rad per metre: a spiral whose radius grows from
        // 300 m to about 5300 m at the end, folding a thousand kilometres into a small area.
        heading += 1.0 / (300 + static_cast<double>(m) / 200);
        x += std::sin(heading);
        y += std::cos(heading);
    }
    in.plan = std::move(p);

    const std::string svg = tool::plot_svg(in);
    // The limit is 2 MiB even with an object on every segment.
    EXPECT_LT(svg.size(), 2u * 1024 * 1024);
    const auto root = parse_svg(svg);
    ASSERT_TRUE(root);
    expect_inside(panel(*root, "planimetria"));
    expect_inside(panel(*root, "profilo"));
    // The stazione class is counted apart from station names: one per station, 39 here.
    EXPECT_EQ(panel(*root, "profilo").count_class("stazione"), 39u);
}

// Generated routes as long as the ones that showed merged symbols: at full width
// objects merge, but some zoom shows each of them on its own.
TEST(PlotSvg, ZoomingInSeparatesEveryObject) {
    for (const std::int32_t length : {58000, 300000}) {
        SCOPED_TRACE(length);
        const PlotInput in = compiled_generated(length);
        std::size_t merged_at_full_width = 0;
        parse_svg(tool::plot_svg(in))->each([&](const Element& e) {
            // Only title elements are counted, so the tooltip text of a merged symbol is what
            // marks a merge.
            merged_at_full_width += e.all_text().find("oggetti vicini") != std::string::npos && e.name == "title";
        });
        EXPECT_GT(merged_at_full_width, 0u);
        const double window = 2000;
        // 2 km windows step across the whole route; none may still hold a merged symbol.
        for (double from = 0; from < length; from += window) {
            tool::PlotView view;
            view.from = from;
            view.to = from + window;
            const std::string svg = tool::plot_svg(in, view);
            ASSERT_EQ(svg.find("oggetti vicini"), std::string::npos) << "merged between " << from << " and " << from + window;
        }
    }
}

// Every plan label keeps clear of every other; what finds no room is counted.
TEST(PlotSvg, PlanLabelsNeverOverlap) {
    for (const std::int32_t length : {58000, 300000, 1000000}) {
        SCOPED_TRACE(length);
        const PlotInput in = compiled_generated(length);
        const auto root = parse_svg(tool::plot_svg(in));
        ASSERT_TRUE(root);
        struct Label {
            double x0, x1, y0, y1;
        };
        std::vector<Label> labels;
        std::vector<std::array<double, 4>> leaders;
        std::size_t points = 0;
        panel(*root, "planimetria").each([&](const Element& e) {
            // Station points are counted so that labels left out of the plan can be checked
            // against the note that reports them.
            points += e.attr("class") == "punto-stazione";
            if (e.attr("class") == "richiamo")
                leaders.push_back({std::stod(e.attr("x1")), std::stod(e.attr("y1")), std::stod(e.attr("x2")),
                                   std::stod(e.attr("y2"))});
            if (e.attr("class") != "nome-stazione") return;
            std::size_t chars = 0;
            // Counts characters as UTF-8 code points by skipping continuation bytes 10xxxxxx.
            for (const char c : e.all_text()) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            // The label box is estimated, not measured: chars × 0.62 × 11 × 1.15, so ten
            // characters give 78.43 units, centred on x, from 11 above to 2 below the baseline y.
            const double w = static_cast<double>(chars) * 0.62 * 11 * 1.15, x = std::stod(e.attr("x"));
            const double y = std::stod(e.attr("y"));
            labels.push_back({x - w / 2, x + w / 2, y - 11, y + 2});
        });
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j) {
                const auto& a = labels[i];
                const auto& b = labels[j];
                // Strict comparisons let boxes touch edge to edge without counting as overlap.
                EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) << i << " and " << j;
            }
        // No leader line runs through a label: it stops at its own one's edge.
        for (const auto& [x1, y1, x2, y2] : leaders) {
            const double run = std::hypot(x2 - x1, y2 - y1);
            // Samples the leader every 2 units from 7 after its start to 3 before its end, and
            // each box is shrunk by 1 on every side, so a leader may start beside its point and
            // end at its own label's edge.
            for (double d = 7; d < run - 3; d += 2) {
                const double x = x1 + (x2 - x1) * d / run, y = y1 + (y2 - y1) * d / run;
                for (const auto& l : labels)
                    EXPECT_FALSE(x > l.x0 + 1 && x < l.x1 - 1 && y > l.y0 + 1 && y < l.y1 - 1) << "leader through a label";
            }
        }
        // Labels dropped for lack of room must be reported in the panel text as their number
        // followed by " nom".
        const std::size_t dropped = points - labels.size();
        const std::string text = panel(*root, "planimetria").all_text();
        if (dropped > 0) {
            EXPECT_NE(text.find(std::to_string(dropped) + " nom"), std::string::npos);
        }
        // No text line of the plan panel may end with an ellipsis.
        EXPECT_EQ(text.find("…\n"), std::string::npos);
    }
}

TEST(PlotSvg, SimplifiedLineStaysWithinToleranceOfEveryPoint) {
    // A dense wavy line: a thousand points per wave, as the per-metre plan is.
    std::vector<PlotPoint> pts;
    // x steps by 0.05 from 0 to 1000; y is a 40-unit sine of period about 126 plus a unit sine of
    // period about 157.
    for (int i = 0; i <= 20000; ++i) pts.push_back({i * 0.05, 40 * std::sin(i * 0.05 / 20) + std::sin(i * 0.002)});
    for (const double tolerance : {0.1, 0.4, 3.0}) {
        SCOPED_TRACE(tolerance);
        const auto simple = tool::simplify_polyline(pts, tolerance);
        // The result must keep fewer than a twentieth of the 20001 points.
        EXPECT_LT(simple.size(), pts.size() / 20);
        // Both endpoints are kept exactly.
        EXPECT_EQ(simple.front().x, pts.front().x);
        EXPECT_EQ(simple.back().x, pts.back().x);
        const auto distance = [&](const PlotPoint& p, std::size_t k) {
            const auto& a = simple[k];
            const auto& b = simple[k + 1];
            // Distance from p to simplified segment k: the projection parameter is clamped to [0,
            // 1], so points beyond either end measure to the nearest endpoint.
            const double t = std::clamp(((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) /
                                            (std::pow(b.x - a.x, 2) + std::pow(b.y - a.y, 2)),
                                        0.0, 1.0);
            return std::hypot(a.x + t * (b.x - a.x) - p.x, a.y + t * (b.y - a.y) - p.y);
        };
        double worst = 0;
        std::size_t k = 0;  // the simplified segment whose x range holds the point (x grows along the line)
        for (const auto& p : pts) {
            while (k + 2 < simple.size() && simple[k + 1].x < p.x) ++k;
            double nearest = distance(p, k);
            // Neighbouring segments are also tried, since near a vertex the nearest segment may
            // not be the one whose x range holds the point.
            if (k > 0) nearest = std::min(nearest, distance(p, k - 1));
            if (k + 2 < simple.size()) nearest = std::min(nearest, distance(p, k + 1));
            worst = std::max(worst, nearest);
        }
        EXPECT_LE(worst, tolerance);
    }
}

// ---- the command ------------------------------------------------------------------

class PlotCommand : public testing_tool::ToolTest {
protected:
    // Compiles the shipped descriptions into dir_/scenario.
    void compile_shipped() {
        // descriptions writes the text descriptions into src; compile then builds them into
        // scenario.
        ASSERT_EQ(tool({"descriptions", "--out", "src"}).status, 0);
        const Outcome c = tool({"compile", "--route", "src/Canicattì_ZivuzodazI_linea.txt", "--service",
                                "src/Canicattì_ZivuzodazI_823-.txt", "--out", "scenario"});
        ASSERT_EQ(c.status, 0) << c.err;
    }
};

TEST_F(PlotCommand, DrawsTheShippedScenario) {
    compile_shipped();
    const Outcome r = tool({"plot", "--dir", "scenario", "--out", "disegno.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    // On success the command prints only the output path and writes nothing to stderr.
    EXPECT_EQ(r.out, "disegno.svg\n");
    EXPECT_EQ(r.err, "");
    const std::string svg = slurp(dir_ / "disegno.svg");
    // The whole drawing of the shipped scenario stays under 200 KiB.
    EXPECT_LT(svg.size(), 200u * 1024);
    const auto root = parse_svg(svg);
    ASSERT_TRUE(root);
    for (const char* id : {"planimetria", "profilo"}) {
        SCOPED_TRACE(id);
        expect_inside(panel(*root, id));
        // Eight stations are named in each panel, and the profile shows twelve signals.
        EXPECT_EQ(panel(*root, id).count_class("nome-stazione"), 8u);
    }
    EXPECT_EQ(panel(*root, "profilo").count_class("segnale"), 12u);
    EXPECT_NE(svg.find("AGRIGENTO C.le  12:05"), std::string::npos);
    // A complete compile draws no striscione banner.
    EXPECT_EQ(root->find_id("striscione"), nullptr);
    EXPECT_GT(panel(*root, "planimetria").count_class("freccia"), 0u);
}

TEST_F(PlotCommand, FindsTheOneScenarioOfItsFolderWhateverItsName) {
    ASSERT_EQ(tool({"descriptions", "--out", "src", "--name", "cuneo_limone", "--train", "4321"}).status, 0);
    ASSERT_EQ(tool({"compile", "--route", "src/cuneo_limone_linea.txt", "--service", "src/cuneo_limone_4321-.txt",
                    "--out", "scenario"})
                  .status,
              0);
    // Without --name or --train the only compiled scenario in the folder is chosen, whatever it is
    // called.
    const Outcome r = tool({"plot", "--dir", "scenario", "--out", "p.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto root = parse_svg(slurp(dir_ / "p.svg"));
    ASSERT_TRUE(root);
    EXPECT_NE(root->find_id("planimetria"), nullptr);
}

TEST_F(PlotCommand, DrawsARangeIntoAFolderItCreates) {
    compile_shipped();
    // --da accepts a decimal comma and both bounds are in kilometres; the folders on the --out
    // path are created.
    const Outcome r = tool({"plot", "--dir", "scenario", "--out", "nuova/cartella/p.svg", "--da", "17,5", "--a", "20"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto root = parse_svg(slurp(dir_ / "nuova" / "cartella" / "p.svg"));
    ASSERT_TRUE(root);
    // The range shows up in metres as root attributes: 17,5 becomes 17500.
    EXPECT_EQ(root->attr("data-asse-da"), "17500");
    EXPECT_EQ(root->attr("data-asse-a"), "20000");
    expect_inside(panel(*root, "planimetria"));
    expect_inside(panel(*root, "profilo"));
    // Only the stations inside the range: RACALMUTO (17.4 km) is out, GROTTE (19.75 km) in.
    const std::string profile = panel(*root, "profilo").all_text();
    EXPECT_EQ(profile.find("RACALMUTO"), std::string::npos);
    EXPECT_NE(profile.find("GROTTE"), std::string::npos);
}

// The shipped route's references: km 154.2 falling from the start, then km 95.3
// rising from 29450 m, where the line joins another.
TEST_F(PlotCommand, ProgressiveAxisFollowsTheKilometreReferences) {
    compile_shipped();
    ASSERT_EQ(tool({"plot", "--dir", "scenario", "--out", "p.svg", "--progressive"}).status, 0);
    const auto root = parse_svg(slurp(dir_ / "p.svg"));
    ASSERT_TRUE(root);
    const Element& profile = panel(*root, "profilo");
    const std::string labels = profile.all_text();
    for (const char* label : {"km 150+000", "km 130+000", "km 100+000", "km 110+000"})
        EXPECT_NE(labels.find(label), std::string::npos) << label;
    EXPECT_EQ(labels.find("km 120+000"), std::string::npos) << "the falling stretch ends before km 125";
    // Exactly one change of kilometre reference is marked on the profile.
    EXPECT_EQ(profile.count_class("cambio-progressiva"), 1u);
}

TEST_F(PlotCommand, DrawsWhatAScenarioCompiledWithAnErrorHolds) {
    // A curve without a class stops the reader among the gradients: no service, half a profile, a short plan.
    ASSERT_EQ(tool({"descriptions", "--out", "src"}).status, 0);
    const fs::path route = dir_ / "src" / "Canicattì_ZivuzodazI_linea.txt";
    std::string text = slurp(route);
    // The description uses CRLF line endings, so the inserted line carries them too.
    const std::string gradient = "pendenza,  20100,   -20\r\n";
    ASSERT_NE(text.find(gradient), std::string::npos);
    text.replace(text.find(gradient), gradient.size(), gradient + "curvax,  20200,  300\r\n");
    spit(route, text);
    // Status 2 marks a compile that stopped with an error yet left files the plot command can
    // still read.
    ASSERT_EQ(tool({"compile", "--route", utf8_of(route), "--service", "src/Canicattì_ZivuzodazI_823-.txt", "--out",
                    "scenario"})
                  .status,
              2);

    const Outcome r = tool({"plot", "--dir", "scenario", "--out", "p.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = slurp(dir_ / "p.svg");
    const auto root = parse_svg(svg);
    ASSERT_TRUE(root);
    expect_inside(panel(*root, "planimetria"));
    expect_inside(panel(*root, "profilo"));
    // Notes in the drawing say where the plan stops and that the segment file holds no values, and
    // a banner announces the incomplete compile.
    EXPECT_NE(svg.find("la planimetria si ferma a"), std::string::npos);
    EXPECT_NE(svg.find("nessun valore nel file dei segmenti"), std::string::npos);
    ASSERT_NE(root->find_id("striscione"), nullptr);
    EXPECT_NE(root->find_id("striscione")->all_text().find("Compilazione incompleta"), std::string::npos);
    // No service was read, so no station names appear; one elevation line covers the half profile.
    EXPECT_EQ(panel(*root, "profilo").count_class("nome-stazione"), 0u);
    EXPECT_EQ(panel(*root, "profilo").count_class("quota"), 1u);
}

TEST_F(PlotCommand, WithoutThePlanFileDrawsTheProfileAndSaysSo) {
    compile_shipped();
    // Removes only the plan file; the segment and scenario files remain.
    fs::remove(dir_ / "scenario" / "Canicattì_ZivuzodazI_linea.dat");
    const Outcome r = tool({"plot", "--dir", "scenario", "--out", "p.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The absent plan is a warning on stderr, not a failure.
    EXPECT_NE(r.err.find("manca la planimetria"), std::string::npos) << r.err;
    const auto root = parse_svg(slurp(dir_ / "p.svg"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->find_id("planimetria"), nullptr);
    EXPECT_NE(root->find_id("profilo"), nullptr);
}

TEST_F(PlotCommand, RefusesWhatItCannotDrawWithAnItalianReason) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        std::vector<std::string> args;
        const char* message;
    };
    // plain lets the command find the scenario itself; named picks it by name and train.
    const std::vector<std::string> plain = {"plot", "--dir", "scenario", "--out", "p.svg"};
    std::vector<std::string> named = plain;
    named.insert(named.end(), {"--name", "Canicattì_ZivuzodazI", "--train", "823"});
    // Each case spoils a fresh copy of the compiled folder or passes bad options, and must fail
    // with status 1, the given message on stderr, nothing on stdout and no p.svg.
    const std::vector<Case> cases = {
        {"segment file missing", [](const fs::path& d) { fs::remove(d / "Canicattì_ZivuzodazI_823.dat"); }, named,
         "manca il file dei segmenti"},
        {"scenario file missing", [](const fs::path& d) { fs::remove(d / "Canicattì_ZivuzodazI_823.sim"); }, named,
         "manca il file dello scenario"},
        {"no scenario in the folder", [](const fs::path& d) { fs::remove(d / "Canicattì_ZivuzodazI_823.sim"); }, plain,
         "nella cartella \"scenario\" non c'è nessuno scenario compilato"},
        {"two scenarios in the folder",
         [](const fs::path& d) {
             fs::copy(d / "Canicattì_ZivuzodazI_823.dat", d / "Canicattì_ZivuzodazI_824.dat");
             fs::copy(d / "Canicattì_ZivuzodazI_823.sim", d / "Canicattì_ZivuzodazI_824.sim");
         },
         plain, "ci sono 2 scenari: indicare quale con --name e --train:\n"
                "  --name \"Canicattì_ZivuzodazI\" --train \"823\"\n  --name \"Canicattì_ZivuzodazI\" --train \"824\""},
        {"segment file cut short",
         [](const fs::path& d) { fs::resize_file(d / "Canicattì_ZivuzodazI_823.dat", 15 * 3 + 7); }, plain,
         "il file dei segmenti"},
        {"plan file with a bad tag",
         [](const fs::path& d) { spit(d / "Canicattì_ZivuzodazI_linea.dat", std::string("\x09\x00", 2)); }, plain,
         "la planimetria"},
        {"another train number", [](const fs::path&) {}, {"plot", "--dir", "scenario", "--train", "999", "--out", "p.svg"},
         "nessuno scenario ha il nome e il numero del treno indicati; ci sono:\n  --name \"Canicattì_ZivuzodazI\""},
        {"another scenario named", [](const fs::path&) {},
         {"plot", "--dir", "scenario", "--name", "x", "--train", "999", "--out", "p.svg"}, "x_999.dat"},
        {"no output named", [](const fs::path&) {}, {"plot", "--dir", "scenario"}, "manca l'opzione --out"},
        {"range backwards", [](const fs::path&) {},
         {"plot", "--dir", "scenario", "--out", "p.svg", "--da", "20", "--a", "10"}, "minore di quello di --a"},
        {"range not a number", [](const fs::path&) {},
         {"plot", "--dir", "scenario", "--out", "p.svg", "--da", "12km"}, "il valore di --da"},
        {"range negative", [](const fs::path&) {},
         {"plot", "--dir", "scenario", "--out", "p.svg", "--a", "-3"}, "il valore di --a"},
        {"output onto the segment file", [](const fs::path&) {},
         {"plot", "--dir", "scenario", "--out", "scenario/Canicattì_ZivuzodazI_823.dat"}, "sostituirebbe"},
    };
    compile_shipped();
    const fs::path pristine = dir_ / "pristine";
    // A pristine copy of the compiled folder restores it before each case.
    fs::copy(dir_ / "scenario", pristine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "scenario");
        fs::copy(pristine, dir_ / "scenario");
        c.spoil(dir_ / "scenario");
        const Outcome r = tool(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // A refused command must not leave a partial output file behind.
        EXPECT_FALSE(fs::exists(dir_ / "p.svg"));
    }
    // The last case aims --out at the segment file; after the loop that file must still match the
    // pristine copy, so the refusal came before any write.
    EXPECT_EQ(slurp(dir_ / "scenario" / "Canicattì_ZivuzodazI_823.dat"), slurp(pristine / "Canicattì_ZivuzodazI_823.dat"));
}

}  // namespace
}  // namespace sb
