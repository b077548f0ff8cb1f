// Every example of the Help pages made as the page tells a person to make
// it: keys typed into the equation pane, Return, a menu command where the
// page names one; then what the page promises, checked against mathematics
// computed here: the kind of graph, and its pixels against the true curve,
// region or silhouette. The table of examples is read against the pages
// themselves, so that neither can change without the other.
#include "support/MainWindowDriver.h"
#include "support/LinearText.h"
#include "support/PaneComparison.h"
#include "support/StoredViewMapping.h"

#include "CoreUtilities/MemoryBudget.h"
#include "app/CMainFrame.h"
#include "document/DataTable.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "editor/EditorStateLife.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/LinearFormulaText.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"
#include "graphmodel/A3DGraphView.h"
#include "graphmodel/AGraph.h"
#include "graphmodel/A4DGraphView.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"
#include "platform/MessageText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace help_pages_acceptance {

constexpr double kPi = 3.141592653589793;

const QString kPages = QStringLiteral(QT_TESTCASE_SOURCEDIR "/../resources/help/pages");

GraphSet* Graphs(MainWindowDriver& window)
{
    return static_cast<GraphSet*>(window.Doc()->Graphs);
}

std::string Demangled(const AGraph* graph)
{
    const char* name = typeid(*graph).name();
    // Itanium names of classes at namespace scope: the length, then the name.
    while (*name >= '0' && *name <= '9')
        ++name;
    return name;
}

// The classes of a view's graphs, in order, joined by spaces.
std::string KindsOf(const AGraphView* view)
{
    std::string kinds;
    if (view)
        for (const AGraph* graph : view->graphs)
            kinds += (kinds.empty() ? "" : " ") + Demangled(graph);
    return kinds;
}

// The name of a picture kept of the current row.
QString RowPicture(const char* what)
{
    const char* row = testing::UnitTest::GetInstance()->current_test_info()->name();
    return QStringLiteral("help-%1-%2").arg(QString::fromUtf8(row).section(u'/', -1), QLatin1String(what));
}

// What a page promises for an example, checked in the window it was made in.
using Promise = std::function<void(MainWindowDriver& window)>;

// A curve's ink, weighted by how much of the line's colour each pixel
// holds, lies within this mean distance of the true curve: a third of a
// pixel for an antialiased pen one pixel wide, half a pixel where points
// are rounded to whole pixels; a curve drawn a pixel off is a pixel away.
constexpr double kOffsetLimit = 0.65;

// The picture on the screen can follow the finished graphs by a few
// passes of the loop: the wait is for the last line's colour to show (it
// takes a tenth of a second at most on a loaded machine).
int LastEquationLine(MainWindowDriver& window)
{
    int line = window.Doc()->Lines.count - 1;
    while (line > 0 && window.Doc()->Lines[line].kind != DocLineEquation)
        --line;
    return line;
}

// Waits for the colour to show up; a look for its absence waits for nothing,
// as the picture of complete graphs is on screen once WaitForGraphs holds.
bool ShowsTheLinesColour(MainWindowDriver& window, int minimum = 20, double seconds = 10)
{
    const QRgb line = window.LineColour(LastEquationLine(window));
    return window.RunUntil(
        [&] {
            const QImage shown = window.GraphPane();
            int pixels = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    pixels += LineColourAmount(shown.pixel(x, y), line) >= 0.5;
            return pixels >= minimum;
        },
        seconds);
}

// The plane: the first view's graphs are of the kinds named, and the pane
// shows the true picture, within the pen's half width and antialiasing.
using PlaneTruth = std::function<PixelMask(GraphSet& graphs, int width, int height)>;

Promise Plane(const char* kinds, PlaneTruth truth, int tolerance = 2, bool (*ink)(QRgb) = IsInk)
{
    return [=](MainWindowDriver& window) {
        GraphSet* graphs = Graphs(window);
        ASSERT_NE(graphs, nullptr);
        ASSERT_NE(graphs->views2D[0], nullptr);
        EXPECT_FALSE(graphs->views3D[0] && !graphs->views3D[0]->IsEmpty()) << "graphed in space";
        std::string shown = KindsOf(graphs->views2D[0]);
        if (graphs->views2D[1] && !graphs->views2D[1]->IsEmpty())
            shown += " | " + KindsOf(graphs->views2D[1]);
        EXPECT_EQ(shown, kinds);
        ASSERT_TRUE(ShowsTheLinesColour(window)) << "nothing drawn";
        const QImage pane = window.GraphPane();
        const PixelMask mask = truth(*graphs, pane.width(), pane.height());
        const PixelDifference d = ComparePane(pane, mask, tolerance, ink);
        MainWindowDriver::Keep(DifferencePicture(pane, mask, tolerance, ink), RowPicture("diff"));
        EXPECT_GT(d.reference, 0);
        EXPECT_LE(d.missing, d.reference / 200) << d;
        EXPECT_LE(d.spurious, d.drawn / 200) << d;
        // A curve of one line: its ink, in the line's colour, along the true
        // curve (see the limit).
        if (mask.HasCurve() && !(graphs->views2D[1] && !graphs->views2D[1]->IsEmpty())) {
            EXPECT_LE(InkOffset(pane, mask, window.LineColour(LastEquationLine(window))), kOffsetLimit);
        }
    };
}

ViewMapping First(GraphSet& graphs)
{
    return StoredViewMapping(*graphs.views2D[0]);
}

// y = f(x) across the first view.
PlaneTruth Function(std::function<double(double)> f, double x0 = -INFINITY, double x1 = INFINITY)
{
    return [=](GraphSet& graphs, int w, int h) {
        const ViewMapping& m = First(graphs);
        const double left = std::max(x0, -m.originX / m.scaleX), right = std::min(x1, (w - m.originX) / m.scaleX);
        return TrueCurve(w, h, left, right, [&](double x) { return ToPane(m, x, f(x)); });
    };
}

// x = g(y) up the first view.
PlaneTruth FunctionOfY(double (*g)(double))
{
    return [=](GraphSet& graphs, int w, int h) {
        const ViewMapping& m = First(graphs);
        const double y0 = (h - m.originY) / m.scaleY, y1 = -m.originY / m.scaleY;
        return TrueCurve(w, h, std::min(y0, y1), std::max(y0, y1), [&](double y) { return ToPane(m, g(y), y); });
    };
}

// t -> (x(t), y(t)) over [t0, t1].
PlaneTruth Curve(double t0, double t1, std::function<std::pair<double, double>(double)> point)
{
    return [=](GraphSet& graphs, int w, int h) {
        const ViewMapping& m = First(graphs);
        return TrueCurve(w, h, t0, t1, [&](double t) {
            const auto p = point(t);
            return ToPane(m, p.first, p.second);
        });
    };
}

// r = f(theta) over the view's theta range.
PlaneTruth Polar(double (*f)(double))
{
    return [=](GraphSet& graphs, int w, int h) {
        const A2DGraphView& view = *graphs.views2D[0];
        const ViewMapping m = StoredViewMapping(view);
        return TrueCurve(w, h, view.thetaMin, view.thetaMax, [&](double t) {
            return ToPane(m, f(t) * std::cos(t), f(t) * std::sin(t));
        });
    };
}

PlaneTruth Region(bool (*inside)(double, double))
{
    return [=](GraphSet& graphs, int w, int h) { return TrueRegion(First(graphs), w, h, inside); };
}

PlaneTruth Both(PlaneTruth a, PlaneTruth b)
{
    return [=](GraphSet& graphs, int w, int h) {
        PixelMask all = a(graphs, w, h);
        all.Add(b(graphs, w, h));
        return all;
    };
}

// Dots six pixels across at the points.
PlaneTruth Dots(std::vector<std::pair<double, double>> points)
{
    return [=](GraphSet& graphs, int w, int h) {
        PixelMask all(w, h);
        for (const auto& [x, y] : points) {
            const PanePoint p = ToPane(First(graphs), x, y);
            for (int v = static_cast<int>(p.y) - 3; v <= static_cast<int>(p.y) + 3; ++v)
                for (int u = static_cast<int>(p.x) - 3; u <= static_cast<int>(p.x) + 3; ++u)
                    if (std::hypot(u + 0.5 - p.x, v + 0.5 - p.y) <= 3)
                        all.Set(u, v);
        }
        return all;
    };
}

// Space: the first 3D view's graphs are of the kinds named, and the
// stopped view shows the surface's silhouette in the line's purple.
Promise Space(const char* kinds, SpaceSurface surface)
{
    return [=](MainWindowDriver& window) {
        ASSERT_TRUE(window.StopTheSpin());
        GraphSet* graphs = Graphs(window);
        const A3DGraphView* view = graphs->views3D[0];
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(KindsOf(view), kinds);
        const QImage pane = window.GraphPane();
        // A stopped view stands at the starting rotation, box and zoom,
        // worked out by the test, not read from the view.
        const SpaceCamera camera = CameraOf(StartingSpaceView(), pane.width(), pane.height());
        const PixelMask mask = Silhouette(camera, pane.width(), pane.height(), surface);
        const PixelDifference d = ComparePane(pane, mask, 2, IsPurple);
        MainWindowDriver::Keep(DifferencePicture(pane, mask, 2, IsPurple), RowPicture("diff"));
        EXPECT_GT(d.reference, 0);
        // Lit from the front, a surface's darkest folds can be too dark to
        // tell from black: those count as missing.
        EXPECT_LE(d.missing, d.reference / 50) << d;
        EXPECT_LE(d.spurious, d.drawn / 200) << d;
    };
}

// Space, by kind only: the first 3D view's graphs are of the kinds named
// and the line's colour shows on the pane (a few points have no silhouette
// worth comparing).
Promise SpaceKinds(const char* kinds)
{
    return [=](MainWindowDriver& window) {
        ASSERT_TRUE(window.StopTheSpin());
        const A3DGraphView* view = Graphs(window) ? Graphs(window)->views3D[0] : nullptr;
        ASSERT_NE(view, nullptr) << "not graphed in space";
        EXPECT_EQ(KindsOf(view), kinds);
        // A point in space is a dot of a pixel or two.
        EXPECT_TRUE(ShowsTheLinesColour(window, 2)) << "nothing drawn";
    };
}

// The ranges the pages give a new view in space: the box from -2 to 2 on
// each axis, t, u and v from 0 to 1, r from 0 to 2, theta a whole turn and
// phi a half turn.
struct PageRanges {
    double xMin = -2, xMax = 2, yMin = -2, yMax = 2, zMin = -2, zMax = 2;
    double tMin = 0, tMax = 1, uMin = 0, uMax = 1, vMin = 0, vMax = 1;
    double rMin = 0, rMax = 2, thetaMin = 0, thetaMax = 2 * kPi, phiMin = 0, phiMax = kPi;
};

// A point of a surface from (s, t) in the unit square, given the ranges of
// its parameters.
using SpacePoint = std::function<bool(const PageRanges& ranges, double s, double t, double p[3])>;

Promise Space(const char* kinds, SpacePoint point)
{
    return [=](MainWindowDriver& window) {
        const A3DGraphView* view = Graphs(window) ? Graphs(window)->views3D[0] : nullptr;
        ASSERT_NE(view, nullptr) << "not graphed in space";
        Space(kinds, [=](double s, double t, double* x, double* y, double* z) {
            double p[3];
            const bool on = point(PageRanges(), s, t, p);
            *x = p[0], *y = p[1], *z = p[2];
            return on;
        })(window);
    };
}

// x, y over the box, z = f(x, y), heights not cut to the box.
SpacePoint Height(double (*f)(double, double))
{
    return [=](const PageRanges& v, double s, double t, double p[3]) {
        p[0] = v.xMin + s * (v.xMax - v.xMin);
        p[1] = v.yMin + t * (v.yMax - v.yMin);
        p[2] = f(p[0], p[1]);
        return true;
    };
}

// The surface turned about the x axis or the line x = c: y = f(x) for x
// over [x0, x1] (the box's where infinite), through the angle.
SpacePoint Revolution(double (*f)(double), double x0, double x1, double angle)
{
    return [=](const PageRanges& v, double s, double t, double p[3]) {
        const double a = std::isfinite(x0) ? x0 : v.xMin, b = std::isfinite(x1) ? x1 : v.xMax;
        const double x = a + s * (b - a), turn = angle * t;
        p[0] = x;
        p[1] = f(x) * std::cos(turn);
        p[2] = f(x) * std::sin(turn);
        return true;
    };
}

// The sphere of the radius about the origin.
SpacePoint Sphere(double radius)
{
    return [=](const PageRanges&, double s, double t, double p[3]) {
        const double theta = 2 * kPi * s, phi = kPi * t;
        p[0] = radius * std::sin(phi) * std::cos(theta), p[1] = radius * std::sin(phi) * std::sin(theta);
        p[2] = radius * std::cos(phi);
        return true;
    };
}

// Four dimensions: the 4D view shows the surface (s, t) -> point.
Promise FourD(void (*surface)(const FourView& view, double s, double t, double p[4]))
{
    return [=](MainWindowDriver& window) {
        GraphSet* graphs = Graphs(window);
        ASSERT_NE(graphs, nullptr);
        if (graphs->IsSpinning()) {
            ASSERT_TRUE(window.StopTheSpin());
        }
        ASSERT_TRUE(graphs->Shows4DView());
        const QImage pane = window.GraphPane();
        // Projected through the rotation a new view starts at, worked out
        // from the two plane turns, over the box the pages give, into the
        // view's rectangle.
        const FourView view = StartingFourView();
        const ShortRect& r = graphs->view4D->rect;
        PixelMask mask(pane.width(), pane.height());
        constexpr int kSteps = 900;
        for (int i = 0; i <= kSteps; ++i)
            for (int j = 0; j <= kSteps; ++j) {
                double p[4];
                surface(view, double(i) / kSteps, double(j) / kSteps, p);
                const PanePoint at = Project4D(view, r.left, r.top, r.right - r.left, r.bottom - r.top, p);
                mask.Set(static_cast<int>(std::floor(at.x)), static_cast<int>(std::floor(at.y)));
            }
        const PixelDifference d = ComparePane(pane, mask, 2, IsPurple);
        EXPECT_GT(d.reference, 500);
        // The grey grid in front of the surface hides some of it.
        EXPECT_LE(d.missing, d.reference / 50) << d;
        EXPECT_LE(d.spurious, d.drawn / 200) << d;
    };
}

std::string LineText(MainWindowDriver& window, int line)
{
    DocState* doc = window.Doc();
    return line < doc->Lines.count ? EditorText(doc->Lines[line].formula) : "<none>";
}

// Each line holds the one symbol, its name typed.
Promise Symbols(std::vector<uint32_t> codes)
{
    return [=](MainWindowDriver& window) {
        ASSERT_EQ(window.Doc()->Lines.count, static_cast<int>(codes.size()));
        for (size_t i = 0; i < codes.size(); ++i) {
            const EditorState* state = window.Doc()->Lines[static_cast<int>(i)].formula;
            const FormulaNode* root = state ? GetEditorRoot(state) : nullptr;
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(root->kind, KindVariable) << LineText(window, static_cast<int>(i));
            EXPECT_EQ(root->payload.code, codes[i]) << LineText(window, static_cast<int>(i));
        }
    };
}

// Each line's formula, as the document writes it, in line order.
Promise Texts(std::vector<const char*> texts)
{
    return [=](MainWindowDriver& window) {
        ASSERT_EQ(window.Doc()->Lines.count, static_cast<int>(texts.size()));
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(LineText(window, static_cast<int>(i)), texts[i]);
    };
}

// Each line's formula is a node of the kind given, in line order.
Promise Roots(std::vector<int32_t> kinds)
{
    return [=](MainWindowDriver& window) {
        ASSERT_EQ(window.Doc()->Lines.count, static_cast<int>(kinds.size()));
        for (size_t i = 0; i < kinds.size(); ++i) {
            const EditorState* state = window.Doc()->Lines[static_cast<int>(i)].formula;
            const FormulaNode* root = state ? GetEditorRoot(state) : nullptr;
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(root->kind, kinds[i]) << LineText(window, static_cast<int>(i));
        }
    };
}

// The current table's column holds the values, from its second row on.
Promise Column(int column, std::vector<const char16_t*> values)
{
    return [=](MainWindowDriver& window) {
        DocState* doc = window.Doc();
        const DataTable* table = nullptr;
        for (const DocLine& line : doc->Lines)
            if (line.table)
                table = line.table;
        ASSERT_NE(table, nullptr);
        std::string shown;
        for (int32_t row = 0; row < table->RowCount(); ++row) {
            for (int32_t c = 0; c < table->columns.count; ++c) {
                const char16_t* cell = table->GetCell(row, c);
                shown += QString::fromStdU16String(cell ? cell : u"").toStdString() + "\t";
            }
            shown += "\n";
        }
        SCOPED_TRACE("the table:\n" + shown);
        for (size_t row = 0; row < values.size(); ++row) {
            const char16_t* cell = table->GetCell(static_cast<int32_t>(row + 1), column);
            EXPECT_EQ(std::u16string(cell ? cell : u""), std::u16string(values[row])) << "row " << row + 1;
        }
    };
}

// A flat plot of a function of x and y: of the kinds named in the first
// view, nothing in space.
Promise Flat(const char* kinds, Promise more)
{
    return [=](MainWindowDriver& window) {
        GraphSet* graphs = Graphs(window);
        ASSERT_NE(graphs, nullptr);
        ASSERT_NE(graphs->views2D[0], nullptr);
        // The command rebuilds the graphs once the analysis it starts is over.
        ASSERT_TRUE(window.RunUntil([&] { return !graphs->views2D[0]->IsEmpty(); }, 60));
        ASSERT_TRUE(window.WaitForGraphs());
        EXPECT_EQ(KindsOf(graphs->views2D[0]), kinds);
        EXPECT_FALSE(graphs->views3D[0] && !graphs->views3D[0]->IsEmpty()) << "still graphed in space";
        ASSERT_TRUE(ShowsTheLinesColour(window)) << "nothing drawn";
        more(window);
    };
}

// The pixel of the pane where a point of the first view lies.
QRgb PixelAt(const QImage& pane, const ViewMapping& m, double x, double y)
{
    const PanePoint p = ToPane(m, x, y);
    return pane.pixel(static_cast<int>(p.x), static_cast<int>(p.y));
}

bool SameColour(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 && std::abs(qBlue(a) - qBlue(b)) <= 8;
}

// x^2 - y^2 coloured by its value: the same colour where the value is the
// same, another where it differs (by more than the bands of colour are
// wide across the view's values).
void ColouredByValue(MainWindowDriver& window)
{
    const QImage pane = window.GraphPane();
    const ViewMapping& m = First(*Graphs(window));
    const QRgb high = PixelAt(pane, m, 6, 2);  // 32
    EXPECT_TRUE(SameColour(high, PixelAt(pane, m, 6, -2)));
    EXPECT_TRUE(SameColour(high, PixelAt(pane, m, std::sqrt(41.0), 3)));
    EXPECT_FALSE(SameColour(high, PixelAt(pane, m, 9, 1)));  // 80
    EXPECT_FALSE(SameColour(high, PixelAt(pane, m, 1, 3)));  // -8
}

// Level curves of x^2 - y^2: the picture the same turned over the x axis,
// wherever the view shows both sides.
void LevelCurves(MainWindowDriver& window)
{
    const QImage pane = window.GraphPane();
    const ViewMapping& m = First(*Graphs(window));
    auto inkNear = [&](PanePoint p) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int u = static_cast<int>(p.x) + dx, v = static_cast<int>(p.y) + dy;
                if (u >= 0 && v >= 0 && u < pane.width() && v < pane.height() && IsInk(pane.pixel(u, v)))
                    return true;
            }
        return false;
    };
    int ink = 0, mirrored = 0;
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x) {
            const PanePoint mirror =
                ToPane(m, (x + 0.5 - m.originX) / m.scaleX, -(y + 0.5 - m.originY) / m.scaleY);
            if (!IsInk(pane.pixel(x, y)) || mirror.y < 3 || mirror.y > pane.height() - 3)
                continue;
            ++ink;
            mirrored += inkNear(mirror);
        }
    EXPECT_GT(ink, 500);
    EXPECT_GE(mirrored, ink * 98 / 100);
}

// Nothing drawn, and the line's graph says why (the line shows it beneath
// it) in the words the page quotes.
Promise Undrawn(const char16_t* says)
{
    return [=](MainWindowDriver& window) {
        GraphSet* graphs = Graphs(window);
        ASSERT_NE(graphs, nullptr);
        std::u16string shown;
        for (const AGraphView* view : {static_cast<const AGraphView*>(graphs->views2D[0]),
                                       static_cast<const AGraphView*>(graphs->views3D[0])})
            if (view)
                for (AGraph* graph : view->graphs)
                    if (const int32_t status = graph->GetStatus(); status > 0 && GetMessageText(status))
                        shown = GetMessageText(status);
        EXPECT_EQ(shown, std::u16string(says));
        EXPECT_FALSE(ShowsTheLinesColour(window, 2, 0)) << "drawn after all";
    };
}

// The variables panel lists the letter with the value, and the graph is as
// the page says.
Promise WithPanelValue(char letter, double value, Promise more)
{
    return [=](MainWindowDriver& window) {
        const ParameterValueList* variables = window.Doc()->Variables;
        ASSERT_NE(variables, nullptr);
        bool listed = false;
        for (int32_t i = 0; i < variables->count; ++i)
            listed |= variables->storage[i].key == letter && variables->storage[i].value == value;
        EXPECT_TRUE(listed) << letter << " = " << value << " is not in the variables panel";
        more(window);
    };
}

struct PageExample {
    // The examples of the pages this row types, as the pages write them:
    // their entities read, their lines joined by " / ", the right arrow key
    // that a page shows as <kbd>&rarr;</kbd> written →.
    std::vector<const char*> codes;
    // What the row does, in order, and nothing else, so that it types only
    // what its pages show: #n types code n key for key (" / " is Ctrl+Enter,
    // → the right arrow); {RET} is Return, then the graphs; {C-RET} a new
    // line; {M:Menu>Item} a menu command the page names; {P} a double click
    // on the maximum of t in the range panel; {CS-t} a new table whose
    // cells follow up to a '|' as the Tables page types them (Tab after
    // every cell, > for Table > Add Column).
    const char* steps;
    Promise promise;
    int graphs = 1;  // graphs to wait for after each Return
};

double Square(double x)
{
    return x * x;
}

// sin x = cos y where y = pi/2 - x or y = x - pi/2, give or take turns.
PlaneTruth SineIsCosine()
{
    PlaneTruth all = Function([](double x) { return kPi / 2 - x; });
    for (int k = -3; k <= 3; ++k) {
        all = Both(all, Function([k](double x) { return kPi / 2 - x + 2 * kPi * k; }));
        all = Both(all, Function([k](double x) { return x - kPi / 2 + 2 * kPi * k; }));
    }
    return all;
}

// The first view's truth in the first view's rectangle, the second's in the
// second's.
PlaneTruth SideBySide(std::function<PixelMask(const ViewMapping&, int, int)> first,
                      std::function<PixelMask(const ViewMapping&, int, int)> second)
{
    return [=](GraphSet& graphs, int w, int h) {
        const ViewMapping left = StoredViewMapping(*graphs.views2D[0]);
        PixelMask all = InView(left, first(left, w, h));
        if (graphs.views2D[1]) {
            const ViewMapping right = StoredViewMapping(*graphs.views2D[1]);
            all.Add(InView(right, second(right, w, h)));
        }
        return all;
    };
}

// y = f(x) across the view of the mapping.
PixelMask Across(const ViewMapping& m, int w, int h, double (*f)(double))
{
    return TrueCurve(w, h, -m.originX / m.scaleX, (w - m.originX) / m.scaleX,
                     [&](double x) { return ToPane(m, x, f(x)); });
}

// The point turned by the angle about the unit axis through the origin.
void Turn(const double axis[3], double angle, double p[3])
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double dot = axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2];
    const double cross[3] = {axis[1] * p[2] - axis[2] * p[1], axis[2] * p[0] - axis[0] * p[2],
                             axis[0] * p[1] - axis[1] * p[0]};
    for (int i = 0; i < 3; ++i)
        p[i] = p[i] * c + cross[i] * s + axis[i] * dot * (1 - c);
}

const PageExample kExamples[] = {
    // Getting started.
    {{"y=x^2"}, "#0{RET}", Plane("AFunctionOf_XorY", Function(Square))},
    // The second line takes the graph into space, where the first is a
    // surface too (y = x^2 over the box's x and z).
    {{"y=x^2", "z=x y"}, "#0{C-RET}#1{RET}", SpaceKinds("AGridSurface AGridSurface"), 2},

    // Two-dimensional graphs.
    {{"y=x^3→-x"}, "#0{RET}", Plane("AFunctionOf_XorY", Function([](double x) { return x * x * x - x; }))},
    {{"y=e^x"}, "#0{RET}", Plane("AFunctionOf_XorY", Function([](double x) { return std::exp(x); }))},
    {{"x=sin y"}, "#0{RET}", Plane("AFunctionOf_XorY", FunctionOfY([](double y) { return std::sin(y); }))},
    {{"r=1+cos theta"}, "#0{RET}", Plane("AParametricCurve", Polar([](double t) { return 1 + std::cos(t); }))},
    {{"r=theta"}, "#0{RET}", Plane("AParametricCurve", Polar([](double t) { return t; }))},
    {{"x^2→+y^2→=4"}, "#0{RET}",
     Plane("A2DInequality", Curve(0, 2 * kPi, [](double t) { return std::pair(2 * std::cos(t), 2 * std::sin(t)); }))},
    {{"sin x=cos y"}, "#0{RET}", Plane("A2DInequality", SineIsCosine())},
    // t from 0 to 1 until the range panel says otherwise.
    {{"(x,y)=(cos 3t, sin 2t)"}, "#0{RET}",
     Plane("AParametricCurve", Curve(0, 1, [](double t) { return std::pair(std::cos(3 * t), std::sin(2 * t)); }))},
    {{"(x,y)=(cos 3t, sin 2t)", "2pi"}, "#0{RET}{P}#1{RET}",
     Plane("AParametricCurve", Curve(0, 2 * kPi, [](double t) { return std::pair(std::cos(3 * t), std::sin(2 * t)); }))},
    {{"x^2→+y^2→<4"}, "#0{RET}", Plane("A2DInequality", Region([](double x, double y) { return x * x + y * y < 4; }))},
    {{"y>x^2"}, "#0{RET}", Plane("A2DInequality", Region([](double x, double y) { return y > x * x; }))},
    {{"(1,2)"}, "#0{RET}", Plane("APointPlot", Dots({{1, 2}}))},
    {{"z=x^2→-y^2"}, "#0{RET}{M:Graph>Density Plot}", Flat("ADensityPlot", ColouredByValue)},
    {{"z=x^2→-y^2"}, "#0{RET}{M:Graph>Contour Plot}", Flat("AContourPlot", LevelCurves)},
    // The real part of z^2 = (x + iy)^2 is x^2 - y^2.
    {{"real(z^2→)"}, "#0{RET}{M:Graph>Density Plot}", Flat("ADensityPlot", ColouredByValue)},
    {{"real(z^2→)"}, "#0{RET}{M:Graph>Contour Plot}", Flat("AContourPlot", LevelCurves)},
    {{"z^2"}, "#0{RET}", Undrawn(u"Undefined or infinite for the coordinate ranges given")},
    {{"z^2"}, "#0{RET}{M:Graph>Contour Plot}", Undrawn(u"Undefined or constant throughout the region shown")},

    // Graphing variables.
    {{"y=sin x"}, "#0{RET}", Plane("AFunctionOf_XorY", Function([](double x) { return std::sin(x); }))},
    {{"z=x^2→-y^2"}, "#0{RET}", Space("AGridSurface", Height([](double x, double y) { return x * x - y * y; }))},
    {{"(x,y)=(cos t, sin t)"}, "#0{RET}",
     Plane("AParametricCurve", Curve(0, 1, [](double t) { return std::pair(std::cos(t), std::sin(t)); }))},
    {{"(x,y,z)=(u, v, u v)"}, "#0{RET}",
     Space("AGridSurface", [](const PageRanges& v, double s, double t, double p[3]) {
         p[0] = v.uMin + s * (v.uMax - v.uMin);
         p[1] = v.vMin + t * (v.vMax - v.vMin);
         p[2] = p[0] * p[1];
         return true;
     })},
    // z alone is x + iy: w = z^2 over the box's x and y, not cut to the box.
    {{"w=z^2"}, "#0{RET}",
     FourD([](const FourView& view, double s, double t, double p[4]) {
         const std::complex<double> z(view.box[0][0] + s * (view.box[0][1] - view.box[0][0]),
                                      view.box[1][0] + t * (view.box[1][1] - view.box[1][0]));
         const std::complex<double> w = z * z;
         p[0] = z.real(), p[1] = z.imag(), p[2] = w.real(), p[3] = w.imag();
     })},
    {{"y=sin(n x)"}, "#0{RET}",
     [](MainWindowDriver& window) {
         const double n = window.Doc()->GetSliderValue();
         Plane("AFunctionOf_XorY", Function([n](double x) { return std::sin(n * x); }))(window);
     }},
    {{"r=2"}, "#0{RET}", Plane("AParametricCurve", Polar([](double) { return 2.0; }))},
    {{"r=2+0phi"}, "#0{RET}", Space("AGridSurface", Sphere(2))},
    // The cone of the points an eighth of a turn from the z axis, over the
    // view's r and theta.
    {{"phi=pi/4"}, "#0{RET}",
     Space("AGridSurface", [](const PageRanges& v, double s, double t, double p[3]) {
         const double r = v.rMin + s * (v.rMax - v.rMin), theta = v.thetaMin + t * (v.thetaMax - v.thetaMin);
         p[0] = r * std::sin(kPi / 4) * std::cos(theta), p[1] = r * std::sin(kPi / 4) * std::sin(theta);
         p[2] = r * std::cos(kPi / 4);
         return true;
     })},
    // Names typed become their symbols.
    {{"theta", "phi", "pi", "inf"}, "#0{C-RET}#1{C-RET}#2{C-RET}#3", Symbols({CodeTheta, CodePhi, CodePi, CodeInf}), 0},

    // Three-dimensional graphs.
    {{"z=x y"}, "#0{RET}", Space("AGridSurface", Height([](double x, double y) { return x * y; }))},
    {{"z=sin x*cos y"}, "#0{RET}", Space("AGridSurface", Height([](double x, double y) { return std::sin(x) * std::cos(y); }))},
    {{"z=r^2"}, "#0{RET}",
     Space("AGridSurface", [](const PageRanges& v, double s, double t, double p[3]) {
         const double r = v.rMin + s * (v.rMax - v.rMin), theta = v.thetaMin + t * (v.thetaMax - v.thetaMin);
         p[0] = r * std::cos(theta), p[1] = r * std::sin(theta), p[2] = r * r;
         return true;
     })},
    {{"r=2+cos z"}, "#0{RET}",
     Space("AGridSurface", [](const PageRanges& v, double s, double t, double p[3]) {
         const double z = v.zMin + s * (v.zMax - v.zMin), theta = v.thetaMin + t * (v.thetaMax - v.thetaMin);
         p[0] = (2 + std::cos(z)) * std::cos(theta), p[1] = (2 + std::cos(z)) * std::sin(theta), p[2] = z;
         return true;
     })},
    {{"r=1"}, "#0{RET}", Plane("AParametricCurve", Polar([](double) { return 1.0; }))},
    {{"r=1+0phi"}, "#0{RET}", Space("AGridSurface", Sphere(1))},
    {{"r=1+0.2 sin(5theta) sin(5phi)"}, "#0{RET}",
     Space("AGridSurface", [](const PageRanges& v, double s, double t, double p[3]) {
         const double theta = v.thetaMin + s * (v.thetaMax - v.thetaMin), phi = v.phiMin + t * (v.phiMax - v.phiMin);
         const double r = 1 + 0.2 * std::sin(5 * theta) * std::sin(5 * phi);
         p[0] = r * std::sin(phi) * std::cos(theta), p[1] = r * std::sin(phi) * std::sin(theta);
         p[2] = r * std::cos(phi);
         return true;
     })},
    // Cut to the box.
    {{"x^2→+y^2→-z^2→=1"}, "#0{RET}",
     Space("AnImplicitSurface", [](const PageRanges& v, double s, double t, double p[3]) {
         const double z = v.zMin + s * (v.zMax - v.zMin), theta = 2 * kPi * t, r = std::sqrt(1 + z * z);
         p[0] = r * std::cos(theta), p[1] = r * std::sin(theta), p[2] = z;
         return p[0] >= v.xMin && p[0] <= v.xMax && p[1] >= v.yMin && p[1] <= v.yMax;
     })},
    {{"(x,y,z)=(u cos v, u sin v, v)"}, "#0{RET}",
     Space("AGridSurface", [](const PageRanges& v, double s, double t, double p[3]) {
         const double u = v.uMin + s * (v.uMax - v.uMin), w = v.vMin + t * (v.vMax - v.vMin);
         p[0] = u * std::cos(w), p[1] = u * std::sin(w), p[2] = w;
         return true;
     })},
    {{"(x,y,z)=(cos t, sin t, t/4)"}, "#0{RET}",
     Space("ASpaceCurve", [](const PageRanges& v, double s, double t, double p[3]) {
         const double u = v.tMin + s * (v.tMax - v.tMin);
         p[0] = std::cos(u), p[1] = std::sin(u), p[2] = u / 4;
         return t == 0;
     })},
    {{"Rotate(x^2→, y=0)"}, "#0{RET}", Space("AGridSurface", Revolution(Square, -INFINITY, INFINITY, 2 * kPi))},
    // About the line x = 1 of the plane, half a turn.
    {{"Rotate(x^2→, x=1, pi)"}, "#0{RET}",
     Space("AGridSurface", [](const PageRanges& v, double s, double t, double p[3]) {
         const double x = v.xMin + s * (v.xMax - v.xMin), turn = kPi * t;
         p[0] = 1 + (x - 1) * std::cos(turn), p[1] = x * x, p[2] = (x - 1) * std::sin(turn);
         return true;
     })},
    {{"Rotate(sqrt x, y=0, 0<x<4)"}, "#0{RET}",
     Space("AGridSurface", Revolution([](double x) { return std::sqrt(x); }, 0, 4, 2 * kPi))},
    {{"Rotate(x^2→, y=x)"}, "#0{RET}",
     Space("AGridSurface", [](const PageRanges& v, double s, double t, double p[3]) {
         const double x = v.xMin + s * (v.xMax - v.xMin), axis[3] = {1 / std::sqrt(2.0), 1 / std::sqrt(2.0), 0};
         p[0] = x, p[1] = x * x, p[2] = 0;
         Turn(axis, 2 * kPi * t, p);
         return true;
     })},

    // Parameters and functions; the pane marks each parameter's value on the
    // x axis.
    {{"a=2 / b=-1 / y=a x+b"}, "#0{RET}", Plane("APointPlot APointPlot AFunctionOf_XorY",
           Both(Function([](double x) { return 2 * x - 1; }), Dots({{2, 0}, {-1, 0}})))},
    // c = 2 - (-1).
    {{"a=2 / b=-1 / y=a x+b", "c=a-b", "y=c x"}, "#0{C-RET}#1{C-RET}#2{RET}",
     Plane("APointPlot APointPlot AFunctionOf_XorY AFunctionOf_XorY",
           Both(Both(Function([](double x) { return 2 * x - 1; }), Function([](double x) { return 3 * x; })),
                Dots({{2, 0}, {-1, 0}}))),
     4},
    // A letter never defined is 1.
    {{"y=k x"}, "#0{RET}", WithPanelValue('k', 1, Plane("AFunctionOf_XorY", Function([](double x) { return x; })))},
    {{"f(x)=x^2→-1", "y=f(x-1)"}, "#0{C-RET}#1{RET}",
     Plane("AFunctionOf_XorY", Function([](double x) { return (x - 1) * (x - 1) - 1; }))},
    {{"f(x)=x^2→-1", "y=f(f(x))"}, "#0{C-RET}#1{RET}",
     Plane("AFunctionOf_XorY", Function([](double x) { return (x * x - 1) * (x * x - 1) - 1; }))},
    {{"g(x,y)=x y", "y=g(x,2)"}, "#0{C-RET}#1{RET}", Plane("AFunctionOf_XorY", Function([](double x) { return 2 * x; }))},
    {{"y=x^2, 0<x<2"}, "#0{RET}", Plane("AFunctionOf_XorY", Function(Square, 0, 2))},

    // Side by side.
    {{"y=x^2 / y'=x'^3"}, "#0{RET}",
     Plane("AFunctionOf_XorY | AFunctionOf_XorY", SideBySide([](const ViewMapping& m, int w, int h) { return Across(m, w, h, Square); },
                           [](const ViewMapping& m, int w, int h) {
                               return Across(m, w, h, [](double x) { return x * x * x; });
                           })),
     2},
    // The line x = 1 goes to (1 - y^2, 2y): the parabola x' = 1 - y'^2/4, in
    // the line's red, blurred a little by the map (which also carries the
    // first view's paper and axes across).
    {{"(x',y')=(x^2→-y^2→, 2 x y) / x=1"}, "#0{RET}",
     Plane("AFunctionOf_XorY | ATextureMapPlot", SideBySide(
                    [](const ViewMapping& m, int w, int h) {
                        return TrueCurve(w, h, (h - m.originY) / m.scaleY, -m.originY / m.scaleY,
                                         [&](double y) { return ToPane(m, 1, y); });
                    },
                    [](const ViewMapping& m, int w, int h) {
                        const PixelMask image = TrueCurve(w, h, -10, 10, [&](double y) { return ToPane(m, 1 - y * y / 4, y); });
                        // Where the first view's x axis, carried across on top, hides it.
                        PixelMask shown(w, h);
                        for (int v = 0; v < h; ++v)
                            for (int u = 0; u < w; ++u)
                                if (image.At(u, v) && std::abs(v + 0.5 - m.originY) > 4)
                                    shown.Set(u, v);
                        return shown;
                    }),
           3, IsRed),
     2},

    // Tables: a formula column follows its column.
    {{"y=x^2"}, "{CS-t}x\t1\t2\t3{M:Table>Add Formula}#0{RET}", Column(1, {u"1", u"4", u"9"}), 0},
    // Columns named x and y are graphed as points.
    {{"(x,y)"}, "#0{CS-t}x>y\t1\t1\t2\t0.5\t-1\t-0.5|{RET}", Plane("AData2DPlot", Dots({{1, 1}, {2, 0.5}, {-1, -0.5}}))},
    // Columns of any other names alike.
    {{"(T,U)"}, "#0{CS-t}T>U\t1\t1\t2\t0.5\t-1\t-0.5|{RET}", Plane("AData2DPlot", Dots({{1, 1}, {2, 0.5}, {-1, -0.5}}))},
    // With a column z the points stand in space.
    {{"(x,y,z)"}, "#0{CS-t}x>y>z\t1\t1\t1\t2\t0.5\t-1|{RET}", SpaceKinds("AData3DPlot")},

    // Keyboard shortcuts.
    {{"y=sqrt x"}, "#0{RET}", Plane("AFunctionOf_XorY", Function([](double x) { return std::sqrt(x); }, 0))},
    // A space ends a name: a times sin x, a being 1.
    {{"y=a sin x"}, "#0{RET}", Plane("AFunctionOf_XorY", Function([](double x) { return std::sin(x); }))},
    {{"y=x²"}, "#0{RET}", Plane("AFunctionOf_XorY", Function(Square))},
    {{"asin", "x⁻¹", "½"}, "#0{C-RET}#1{C-RET}#2", Roots({KindAsin, KindPower, KindFraction}), 0},
    // The en dash of running text is the minus between its terms.
    {{"2–3"}, "#0", Texts({"2-3"}), 0},
    // Greek letters and functions by name (omega a parameter, 1).
    {{"y=sin(omega x)"}, "#0{RET}", Plane("AFunctionOf_XorY", Function([](double x) { return std::sin(x); }))},
    // A line gives omega its value; the pane marks it on the x axis.
    {{"omega=2", "y=sin(omega x)"}, "#0{C-RET}#1{RET}",
     Plane("APointPlot AFunctionOf_XorY",
           Both(Function([](double x) { return std::sin(2 * x); }), Dots({{2, 0}})))},
    // A number, e and digits at once is scientific notation; any other e the constant.
    {{"1.5e3", "2.5E-3", "2e", "2 e3"}, "#0{C-RET}#1{C-RET}#2{C-RET}#3",
     Roots({KindSn, KindSn, KindProduct, KindProduct}), 0},
    {{"arcsin", "arccos", "arctan", "log10", "x mod 3"}, "#0{C-RET}#1{C-RET}#2{C-RET}#3{C-RET}#4",
     Roots({KindAsin, KindAcos, KindAtan, KindLog, KindMod}), 0},
};

// Examples a page writes out that no row types, and why.
const char* const kNotTyped[] = {
    // The map's formulas are left to the reader.
    "(x',y',z')=...",
    // Names alone: the rows of their examples type them.
    "sqrt",
    // How z is read: the rows of z^2 and w=z^2 show it.
    "x + i y",
};

// The keys of an example as its page writes it.
QString KeysOf(const char* code)
{
    return QString::fromUtf8(code).replace(QStringLiteral(" / "), QStringLiteral("{C-RET}")).replace(u'→', QStringLiteral("{R}"));
}

// The steps of a row, one match each (see PageExample::steps).
const QRegularExpression kStep(QStringLiteral(
    R"(#(\d)|\{M:([^>]*)>([^}]*)\}|\{P\}|\{RET\}|\{C-RET\}|\{CS-t\}[^|{#]*\|?)"));

// A row's steps hold nothing but steps: no key typed that its page does not
// show.
bool OnlySteps(const QString& steps)
{
    QString rest = steps;
    rest.remove(kStep);
    return rest.isEmpty();
}

// A double click on the maximum of t in the range panel, once the panel
// shows it; false when it does not or the click does not take the cell.
bool DoubleClickMaximumOfT(MainWindowDriver& window)
{
    DocState* doc = window.Doc();
    int32_t row = 0;
    while (row < kRangeRows && RangeRowLetter(false, row) != u't')
        ++row;
    const auto shown = [&] {
        const ShortRect& cell = doc->panels.rangeRows[row].cellRect[1];
        return row < kRangeRows && doc->panels.rangeRows[row].used && cell.right > cell.left && cell.bottom > cell.top;
    };
    if (!window.RunUntil(shown))
        return false;
    const ShortRect& cell = doc->panels.rangeRows[row].cellRect[1];
    QTest::mouseDClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
    window.Pass();
    return doc->EditMode == EditRangeCell && doc->currentRangeRow == row && doc->currentRangeSide == 1;
}

// A letter alone names a variable; the rows that use it are its examples.
bool NamesAVariable(const QString& code)
{
    // A lone letter names a variable; a lone number is a table cell's value.
    static const QRegularExpression kLetter(QStringLiteral("^([a-zθφ]'?|[0-9.]+)$"));
    return kLetter.match(code).hasMatch();
}

// The examples of a page: the text of its <code> elements, entities read,
// lines joined by " / ", a right arrow key shown in one written →.
std::vector<QString> CodesOf(const QString& page)
{
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString html = QString::fromUtf8(file.readAll());
    static const QRegularExpression kCode(QStringLiteral("<code>(.*?)</code>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const std::pair<const char*, const char*> kEntities[] = {
        {"<kbd>&rarr;</kbd>", "→"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&theta;", "θ"}, {"&phi;", "φ"}, {"&pi;", "π"},
        {"&ndash;", "–"}, {"&amp;", "&"}};
    std::vector<QString> codes;
    for (auto it = kCode.globalMatch(html); it.hasNext();) {
        QString code = it.next().captured(1);
        for (const auto& [entity, text] : kEntities)
            code.replace(QLatin1String(entity), QString::fromUtf8(text));
        codes.push_back(code.split(u'\n').join(QStringLiteral(" / ")));
    }
    return codes;
}

std::vector<QString> AllCodes()
{
    std::vector<QString> all = CodesOf(QDir(kPages).filePath(QStringLiteral("../index.html")));
    for (const QString& page : QDir(kPages).entryList({QStringLiteral("*.html")}, QDir::Files)) {
        const std::vector<QString> codes = CodesOf(QDir(kPages).filePath(page));
        all.insert(all.end(), codes.begin(), codes.end());
    }
    return all;
}

// Every example a page writes has a row, and every row's example is still
// on a page.
TEST(HelpPageExamples, EveryExampleOfThePagesHasARowAndEveryRowAnExample)
{
    const std::vector<QString> codes = AllCodes();
    ASSERT_GT(codes.size(), 40u);
    std::set<QString> rows;
    for (const PageExample& example : kExamples)
        for (const char* code : example.codes)
            rows.insert(QString::fromUtf8(code));
    std::set<QString> onPages;
    for (const QString& code : codes) {
        onPages.insert(code);
        if (NamesAVariable(code))
            continue;
        const bool untyped = std::any_of(std::begin(kNotTyped), std::end(kNotTyped),
                                         [&](const char* t) { return code == QString::fromUtf8(t); });
        EXPECT_TRUE(rows.count(code) || untyped) << "no row for " << code.toStdString();
    }
    for (const QString& row : rows)
        EXPECT_TRUE(onPages.count(row)) << "no page shows " << row.toStdString();
    for (const char* untyped : kNotTyped)
        EXPECT_TRUE(onPages.count(QString::fromUtf8(untyped))) << "no page shows " << untyped;
}

void PrintTo(const PageExample& example, std::ostream* out)
{
    for (const char* code : example.codes)
        *out << code << " | ";
    *out << example.steps;
}

class HelpPages : public testing::TestWithParam<PageExample> {};

TEST_P(HelpPages, TheTypedExampleDoesWhatThePageSays)
{
    const PageExample& example = GetParam();
    const QString steps = QString::fromUtf8(example.steps);
    ASSERT_TRUE(OnlySteps(steps)) << "keys no page shows in " << example.steps;
    const std::vector<QString> onPages = AllCodes();
    for (const char* code : example.codes)
        ASSERT_NE(std::find(onPages.begin(), onPages.end(), QString::fromUtf8(code)), onPages.end())
            << "no page shows " << code;
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QString());
    for (auto it = kStep.globalMatch(steps); it.hasNext();) {
        const QRegularExpressionMatch step = it.next();
        const QString whole = step.captured(0);
        if (!step.captured(1).isEmpty()) {
            const size_t code = step.captured(1).toUInt();
            ASSERT_LT(code, example.codes.size());
            window.Type(KeysOf(example.codes[code]));
        } else if (!step.captured(2).isEmpty()) {
            ASSERT_TRUE(window.ChooseMenuItem(step.captured(2), step.captured(3))) << whole.toStdString();
        } else if (whole == QLatin1String("{P}")) {
            ASSERT_TRUE(DoubleClickMaximumOfT(window)) << "no range of t to type into";
        } else if (whole == QLatin1String("{RET}") && example.graphs > 0) {
            ASSERT_TRUE(window.Draw(example.graphs)) << "no graph for " << LineText(window, window.Doc()->Lines.count - 1);
        } else {
            window.Type(whole);
        }
    }
    ASSERT_TRUE(window.WaitForGraphs());
    std::string lines;
    for (int i = 0; i < window.Doc()->Lines.count; ++i)
        lines += (i ? " / " : "") + LineText(window, i);
    SCOPED_TRACE("the lines read " + lines);
    MainWindowDriver::Keep(window.GraphPane(), RowPicture("pane"));
    MainWindowDriver::Keep(window.Frame()->grab().toImage(), RowPicture("window"));
    example.promise(window);
    EXPECT_TRUE(window.messages.empty());
}

std::string RowName(const testing::TestParamInfo<PageExample>& info)
{
    std::string name = "Row" + std::to_string(info.index);
    if (!info.param.codes.empty()) {
        name += '_';
        for (const char* c = info.param.codes[0]; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Examples, HelpPages, testing::ValuesIn(kExamples), RowName);

}  // namespace help_pages_acceptance
