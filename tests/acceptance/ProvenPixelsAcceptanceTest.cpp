// What the window draws where a condition, a bound or a relation's sides
// hold only exactly, checked pixel by pixel against references worked out
// here from the mathematics: conditions after a comma that hold or fail
// only exactly in every kind of graph that takes them, a bound that is an
// exact constant at 10^-16 units a pixel, relations of letters valued in
// the variables panel, a strict inequality whose boundary runs through
// pixel corners, relations zoomed to a few doubles a pixel in each build
// of the interval products, a space view whose box side is typed from its
// larger end, and conditions the proof can neither prove nor refute.
#include "support/MainWindowDriver.h"
#include "support/PaneComparison.h"
#include "support/StoredViewMapping.h"
#include "support/TestFiles.h"

#include "app/CMainFrame.h"
#include "document/DocState.h"
#include "document/ProvenValueText.h"
#include "editor/COndrelView.h"
#include "formula/FormulaNode.h"
#include "graphmodel/GraphCodes.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/A2DInequality.h"
#include "numerics/IntervalLibrary.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace proven_pixels_acceptance {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kInf = INFINITY;

using Truth = std::function<PixelMask(const ViewMapping& m, int width, int height)>;

// Opens a document of the statements, its graphs drawn, as a double click
// opens it.
bool Open(MainWindowDriver& window, QTemporaryDir& folder, const std::string& statements)
{
    const QString path =
        WriteTestFile(folder.path(), "proof.vlf", QByteArray("Vellumor 4;DrawGraph 1;") + statements.c_str());
    return window.Start(path) && window.WaitForGraphs(60);
}

// Pixels of the pane in the line's colour.
int LineInk(const QImage& pane, QRgb line)
{
    return CountInk(pane, [line](QRgb pixel) { return LineColourAmount(pixel, line) >= 0.25; });
}

// The curve t -> (x(t), y(t)) over [t0, t1].
Truth Curve(double t0, double t1, const std::function<double(double)>& x, const std::function<double(double)>& y)
{
    return [=](const ViewMapping& m, int w, int h) {
        return TrueCurve(w, h, t0, t1, [&](double t) { return ToPane(m, x(t), y(t)); });
    };
}

// y = f(x) from x0 (or the view's left edge) to the view's right edge.
Truth GraphFrom(double x0, const std::function<double(double)>& f)
{
    return [=](const ViewMapping& m, int w, int h) {
        const double left = -m.originX / m.scaleX, right = (w - m.originX) / m.scaleX;
        return TrueCurve(w, h, std::max(left, x0), right, [&](double x) { return ToPane(m, x, f(x)); });
    };
}

// The pane against the truth: ink in the line's colour along a curve
// (antialiasing two pixels either side), strong colour over a region.
void ExpectPicture(MainWindowDriver& window, const Truth& truth, const std::string& name)
{
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QString::fromStdString("proof-" + name));
    const PixelMask reference = truth(StoredViewMapping(*window.View2D()), pane.width(), pane.height());
    const QRgb line = window.LineColour(0);
    std::function<bool(QRgb)> ink = IsInk;
    if (reference.HasCurve())
        ink = [line](QRgb pixel) { return LineColourAmount(pixel, line) >= 0.25; };
    const PixelDifference d = ComparePane(pane, reference, 2, ink);
    std::printf("%s: %d true pixels, %d drawn, %d missing, %d spurious\n", name.c_str(), d.reference, d.drawn,
                d.missing, d.spurious);
    EXPECT_GT(d.reference, 0) << name;
    EXPECT_LE(d.missing, d.reference / 200) << name << " " << d;
    EXPECT_LE(d.spurious, d.drawn / 200) << name << " " << d;
}

// A condition of constants that holds only exactly (cos(pi/2), tan(pi),
// sin(pi), ln 2 + ln 3 - ln 6 are 0, which their doubles and enclosures
// miss; pi > 3.141592653589793, whose doubles are equal) leaves the graph whole, in every kind that takes a condition; one
// that fails only exactly leaves nothing, and the line says so.
TEST(ProvenDomains, AConditionThatHoldsOnlyExactlyHoldsInEveryKindOfGraph)
{
    const auto cardioidX = [](double t) { return (1 + std::cos(t)) * std::cos(t); };
    const auto cardioidY = [](double t) { return (1 + std::cos(t)) * std::sin(t); };
    const struct {
        const char* name;
        const char* statements;
        Truth truth;
    } cases[] = {
        {"explicit-cos", "Expr y=2,geq(cos([pi/2]),0);", GraphFrom(-1e300, [](double) { return 2.0; })},
        {"explicit-tan", "Expr y=x/2,leq(tan(pi),0);", GraphFrom(-1e300, [](double x) { return x / 2; })},
        {"explicit-logs", "Expr y=x/2,leq(ln(2)+ln(3)-ln(6),0);",
         GraphFrom(-1e300, [](double x) { return x / 2; })},
        {"explicit-sin", "Expr y=x/2,leq(sin(pi),0);", GraphFrom(-1e300, [](double x) { return x / 2; })},
        // pi exceeds its double's decimal by 1.2e-16, which neither side's
        // own enclosure tells: only their difference does.
        {"explicit-pi", "Expr y=x/2,pi>3.141592653589793;", GraphFrom(-1e300, [](double x) { return x / 2; })},
        {"polar", "Expr r=1+cos(theta),leq(sin(pi),0);", Curve(0, kTwoPi, cardioidX, cardioidY)},
        {"polar-cos", "Expr r=1+cos(theta),geq(cos([pi/2]),0);", Curve(0, kTwoPi, cardioidX, cardioidY)},
        {"relation", "Expr x^2+y^2<4,leq(sin(pi),0);",
         [](const ViewMapping& m, int w, int h) {
             return TrueRegion(m, w, h, [](double x, double y) { return x * x + y * y < 4; });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        MainWindowDriver window;
        ASSERT_TRUE(Open(window, folder, c.statements));
        ExpectPicture(window, c.truth, c.name);
        EXPECT_EQ(window.Doc()->Lines[0].status, 0);
    }

    // Conditions that fail only exactly: 0 > 0 and 0 < 0, which the doubles
    // of sin(pi) and tan(pi) make true. Nothing is drawn, and the line says
    // why.
    const struct {
        const char* name;
        const char* statements;
        int status;
    } failing[] = {
        {"explicit-fails", "Expr y=x/2,sin(pi)>0;", MessageUndefinedInDomain},
        {"relation-fails", "Expr x^2+y^2<4,tan(pi)<0;", MessageFalseEverywhere},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        MainWindowDriver window;
        ASSERT_TRUE(Open(window, folder, c.statements));
        const QImage pane = window.GraphPane();
        MainWindowDriver::Keep(pane, QStringLiteral("proof-%1").arg(c.name));
        EXPECT_EQ(LineInk(pane, window.LineColour(0)), 0);
        EXPECT_TRUE(window.RunUntil([&] { return window.Doc()->Lines[0].status == c.status; }))
            << window.Doc()->Lines[0].status;
    }
}

// sinh(asinh(2)) >= 2 holds, which the ball arithmetic can neither prove
// nor refute (its enclosure of the left side always holds 2). A graph is
// not drawn on a condition left open: a curve or a surface is not drawn,
// a relation only light, where it holds; and its line says so. A condition
// that fails beside it empties the graph, a surface's too.
TEST(ProvenDomains, AConditionTheProofCannotDecideIsShownUndecided)
{
    const char* const open = "geq(sinh(asinh(2)),2)";
    const struct {
        const char* name;
        const char* statement;
        int status;
    } cases[] = {
        {"explicit", "y=x/2", MessageConditionUndecided},
        {"explicit-of-y", "x=y/2", MessageConditionUndecided},
        {"polar", "r=1+cos(theta)", MessageConditionUndecided},
        {"surface", "z=x*y", MessageConditionUndecided},
        {"implicit-surface", "x^2+y^2+z^2=4", MessageConditionUndecided},
        {"space-curve", "vector(x,y,z)=vector(cos(t),sin(t),t/4),radius=0.2", MessageConditionUndecided},
        {"parametric-surface", "vector(x,y,z)=vector(cos(u),sin(u),v)", MessageConditionUndecided},
        {"and-one-that-fails", "y=x/2,sin(pi)>0", MessageUndefinedInDomain},
        {"surface-and-one-that-fails", "z=x*y,sin(pi)>0", MessageUndefinedInDomain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        MainWindowDriver window;
        ASSERT_TRUE(Open(window, folder, std::string("Expr ") + c.statement + "," + open + ";"));
        // Left open by the proof, or this test no longer asks what it means to.
        const FormulaNode* list = (*window.Doc()->Lines[0].statements)[0];
        ASSERT_EQ(StatementVerdict(list->children[list->childCount - 1], nullptr, window.Doc()), Verdict::Undecided);
        EXPECT_TRUE(window.RunUntil([&] { return window.Doc()->Lines[0].status == c.status; }))
            << window.Doc()->Lines[0].status;
        const QImage pane = window.GraphPane();
        MainWindowDriver::Keep(pane, QStringLiteral("proof-open-%1").arg(c.name));
        EXPECT_EQ(CountInk(pane, IsPurple), 0);
    }
}

// A plane curve kind whose statement takes a condition in its parameter.
struct PlaneCurveKind {
    const char* name;
    // The line as the file has it, its plotting mode before it where it
    // is not the refined one.
    const char* line;
    // The parameter's letter in a condition.
    const char* letter;
    // The curve's point at parameter p.
    std::function<PanePoint(const ViewMapping& m, double p)> point;
    // The parameter's range over the view.
    std::function<std::pair<double, double>(const A2DGraphView& view, int width, int height)> range;
    // The line's message where no point of it holds.
    int nowhere;
};

// Conditions in the curve's parameter p that the interval arithmetic over a
// column or at a sample cannot decide, as the ball arithmetic at a point
// can or cannot: where each holds, and what the line says.
struct ParameterCondition {
    const char* name;
    // The condition, P standing for the parameter's letter.
    const char* text;
    // Proven to hold for p beyond this (infinity: nowhere), from the
    // mathematics: both sides of (p + 1)^2 = p^2 + 2p + 1 are equal, which
    // a ball at a double's p shows exactly; sinh(asinh(q)) = q, which no
    // ball tells from its enclosure where q is no exact 0 (q = p^2 + 1).
    double provenFrom;
    // And below this.
    double provenTo;
    // What the line says where some point is drawn (none drawn: the kind's
    // own message, or the undecided one).
    int status;
    bool leftOpen;
};

std::string WithLetter(std::string text, const char* letter)
{
    for (size_t at = text.find('P'); at != std::string::npos; at = text.find('P', at))
        text.replace(at, 1, letter);
    return text;
}

// Each plane curve kind on each condition: drawn exactly where the
// condition is proven, nothing where it fails or could not be decided, and
// the line says which; bounds that fall inside a column or between samples
// leave nothing open. Where the doubles decided, a curve on
// sinh(asinh(q)) >= q was drawn, and on (p + 1)^2 >= p^2 + 2p + 1 dotted or
// hidden as undefined.
TEST(ProvenDomains, ACurvesConditionInItsParameterIsDecidedByTheProof)
{
    const auto cardioid = [](const ViewMapping& m, double t) {
        const double r = 1 + std::cos(t);
        return ToPane(m, r * std::cos(t), r * std::sin(t));
    };
    const auto acrossX = [](const A2DGraphView& view, int w, int) {
        const ViewMapping m = StoredViewMapping(view);
        return std::make_pair(-m.originX / m.scaleX, (w - m.originX) / m.scaleX);
    };
    const auto acrossY = [](const A2DGraphView& view, int, int h) {
        const ViewMapping m = StoredViewMapping(view);
        return std::make_pair((m.originY - h) / -m.scaleY, m.originY / -m.scaleY);
    };
    const auto spiral = [](const ViewMapping& m, double r) { return ToPane(m, r * std::cos(r), r * std::sin(r)); };
    const auto halfX = [](const ViewMapping& m, double x) { return ToPane(m, x, x / 2); };
    const PlaneCurveKind kinds[] = {
        {"explicit", "Expr y=x/2", "x", halfX, acrossX, MessageUndefinedInDomain},
        // The point mode draws from f at the columns' edges, the interval
        // mode from its bounds over them.
        {"explicit-point-mode", "PlottingMode 0;Expr y=x/2", "x", halfX, acrossX, MessageUndefinedInDomain},
        {"explicit-interval-mode", "PlottingMode 1;Expr y=x/2", "x", halfX, acrossX, MessageUndefinedInDomain},
        {"explicit-of-y", "Expr x=y/2", "y", [](const ViewMapping& m, double y) { return ToPane(m, y / 2, y); },
         acrossY, MessageUndefinedInDomain},
        {"polar", "Expr r=1+cos(theta)", "theta", cardioid,
         [](const A2DGraphView&, int, int) { return std::make_pair(0.0, kTwoPi); },
         MessageUndefinedOrInfiniteInRegion},
        {"polar-of-r", "Expr theta=r", "r", spiral,
         [](const A2DGraphView& view, int, int) { return std::make_pair(view.rMin, view.rMax); },
         MessageUndefinedOrInfiniteInRegion},
    };
    const ParameterCondition conditions[] = {
        {"undecided-everywhere", "geq(sinh(asinh(P^2+1)),P^2+1)", kInf, kInf, MessageConditionUndecided, true},
        {"undecided-below-one", "Or(geq(sinh(asinh(P^2+1)),P^2+1),P>1)", 1, kInf, MessageConditionUndecidedInPart,
         true},
        {"proven-true", "geq((P+1)^2,P^2+2*P+1)", -kInf, kInf, MessageNone, false},
        {"proven-false", "(P+1)^2>P^2+2*P+1", kInf, kInf, MessageNone, false},
        // Bounds the intervals decide but in the columns or samples they
        // fall in, where the ball does: nothing is left open.
        {"between-bounds", "P>1,P<1.5", 1, 1.5, MessageNone, false},
    };
    // One program a curve kind, each condition's document dropped on its
    // window as a person drops one: a program started for each of the
    // thirty waited, on a display shared by many tests, for its window to
    // be made active, some minutes of a loaded machine in all.
    for (const PlaneCurveKind& kind : kinds) {
        MainWindowDriver window;
        ASSERT_TRUE(window.Start());
        QTemporaryDir folder;
        for (const ParameterCondition& condition : conditions) {
            const std::string name = std::string(kind.name) + "-" + condition.name;
            SCOPED_TRACE(name);
            const QString path = WriteTestFile(folder.path(), (name + ".vlf").c_str(),
                                               QByteArray("Vellumor 4;DrawGraph 1;2D.Axes 0;2D.GraphPaper 0;") +
                                                   kind.line + "," + WithLetter(condition.text, kind.letter).c_str() +
                                                   ";");
            window.Frame()->OnDropFiles({path});
            ASSERT_TRUE(window.WaitForGraphs(60));
            const QImage pane = window.GraphPane();
            const auto [p0, p1] = kind.range(*window.View2D(), pane.width(), pane.height());
            const double from = std::max(p0, condition.provenFrom), to = std::min(p1, condition.provenTo);
            const bool any = from < to;
            const int status = any ? condition.status : condition.leftOpen ? MessageConditionUndecided : kind.nowhere;
            EXPECT_TRUE(window.RunUntil([&] { return window.Doc()->Lines[0].status == status; }))
                << window.Doc()->Lines[0].status << " for " << status;
            if (any) {
                ExpectPicture(window,
                              [&](const ViewMapping& v, int w, int h) {
                                  return TrueCurve(w, h, from, to, [&](double p) { return kind.point(v, p); });
                              },
                              "parameter-" + name);
            } else {
                MainWindowDriver::Keep(pane, QString::fromStdString("proof-parameter-" + name));
                EXPECT_EQ(LineInk(pane, window.LineColour(0)), 0);
            }
        }
    }
}

// A condition in the curve's parameter that holds on part of a pixel column
// only, where the column's middle fails it or its bound falls inside the
// column: each column is drawn over its true points alone. cos(128 pi p)
// <= -0.99 holds within acos(0.99) / (128 pi) of every odd multiple of
// 1/128, a sliver of every column whose middle fails it; a curve 500 units
// steep stops at its bound p = 0.005, inside the column of 0, at the value
// 2.5, never at its column's edge.
TEST(ProvenDomains, AConditionHoldingOnPartOfAColumnIsDecidedOverTheWholeColumn)
{
    constexpr double kPi = 3.141592653589793;
    const double sliver = std::acos(0.99) / (128 * kPi);
    struct Kind {
        const char* name;
        const char* mode;
        const char* letter;
        bool ofY;
    };
    const Kind kinds[] = {
        {"explicit", "", "x", false},
        {"explicit-point-mode", "PlottingMode 0;", "x", false},
        {"explicit-interval-mode", "PlottingMode 1;", "x", false},
        {"explicit-of-y", "", "y", true},
    };
    // The curve's point at parameter p, value v.
    const auto at = [](const Kind& kind, const ViewMapping& m, double p, double v) {
        return kind.ofY ? ToPane(m, v, p) : ToPane(m, p, v);
    };
    for (const Kind& kind : kinds) {
        const std::string value = kind.ofY ? "x=" : "y=", p = kind.letter;
        const struct {
            const char* name;
            std::string statement;
            // The true picture: the stretches of p where the condition
            // holds, the curve over them.
            std::function<PixelMask(const ViewMapping& m, int w, int h, double p0, double p1)> truth;
        } cases[] = {
            {"sliver-of-every-column", value + "2,leq(cos(128*pi*" + p + "),-0.99)",
             [&](const ViewMapping& m, int w, int h, double p0, double p1) {
                 PixelMask mask(w, h);
                 for (double k = std::floor(p0 * 64) - 1; k <= p1 * 64 + 1; ++k) {
                     const double centre = (2 * k + 1) / 128;
                     mask.Add(TrueCurve(w, h, centre - sliver, centre + sliver,
                                        [&](double q) { return at(kind, m, q, 2); }, 64));
                 }
                 return mask;
             }},
            {"steep-bound-in-a-column", value + "500*" + p + ",leq(" + p + ",0.005)",
             [&](const ViewMapping& m, int w, int h, double p0, double) {
                 return TrueCurve(w, h, std::max(p0, -1.0), 0.005, [&](double q) { return at(kind, m, q, 500 * q); });
             }},
        };
        for (const auto& c : cases) {
            const std::string name = std::string(kind.name) + "-" + c.name;
            SCOPED_TRACE(name);
            QTemporaryDir folder;
            MainWindowDriver window;
            // 32 pixels a unit, 0 at a pixel's centre: the columns the
            // curve is drawn in, half a pixel wide, have their middles at
            // multiples of 1/64, where cos(128 pi p) = 1, and 0's column
            // runs to p = 1/128, where 500 p = 3.9.
            ASSERT_TRUE(Open(window, folder,
                             "2D.Scale 0.5 0.5 5 5;2D.BottomLeft -4 -4;2D.Axes 0;2D.GraphPaper 0;" +
                                 std::string(kind.mode) + "Expr " + c.statement + ";"));
            EXPECT_TRUE(window.RunUntil([&] { return window.Doc()->Lines[0].status == MessageNone; }))
                << window.Doc()->Lines[0].status;
            const QImage pane = window.GraphPane();
            MainWindowDriver::Keep(pane, QString::fromStdString("proof-part-" + name));
            const ViewMapping m = StoredViewMapping(*window.View2D());
            const double p0 = kind.ofY ? (m.originY - pane.height()) / -m.scaleY : -m.originX / m.scaleX;
            const double p1 = kind.ofY ? m.originY / -m.scaleY : (pane.width() - m.originX) / m.scaleX;
            const PixelMask reference = c.truth(m, pane.width(), pane.height(), p0, p1);
            const QRgb line = window.LineColour(0);
            const PixelDifference d =
                ComparePane(pane, reference, 2, [line](QRgb pixel) { return LineColourAmount(pixel, line) >= 0.25; });
            std::printf("%s: %d true pixels, %d drawn, %d missing, %d spurious\n", name.c_str(), d.reference, d.drawn,
                        d.missing, d.spurious);
            EXPECT_GT(d.reference, 100);
            EXPECT_LE(d.missing, d.reference / 200) << d;
            // Not a pixel beyond the bound or between the slivers.
            EXPECT_EQ(d.spurious, 0) << d;
        }
    }
}

// Typed as a person types it, the open condition leaves the curve out and
// says so.
TEST(ProvenDomains, ATypedConditionTheProofCannotDecideSaysSo)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("y=x/2,sinh(asinh(2{R}{R}≥2"));
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    EXPECT_TRUE(window.RunUntil([&] { return window.Doc()->Lines[0].status == MessageConditionUndecided; }))
        << window.Doc()->Lines[0].status;
    EXPECT_EQ(CountInk(window.GraphPane(), IsPurple), 0);
}

// Typed as a person types them, a curve's condition in x that no ball
// decides leaves the curve out and says so, and one the ball proves at
// every column leaves it whole.
TEST(ProvenDomains, ATypedConditionInTheCurvesParameterIsDecidedByTheProof)
{
    const struct {
        const char* keys;
        bool whole;
    } cases[] = {
        {"y=x/2,sinh(asinh(x^2{R}+1{R}{R}≥x^2{R}+1", false},
        {"y=x/2,(x+1{R}^2{R}≥x^2{R}+2x+1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        MainWindowDriver window;
        ASSERT_TRUE(window.Start());
        window.TypeEquation(QString::fromUtf8(c.keys));
        window.Type("{RET}");
        ASSERT_TRUE(window.WaitForGraphs());
        const int status = c.whole ? MessageNone : MessageConditionUndecided;
        EXPECT_TRUE(window.RunUntil([&] { return window.Doc()->Lines[0].status == status; }))
            << window.Doc()->Lines[0].status;
        if (c.whole)
            ExpectPicture(window, GraphFrom(-1e300, [](double x) { return x / 2; }), "typed-parameter");
        else
            EXPECT_EQ(CountInk(window.GraphPane(), IsPurple), 0);
    }
}

// A relation on that condition is shaded light where it holds and nowhere
// else: x^2 + y^2 < 4, and the circle x^2 + y^2 = 4, each pixel's box
// against the disc worked out here.
TEST(ProvenDomains, ARelationOnAnUndecidedConditionIsLightWhereItHolds)
{
    for (const char* relation : {"x^2+y^2<4", "x^2+y^2=4", "leq(x^2+y^2,4)"}) {
        SCOPED_TRACE(relation);
        QTemporaryDir folder;
        MainWindowDriver window;
        ASSERT_TRUE(Open(window, folder,
                         std::string("2D.Axes 0;2D.GraphPaper 0;Expr ") + relation + ",geq(sinh(asinh(2)),2);"));
        MainWindowDriver::Keep(window.GraphPane(), QStringLiteral("proof-open-relation"));
        EXPECT_TRUE(window.RunUntil(
            [&] { return window.Doc()->Lines[0].status == MessageConditionUndecidedLight; }))
            << window.Doc()->Lines[0].status;
        A2DGraphView* view = window.View2D();
        ASSERT_NE(view, nullptr);
        auto* plot = dynamic_cast<A2DInequality*>(view->graphs[0]);
        ASSERT_NE(plot, nullptr);
        const bool equation = plot->IsEquation();
        const ViewMapping& m = view->drawMapping;
        const ShortRect& r = plot->MaskRect();
        int full = 0, light = 0, lightOutside = 0, clearInside = 0;
        for (int row = r.top; row < r.bottom; ++row) {
            for (int column = r.left; column < r.right; ++column) {
                // The pixel's box, and its nearest and farthest squared
                // distances from the origin.
                const double x0 = (column - m.originX - 0.5) * m.unitsPerPixelX, x1 = x0 + m.unitsPerPixelX;
                const double y1 = -(row - m.originY - 0.5) * m.unitsPerPixelY, y0 = y1 - m.unitsPerPixelY;
                const double nx = x0 > 0 ? x0 : x1 < 0 ? x1 : 0, ny = y0 > 0 ? y0 : y1 < 0 ? y1 : 0;
                const double fx = std::max(std::abs(x0), std::abs(x1)), fy = std::max(std::abs(y0), std::abs(y1));
                const double nearest = nx * nx + ny * ny, farthest = fx * fx + fy * fy;
                // Some point of the box holds the relation, or all do.
                const bool some = equation ? nearest <= 4 && farthest >= 4 : nearest < 4;
                const bool all = !equation && farthest < 4;
                const int level = plot->LevelAt(row - r.top, column - r.left);
                full += level == MaskFull;
                light += level == MaskLight;
                lightOutside += level == MaskLight && !some;
                clearInside += level == MaskClear && all;
            }
        }
        std::printf("%s on an open condition: %d light, %d full, %d light outside, %d clear inside\n", relation,
                    light, full, lightOutside, clearInside);
        EXPECT_GT(light, equation ? 100 : 10000);
        EXPECT_EQ(full, 0);
        EXPECT_EQ(lightOutside, 0);
        EXPECT_EQ(clearInside, 0);
    }
}

// Typed as a person types it, the condition holds as opened.
TEST(ProvenDomains, ATypedConditionThatHoldsOnlyExactlyLeavesTheCurveWhole)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("y=2,cos(π/2{R}{R}≥0"));
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    ExpectPicture(window, GraphFrom(-1e300, [](double) { return 2.0; }), "typed-cos");
    EXPECT_EQ(window.Doc()->Lines[0].status, 0);
}

// In a space view too: a surface whose condition holds only exactly is
// drawn as the one with none.
TEST(ProvenDomains, ASurfacesConditionThatHoldsOnlyExactlyLeavesItWhole)
{
    QImage pictures[2];
    const char* const keys[2] = {"z=xy", "z=xy,sin(π{R}≤0"};
    for (int i = 0; i < 2; ++i) {
        MainWindowDriver window;
        ASSERT_TRUE(window.Start());
        window.TypeEquation(QString::fromUtf8(keys[i]));
        window.Type("{RET}");
        ASSERT_TRUE(window.StopTheSpin());
        ASSERT_TRUE(window.WaitForGraphs());
        pictures[i] = window.GraphPane();
        MainWindowDriver::Keep(pictures[i], QStringLiteral("proof-surface-%1").arg(i));
        EXPECT_EQ(window.Doc()->Lines[0].status, 0) << keys[i];
    }
    // The same surface: the same purple pixels, within the spin's stop.
    int both = 0, either = 0;
    for (int y = 0; y < pictures[0].height(); ++y) {
        for (int x = 0; x < pictures[0].width(); ++x) {
            const bool a = IsInk(pictures[0].pixel(x, y)), b = IsInk(pictures[1].pixel(x, y));
            both += a && b;
            either += a || b;
        }
    }
    EXPECT_GT(either, 1000);
    EXPECT_GE(both, 0.9 * either);
}

// A bound that is an exact constant, sqrt(2)^2 - 2 = 0, cuts the curve in
// the bound's own pixel at 10^-16 units a pixel, where the doubles'
// enclosure of the bound is some twenty pixels wide.
TEST(ProvenDomains, AnExactBoundCutsTheCurveInItsOwnPixel)
{
    QTemporaryDir folder;
    MainWindowDriver window;
    ASSERT_TRUE(Open(window, folder,
                     "2D.Scale 1.6e-15 1.6e-15 5 5;2D.BottomLeft -3e-14 -4e-14;Expr y=x,geq(x,sqrt(2)^2-2);"));
    ExpectPicture(window, GraphFrom(0, [](double x) { return x; }), "exact-bound");
    EXPECT_EQ(window.Doc()->Lines[0].status, 0);
}

// b = 1.7320508075688772 typed into the variables panel is that decimal:
// b b is 3 - 3.24... 10^-16, so x (b b) = x 3 holds on x = 0 alone, b b = 3
// nowhere, and x b = x 1.7320508075688772 everywhere; each decided from
// the decimal's digits here, in whole numbers.
TEST(ProvenRelations, LettersOfTheVariablesPanelAreTheNumbersTyped)
{
    // b = 17320508075688772 / 10^16; b^2 against 3 in units of 10^-32.
    const unsigned __int128 digits = 17320508075688772ULL;
    const unsigned __int128 three = static_cast<unsigned __int128>(3) * 10000000000000000ULL * 10000000000000000ULL;
    const bool squareIsThree = digits * digits == three;
    ASSERT_FALSE(squareIsThree);
    const Truth columnAtZero = [](const ViewMapping& m, int w, int h) {
        const double bottom = (m.originY - h) / -m.scaleY, top = m.originY / -m.scaleY;
        return TrueCurve(w, h, bottom, top, [&](double y) { return ToPane(m, 0, y); });
    };
    const Truth everywhere = [](const ViewMapping& m, int w, int h) {
        return TrueRegion(m, w, h, [](double, double) { return true; });
    };
    const struct {
        const char* name;
        const char* relation;
        const Truth* truth;  // null: nothing holds
    } cases[] = {
        {"on-the-column", "x*(b*b)=x*3", squareIsThree ? &everywhere : &columnAtZero},
        {"nowhere", "b*b=3", squareIsThree ? &everywhere : nullptr},
        {"everywhere", "x*b=x*1.7320508075688772", &everywhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        MainWindowDriver window;
        // No axes or paper: the column x = 0 is the y axis'.
        ASSERT_TRUE(Open(window, folder,
                         std::string("2D.Axes 0;2D.GraphPaper 0;Parameter b =1.7320508075688772;Expr ") +
                             c.relation + ";"));
        ASSERT_EQ(window.Doc()->GetVariableValue('b'), 1.7320508075688772);
        if (c.truth) {
            ExpectPicture(window, *c.truth, std::string("panel-") + c.name);
        } else {
            const QImage pane = window.GraphPane();
            MainWindowDriver::Keep(pane, QStringLiteral("proof-panel-%1").arg(c.name));
            EXPECT_EQ(LineInk(pane, window.LineColour(0)), 0);
        }
    }
}

// A view of whole pixels a unit, the same each way, with a whole or half
// origin: its pixels' edges are whole numbers of half pixels, s pixels a
// unit, the origin ox and oy half pixels from the corner.
struct HalfPixels {
    int64_t s = 0, ox = 0, oy = 0;
};

// The pane's relation, complete; null where there is none.
A2DInequality* CompleteRelation(MainWindowDriver& window)
{
    A2DGraphView* view = window.View2D();
    auto* plot = view && view->graphs.count > 0 ? dynamic_cast<A2DInequality*>(view->graphs[0]) : nullptr;
    return plot && plot->IsComplete() ? plot : nullptr;
}

bool InHalfPixels(const ViewMapping& m, HalfPixels* grid)
{
    grid->s = std::llround(m.scaleX);
    grid->ox = std::llround(2 * m.originX);
    grid->oy = std::llround(2 * m.originY);
    return static_cast<double>(grid->s) == m.scaleX && m.scaleY == -m.scaleX &&
           static_cast<double>(grid->ox) == 2 * m.originX && static_cast<double>(grid->oy) == 2 * m.originY;
}

// y < x/3 at a whole number of pixels a unit runs through a corner of the pixels of
// every third column: a pixel that meets it at that corner alone holds no
// true point (3y < x fails there) and is left blank; one whose every point
// holds is full, one of both kinds light. Each pixel's box is worked out
// here in whole half pixels, from the view's rectangle, scale and origin.
TEST(ProvenRelations, AStrictInequalityThroughPixelCornersShadesOnlyPixelsWithTruePoints)
{
    QTemporaryDir folder;
    MainWindowDriver window;
    ASSERT_TRUE(Open(window, folder, "2D.Scale 1 1 5 5;2D.BottomLeft -10 -10;2D.Axes 0;2D.GraphPaper 0;Expr y<x/3;"));
    MainWindowDriver::Keep(window.GraphPane(), QStringLiteral("proof-corners"));
    A2DInequality* plot = CompleteRelation(window);
    ASSERT_NE(plot, nullptr);
    HalfPixels grid;
    ASSERT_TRUE(InHalfPixels(window.View2D()->drawMapping, &grid));
    const int64_t ox = grid.ox, oy = grid.oy;
    int wrongFull = 0, wrongClear = 0, wrongLight = 0, light = 0, cornerOnly = 0;
    const ShortRect& r = plot->MaskRect();
    for (int row = r.top; row < r.bottom; ++row) {
        for (int column = r.left; column < r.right; ++column) {
            // Pixel (column, row) holds x in [(c - ox - 1/2) / s, (c - ox + 1/2) / s]
            // and y in [(oy - row - 1/2) / s, (oy - row + 1/2) / s]: in units of 1 / 2s.
            const int64_t x0 = 2 * column - ox - 1, x1 = x0 + 2;
            const int64_t y1 = oy - 2 * row + 1, y0 = y1 - 2;
            const bool some = 3 * y0 < x1, all = 3 * y1 < x0;
            cornerOnly += 3 * y0 == x1;
            const int level = plot->LevelAt(row - r.top, column - r.left);
            wrongFull += level == MaskFull && !all;
            wrongClear += level == MaskClear && some;
            wrongLight += level == MaskLight && (all || !some);
            light += level == MaskLight;
        }
    }
    std::printf("corners: %d pixels meet the boundary at a corner alone; light %d, full but not all %d, clear but "
                "some %d, light but decided %d\n",
                cornerOnly, light, wrongFull, wrongClear, wrongLight);
    EXPECT_GT(cornerOnly, 100);
    EXPECT_EQ(wrongFull, 0);
    EXPECT_EQ(wrongClear, 0);
    EXPECT_EQ(wrongLight, 0);
}

// Relations whose boundary runs along a jump (of floor, sgn, 1/x or the
// sawtooth x - floor(x)) or through pixel corners (y < x - 2, and the
// sawtooth's slope): a pixel is shaded only where its box holds a true
// point, full only where every point of it holds, and left clear only
// where none does. Each pixel's box is worked out here in whole numbers of
// 1/2s units, s pixels a unit, from the view's origin and scale.
TEST(ProvenRelations, ARelationAlongAJumpOrThroughCornersShadesOnlyPixelsWithTruePoints)
{
    // Whether some point, and every point, of the closed box [x0, x1] x
    // [y0, y1] holds the relation, its ends X / d and Y / d.
    struct Holds {
        bool some, all;
    };
    using Box = std::function<Holds(int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t d)>;
    const auto floorOf = [](int64_t x, int64_t d) { return (x >= 0 ? x : x - d + 1) / d; };
    const auto sgn = [](int64_t x) { return int64_t{x > 0} - int64_t{x < 0}; };
    const struct {
        const char* name;
        const char* relation;
        Box holds;
    } cases[] = {
        {"below-floor", "y<floor(x)",
         [&](int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t d) {
             return Holds{y0 < d * floorOf(x1, d), y1 < d * floorOf(x0, d)};
         }},
        {"above-floor", "y>floor(x)",
         [&](int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t d) {
             return Holds{y1 > d * floorOf(x0, d), y0 > d * floorOf(x1, d)};
         }},
        {"on-floor", "floor(x)-y=0",
         [&](int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t d) {
             // A whole number of [y0, y1] that floor takes on [x0, x1].
             const int64_t n = std::max(-floorOf(-y0, d), floorOf(x0, d));
             return Holds{n * d <= y1 && n <= floorOf(x1, d), false};
         }},
        {"below-sign", "y<sgn(x)",
         [&](int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t d) {
             return Holds{y0 < d * sgn(x1), y1 < d * sgn(x0)};
         }},
        // 1/x, undefined at 0, is as large as it likes just after it: y < 1/x
        // is y x < 1 for x > 0 and y x > 1 for x < 0, in units d^2.
        {"below-reciprocal", "y<1/x",
         [&](int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t d) {
             if (x0 >= 0 && x1 > 0 && x0 <= 0)
                 return Holds{true, false};
             if (x0 < 0 && x1 > 0)
                 return Holds{true, false};
             if (x0 > 0)
                 return Holds{y0 * x0 < d * d, y1 * x1 < d * d};
             return Holds{y0 * x0 > d * d, x1 < 0 && y1 * x1 > d * d};
         }},
        {"below-diagonal", "y<x-2",
         [&](int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t d) {
             return Holds{y0 < x1 - 2 * d, y1 < x0 - 2 * d};
         }},
        // x - floor(x) comes as near 1 as it likes below a whole number in
        // (x0, x1] and is 0 at one in [x0, x1].
        {"below-sawtooth", "y<x-floor(x)",
         [&](int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t d) {
             const bool wholeAfter = d * floorOf(x1, d) > x0, wholeIn = -d * floorOf(-x0, d) <= x1;
             const int64_t frac0 = x0 - d * floorOf(x0, d), frac1 = x1 - d * floorOf(x1, d);
             return Holds{y0 < (wholeAfter ? d : frac1), y1 < (wholeIn ? 0 : frac0)};
         }},
    };
    // 16 and 20 pixels a unit: at 20 (as on a screen scaled by 1.25) the
    // pixels' edges are no doubles, and a pixel that meets the boundary at
    // a corner alone was shaded light by the corner's rounding. There a
    // pixel whose every point but a corner holds may still be full: its
    // box's doubles may lie inside it, and the intervals prove it there.
    for (const char* scale : {"1 1", "0.8 0.8"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + scale);
            QTemporaryDir folder;
            MainWindowDriver window;
            ASSERT_TRUE(Open(window, folder,
                             std::string("2D.Scale ") + scale +
                                 " 5 5;2D.BottomLeft -10 -10;2D.Axes 0;2D.GraphPaper 0;Expr " + c.relation + ";"));
            MainWindowDriver::Keep(window.GraphPane(), QStringLiteral("proof-jump-%1-%2").arg(c.name).arg(scale[0]));
            A2DInequality* plot = CompleteRelation(window);
            ASSERT_NE(plot, nullptr);
            HalfPixels grid;
            ASSERT_TRUE(InHalfPixels(window.View2D()->drawMapping, &grid));
            const int64_t s = grid.s, ox = grid.ox, oy = grid.oy;
            const ShortRect& r = plot->MaskRect();
            int shadedWithout = 0, fullNotAll = 0, clearWithSome = 0, some = 0;
            for (int row = r.top; row < r.bottom; ++row) {
                for (int column = r.left; column < r.right; ++column) {
                    const int64_t x0 = 2 * column - ox - 1, y1 = oy - 2 * row + 1;
                    const Holds h = c.holds(x0, x0 + 2, y1 - 2, y1, 2 * s);
                    const int level = plot->LevelAt(row - r.top, column - r.left);
                    some += h.some;
                    shadedWithout += level != MaskClear && !h.some;
                    fullNotAll += level == MaskFull && !h.all && !plot->IsEquation();
                    clearWithSome += level == MaskClear && h.some;
                }
            }
            std::printf("%s: %d pixels hold a point; shaded without one %d, full but not all %d, clear with one %d\n",
                        c.name, some, shadedWithout, fullNotAll, clearWithSome);
            EXPECT_GT(some, 100);
            EXPECT_EQ(shadedWithout, 0);
            if (std::string(scale) == "1 1") {
                EXPECT_EQ(fullNotAll, 0);
            }
            EXPECT_EQ(clearWithSome, 0);
        }
    }
}

// The interval library rounds each product, reciprocal and square root in
// one of two builds, chosen by the processor: by its fused multiply-add, or
// by splitting the operands. Each build draws these relations alike.
class EachProductBuild : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Asking for the fused build twice tells whether the processor has it.
        UseFusedProducts(true);
        const bool hasFused = UseFusedProducts(true);
        if (GetParam() && !hasFused)
            GTEST_SKIP() << "this processor has no fused multiply-add: the program takes the split build alone";
        UseFusedProducts(GetParam());
    }
    void TearDown() override { UseFusedProducts(true); }
};

// The shortest decimal that reads back as v, as a document holds it.
std::string Shortest(double v)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

// Relations zoomed to a few doubles a pixel, about a point where the
// right side's end rounded to the nearest double instead of outward
// decides pixels: there 3x, 1/x and sqrt x lie within half a step of a
// double of y (3 (2^54 div 3 + 1) 2^-54 rounds down to 1, 1/x to 3,
// sqrt(1 + 2^-52) to 1), and a pixel holding true points
// would be left clear. A pixel is clear only where no point of its box
// holds, full only where every point does; each box is worked out here in
// whole units of the doubles' spacing, and the relation decided in whole
// numbers. Both builds run, so that a fault in either fails.
TEST_P(EachProductBuild, AnEndOneBitFromTheBoundaryDecidesNoPixel)
{
    using Wide = __int128;
    // Whether some point, and every point, of the box [X0, X1] 2^-bx by
    // [Y0, Y1] 2^-by holds the relation; and whether some does as the
    // doubles rounded to nearest judge it, to count the pixels that
    // rounding would leave clear.
    struct Holds {
        bool some, all, someRoundedToNearest;
    };
    using Box = std::function<Holds(int64_t x0, int64_t x1, int64_t y0, int64_t y1)>;
    const int64_t third = (int64_t{1} << 54) / 3;  // 2^54 / 3 - 1/3
    const Wide one105 = Wide{1} << 105, one52 = Wide{1} << 52;
    const struct {
        const char* name;
        const char* relation;
        int bx, by;            // the unit is 2^-bx across, 2^-by up; a pixel two units
        int64_t edgeX, edgeY;  // edges of the pixels about the point, in units
        Box holds;
    } cases[] = {
        // x 2^-54, y 2^-52: y < 3x.
        {"product", "y<3*x", 54, 52, third + 1, int64_t{1} << 52,
         [](int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
             return Holds{4 * y0 < 3 * x1, 4 * y1 < 3 * x0, std::ldexp(y0, -52) < 3 * std::ldexp(x1, -54)};
         }},
        // x 2^-54, y 2^-51, both positive: y < 1/x is x y < 1.
        {"reciprocal", "y<1/x", 54, 51, third, int64_t{3} << 51,
         [=](int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
             return Holds{Wide{y0} * x0 < one105, Wide{y1} * x1 < one105,
                          std::ldexp(y0, -51) < 1 / std::ldexp(x0, -54)};
         }},
        // x and y 2^-52, both positive: y < sqrt x is y^2 < x.
        {"root", "y<sqrt(x)", 52, 52, (int64_t{1} << 52) + 1, int64_t{1} << 52,
         [=](int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
             return Holds{Wide{y0} * y0 < Wide{x1} * one52, Wide{y1} * y1 < Wide{x0} * one52,
                          std::ldexp(y0, -52) < std::sqrt(std::ldexp(x1, -52))};
         }},
    };
    // The point's column and row, from the left and from the bottom.
    constexpr int64_t kColumn = 200, kRow = 100;
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    ASSERT_NE(window.View2D(), nullptr);
    const int doubled = window.View2D()->drawMapping.pixelsPerScreenPixelX;
    ASSERT_TRUE(doubled == 1 || doubled == 2) << doubled;
    QTemporaryDir folder;
    // Each case to its end, whether or not one before it failed.
    const auto check = [&](const auto& c) {
        // Two units a pixel of the relation, 16 pixels of the screen a grid
        // unit; the left column's and the bottom row's centres a unit from
        // the point's edges, which are then edges of the pixels (antialiased,
        // the relation's pixels are half the screen's, their edges a
        // quarter of one from its centres).
        const int64_t centreX = c.edgeX + 1 - 2 * kColumn, centreY = c.edgeY + 1 - 2 * kRow;
        const std::string view = "2D.Scale " + Shortest(std::ldexp(32.0 * doubled, -c.bx)) + " " +
                                 Shortest(std::ldexp(32.0 * doubled, -c.by)) + " 5 5;2D.BottomLeft " +
                                 Shortest(std::ldexp(static_cast<double>(centreY), -c.by)) + " " +
                                 Shortest(std::ldexp(static_cast<double>(centreX), -c.bx)) + ";";
        const QString path =
            WriteTestFile(folder.path(), (std::string(c.name) + ".vlf").c_str(),
                          ("Vellumor 4;DrawGraph 1;2D.Axes 0;2D.GraphPaper 0;" + view + "Expr " + c.relation + ";")
                              .c_str());
        window.Frame()->OnDropFiles({path});
        ASSERT_TRUE(window.WaitForGraphs(60));
        MainWindowDriver::Keep(window.GraphPane(), QStringLiteral("proof-one-bit-%1").arg(c.name));
        A2DInequality* plot = CompleteRelation(window);
        ASSERT_NE(plot, nullptr) << "line status " << window.Doc()->Lines[0].status;
        // The relation's pixels are two units each way: column k holds
        // [2k - ox - 1, 2k - ox + 1] units, row k [oy - 2k - 1, oy - 2k + 1],
        // ox and oy twice the origin, whole.
        const ViewMapping& m = window.View2D()->drawMapping;
        ASSERT_EQ(m.scaleX, std::ldexp(1.0, c.bx - 1));
        ASSERT_EQ(m.scaleY, -std::ldexp(1.0, c.by - 1));
        const int64_t ox = std::llround(2 * m.originX), oy = std::llround(2 * m.originY);
        ASSERT_EQ(static_cast<double>(ox), 2 * m.originX);
        ASSERT_EQ(static_cast<double>(oy), 2 * m.originY);
        ASSERT_NE((c.edgeX + ox) % 2, 0);
        ASSERT_NE((c.edgeY + oy) % 2, 0);
        const ShortRect& r = plot->MaskRect();
        int fullNotAll = 0, clearWithSome = 0, lastBit = 0;
        for (int row = r.top; row < r.bottom; ++row) {
            for (int column = r.left; column < r.right; ++column) {
                const int64_t x0 = 2 * column - ox - 1, y1 = oy - 2 * row + 1;
                const Holds h = c.holds(x0, x0 + 2, y1 - 2, y1);
                const int level = plot->LevelAt(row - r.top, column - r.left);
                lastBit += h.some && !h.someRoundedToNearest;
                fullNotAll += level == MaskFull && !h.all;
                clearWithSome += level == MaskClear && h.some;
            }
        }
        std::printf("%s (%s build): %d pixels the nearest doubles would clear; full but not all %d, clear with some "
                    "%d\n",
                    c.name, GetParam() ? "fused" : "split", lastBit, fullNotAll, clearWithSome);
        EXPECT_GT(lastBit, 0);
        EXPECT_EQ(fullNotAll, 0);
        EXPECT_EQ(clearWithSome, 0);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

INSTANTIATE_TEST_SUITE_P(ProvenRelations, EachProductBuild, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Fused" : "Split"; });

// Types a side of the space box into the range panel's row of the
// letter, as a person does: a double click on its first cell, the two ends
// with a Tab between, Return; then the graphs are drawn again. False
// where the row is not there or takes no typing.
bool TypeBoxSide(MainWindowDriver& window, char16_t letter, const QString& ends)
{
    DocState* doc = window.Doc();
    int32_t row = 0;
    while (row < kRangeRows && RangeRowLetter(false, row) != letter)
        ++row;
    if (row == kRangeRows)
        return false;
    const auto shown = [&] {
        const ShortRect& cell = doc->panels.rangeRows[row].cellRect[0];
        return doc->panels.rangeRows[row].used && cell.right > cell.left && cell.bottom > cell.top;
    };
    if (!window.RunUntil(shown))
        return false;
    const ShortRect& cell = doc->panels.rangeRows[row].cellRect[0];
    QTest::mouseDClick(window.EquationWindow(), Qt::LeftButton, {},
                       QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
    window.Pass();
    if (doc->EditMode != EditRangeCell)
        return false;
    window.Type(ends + "{RET}");
    window.Pass();
    window.Type("{RET}");
    return window.WaitForGraphs();
}

// A box side typed from its larger end in the range panel, x from 25 to 3,
// is the side from 3 to 25: a sphere of radius 8 meets it and is drawn with
// no message; one of radius 2 does not, nothing is drawn, and the line says
// the equation is not satisfied there (x^2 + y^2 + z^2 >= 9 on it), as for
// the side typed from 3 to 25.
TEST(ProvenViews, ASpaceBoxSideTypedFromItsLargerEndIsTheSameSide)
{
    const struct {
        const char* keys;
        double radius;
    } spheres[] = {{"x^2{R}+y^2{R}+z^2{R}=64", 8}, {"x^2{R}+y^2{R}+z^2{R}=4", 2}};
    for (const auto& s : spheres) {
        for (const char* side : {"25\t3", "3\t25"}) {
            SCOPED_TRACE(std::string(s.keys) + " x " + side);
            MainWindowDriver window;
            ASSERT_TRUE(window.Start());
            window.TypeEquation(QString::fromUtf8(s.keys));
            window.Type("{RET}");
            ASSERT_TRUE(window.WaitForGraphs());
            DocState* doc = window.Doc();
            ASSERT_TRUE(TypeBoxSide(window, u'x', QString::fromUtf8(side)));
            // The sphere meets 3 <= x <= 25 (y and z within 2) where its
            // radius is at least 3.
            const bool meets = s.radius >= 3;
            const QImage pane = window.GraphPane();
            MainWindowDriver::Keep(pane, QStringLiteral("proof-box-%1-%2").arg(s.radius).arg(side[0] == '2'));
            const int purple = CountInk(pane, IsPurple);
            EXPECT_EQ(purple > 500, meets) << purple;
            EXPECT_TRUE(window.RunUntil(
                [&] { return doc->Lines[0].status == (meets ? MessageNone : MessageNotSatisfiedForRanges); }))
                << doc->Lines[0].status;
        }
    }
}

// Saved and opened again, a box side typed from its larger end is the side
// the window drew: the file holds it as typed, and the opened document
// draws the same picture with the same message, for a sphere that meets
// the side and one that does not.
TEST(ProvenViews, ASpaceBoxSideTypedFromItsLargerEndIsOpenedAsSaved)
{
    // The side meets the sphere of radius 8 and misses that of 2.
    const struct {
        const char* sphere;
        bool meets;
    } spheres[] = {{"x^2+y^2+z^2=64", true}, {"x^2+y^2+z^2=4", false}};
    for (const auto& [sphere, meets] : spheres) {
        SCOPED_TRACE(sphere);
        QTemporaryDir folder;
        QImage pictures[2];
        int32_t statuses[2] = {};
        // Saved where it was opened from.
        const QString saved = folder.filePath(QStringLiteral("proof.vlf"));
        {
            MainWindowDriver window;
            // Not turning: both windows show the view the program starts with.
            ASSERT_TRUE(Open(window, folder, std::string("3D.Speed 0;Expr ") + sphere + ";"));
            ASSERT_TRUE(TypeBoxSide(window, u'x', QStringLiteral("25\t3")));
            window.Pass();
            pictures[0] = window.GraphPane();
            statuses[0] = window.Doc()->Lines[0].status;
            const QByteArray bytes = window.Save(saved);
            EXPECT_TRUE(bytes.contains("3D.X 25 3;")) << bytes.toStdString();
        }
        {
            MainWindowDriver window;
            ASSERT_TRUE(window.Start(saved));
            ASSERT_TRUE(window.WaitForGraphs(60));
            window.Pass();
            pictures[1] = window.GraphPane();
            statuses[1] = window.Doc()->Lines[0].status;
        }
        MainWindowDriver::Keep(pictures[1], QStringLiteral("proof-box-opened-%1").arg(meets));
        EXPECT_EQ(statuses[0], meets ? MessageNone : MessageNotSatisfiedForRanges);
        EXPECT_EQ(statuses[1], statuses[0]);
        ASSERT_EQ(pictures[0].size(), pictures[1].size());
        int differ = 0;
        for (int y = 0; y < pictures[0].height(); ++y)
            for (int x = 0; x < pictures[0].width(); ++x)
                differ += pictures[0].pixel(x, y) != pictures[1].pixel(x, y);
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(CountInk(pictures[1], IsPurple) > 500, meets);
    }
}

struct SpaceGraphKind {
    const char* name;
    const char* statement;
    // Cut to the box: drawn only where the box side meets [-2, 2].
    bool cutToTheBox;
};

const SpaceGraphKind kSpaceGraphKinds[] = {
    {"Surface", "z=x*y/4", false},
    {"SurfaceOfYAndZ", "x=y*z/4", false},
    {"ImplicitSurface", "x^2+y^2+z^2=4", true},
    {"ParametricSurface", "vector(x,y,z)=vector(cos(u),sin(u),v/2)", false},
    // A tube, shaded in the line's colour as a surface is: a bare curve is a
    // line too thin to show its colour.
    {"SpaceCurve", "vector(x,y,z)=vector(2*cos(t),2*sin(t),t/2),radius=0.2", false},
    {"CylindricalSurface", "z=r*cos(theta)/2", false},
};

class SpaceGraphSides : public testing::TestWithParam<SpaceGraphKind> {};

// Each box side typed into the range panel from either end, across the
// graph and away from it: the line's message is there exactly when nothing
// of the graph is drawn. A surface of x, y and z is cut to the box, so the sphere of radius
// 2 is drawn where the side meets [-2, 2]; the other kinds are drawn over
// their own variables' ranges, whatever the side.
TEST_P(SpaceGraphSides, TheMessageUnderTheGraphSaysWhetherItIsDrawn)
{
    const SpaceGraphKind& kind = GetParam();
    const struct {
        const char* keys;
        double a, b;
    } sides[] = {{"-3\t3", -3, 3}, {"3\t-3", 3, -3}, {"25\t3", 25, 3}, {"3\t25", 3, 25}};
    for (const char16_t axis : {u'x', u'y', u'z'}) {
        for (const auto& side : sides) {
            const bool drawn =
                !kind.cutToTheBox || (std::min(side.a, side.b) <= 2 && std::max(side.a, side.b) >= -2);
            const std::string name = std::string(kind.name) + " " + static_cast<char>(axis) + " " + side.keys;
            SCOPED_TRACE(name);
            QTemporaryDir folder;
            MainWindowDriver window;
            // Not turning: the picture is the one view the program starts with.
            ASSERT_TRUE(Open(window, folder, std::string("3D.Speed 0;Expr ") + kind.statement + ";"));
            ASSERT_TRUE(TypeBoxSide(window, axis, QString::fromUtf8(side.keys)));
            // The line's status is settled with the graphs.
            window.Pass();
            const QImage pane = window.GraphPane();
            const int ink = CountInk(pane, IsPurple);
            const int status = window.Doc()->Lines[0].status;
            if ((ink > 0) != drawn || (status == MessageNone) != drawn)
                MainWindowDriver::Keep(pane, QString::fromStdString("proof-side-" + name));
            EXPECT_EQ(ink > 0, drawn) << ink << " purple pixels";
            EXPECT_EQ(status == MessageNone, drawn) << "status " << status;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpaceGraphSides, testing::ValuesIn(kSpaceGraphKinds),
                         [](const testing::TestParamInfo<SpaceGraphKind>& info) { return std::string(info.param.name); });

}  // namespace proven_pixels_acceptance
