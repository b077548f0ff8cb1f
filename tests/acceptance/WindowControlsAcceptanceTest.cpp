// The window's controls do what they show, driven as a person drives them: a
// slider in the equation pane moves its variable, its label, the results and
// the graph; Set 2D Range shows the edges typed and starts from the view; the
// tick labels at the edges are whole; the key palette opens beside the window
// and can be dragged; the window and its panes come back usable; the results
// beside the graphs can be read; a movie leaves the view as it was; the zoom
// buttons work on a new document; Tab moves the keyboard through the window
// and never types into a text block; a font size lays the lines out again;
// two windows share their recent files; Cancel leaves the divider; the 4D
// panel works by keys alone.
#include "graphs2d/GraphSet.h"
#include "platform/MessageText.h"
#include "support/FileDialogAnswer.h"
#include "support/MainWindowDriver.h"
#include "support/ModalAnswer.h"
#include "support/PaneComparison.h"
#include "support/TestFiles.h"
#include "support/WindowExpectations.h"

#include "app/C4DControls.h"
#include "app/CDialog2dRange.h"
#include "app/CGraphView.h"
#include "app/CKeyPalette.h"
#include "app/CMainFrame.h"
#include "app/CMathPaneSlider.h"
#include "app/CNewGraphBar.h"
#include "app/COdSlider.h"
#include "app/COndrelApp.h"
#include "app/CPrefDialog.h"
#include "app/CSliderDialog.h"
#include "app/Slider4D.h"
#include "app/CVLSplitterWnd.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "editor/COndrelView.h"
#include "editor/COurEdit.h"
#include "editor/EditorStateLife.h"
#include "formula/EditorState.h"
#include "graphs2d/A2DGraphView.h"
#include "graphmodel/A4DGraphView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <cstring>
#include <string>

#include <sys/types.h>

namespace {

// Where the view shows world points, worked out here from the numbers the
// view stores (its left and bottom edges and its units per 16 pixels), not
// through the program's mapping: pixel centres count from the view's corner.
struct WorldToPane {
    double left, bottom, pixelsPerX, pixelsPerY;
    int rectLeft, lastRow;

    explicit WorldToPane(const A2DGraphView& view)
        : left(view.xMin),
          bottom(view.yMin),
          pixelsPerX(16 / view.unitsX),
          pixelsPerY(16 / view.unitsY),
          rectLeft(view.rect.left),
          lastRow(view.rect.bottom - 1)
    {
    }
    PanePoint operator()(double x, double y) const
    {
        return {rectLeft + (x - left) * pixelsPerX, lastRow - (y - bottom) * pixelsPerY};
    }
    double XAt(double column) const { return left + (column - rectLeft) / pixelsPerX; }
};

// The edges the view shows, from the same numbers: left, right, top, bottom.
struct Edges {
    double left, right, top, bottom;
};
Edges EdgesOf(const A2DGraphView& view)
{
    const double width = view.rect.right - view.rect.left - 1, height = view.rect.bottom - view.rect.top - 1;
    return {view.xMin, view.xMin + width * view.unitsX / 16, view.yMin + height * view.unitsY / 16, view.yMin};
}

class WindowControls : public testing::Test {
protected:
    // The pane against y = f(x) as the view now shows it.
    void ExpectCurve(const std::string& step, const std::function<double(double)>& f)
    {
        ASSERT_TRUE(window.WaitForGraphs()) << step;
        ASSERT_EQ(window.GraphWindow()->devicePixelRatio(), 1);
        const QImage pane = window.GraphPane();
        MainWindowDriver::Keep(pane, QString::fromStdString("controls-" + step));
        const WorldToPane map(*window.View2D());
        const PixelMask truth = TrueCurve(pane.width(), pane.height(), map.XAt(-1), map.XAt(pane.width()),
                                          [&](double x) { return map(x, f(x)); });
        const PixelDifference d = ComparePane(pane, truth, 2);
        EXPECT_GT(d.reference, 0) << step;
        EXPECT_LE(d.missing, d.reference / 200) << step << ": " << d;
        EXPECT_LE(d.spurious, d.drawn / 200) << step << ": " << d;
    }

    void ExpectNoMessages(const std::string& step)
    {
        for (const std::u16string& m : window.messages)
            ADD_FAILURE() << step << ": a message box: " << QString::fromStdU16String(m).toStdString();
        window.messages.clear();
    }

    MainWindowDriver window;
};

// The number after "= " in a line's result text; NaN without one.
double ResultNumber(DocState* doc, const DocLine& line)
{
    char16_t text[kResultTextUnits];
    if (!ShownResultText(doc, line, text))
        return NAN;
    QString shown = QString::fromStdU16String(std::u16string(text));
    if (!shown.startsWith(QStringLiteral("= ")))
        return NAN;
    bool ok = false;
    const double value = shown.mid(2).toDouble(&ok);
    return ok ? value : NAN;
}

TEST_F(WindowControls, AnEquationPaneSliderMovesItsVariableLabelResultAndGraph)
{
    ASSERT_TRUE(window.Start());
    window.TypeEquation("y=ax^2{C-RET}2a{C-RET}a=slider(0,3){RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    auto* slider = window.EquationWindow()->findChild<CMathPaneSlider*>();
    ASSERT_NE(slider, nullptr);
    DocState* doc = window.Doc();
    ASSERT_EQ(doc->Lines.count, 3);
    const int steps = slider->maximum();
    ASSERT_GT(steps, 0);

    // The value's label, right of the slider.
    auto label = [&] {
        const QRect at = slider->geometry();
        return window.EquationWindow()->grab(QRect(at.right() + 1, at.top() - 8, 160, at.height() + 16)).toImage();
    };
    // After each move the label, the result of 2a and the graph of a x^2
    // follow the slider's position p: a = 0 + p (3 - 0) / steps.
    auto expectFollows = [&](const std::string& step, const QImage& labelBefore) {
        const double a = 3.0 * slider->value() / steps;
        ASSERT_TRUE(window.RunUntil([&] { return !std::isnan(ResultNumber(doc, doc->Lines[1])); })) << step;
        // Shown to at least five significant digits.
        EXPECT_NEAR(ResultNumber(doc, doc->Lines[1]), 2 * a, 5e-5 * 2 * a) << step;
        window.Pass();
        MainWindowDriver::Keep(window.EquationWindow()->grab().toImage(),
                               QString::fromStdString("controls-" + step + "-equations"));
        EXPECT_NE(label(), labelBefore) << step << ": the label stayed";
        ExpectCurve(step, [a](double x) { return a * x * x; });
        ExpectNoMessages(step);
    };

    // A click on the knob, then Right: one step.
    QImage before = label();
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(4, slider->height() / 2));
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(slider, Qt::Key_Right);
    ASSERT_EQ(slider->value(), 20);
    expectFollows("stepped", before);

    // A drag of the knob: the graph follows while the button is still down.
    before = label();
    const QPoint knob(4 + (slider->width() - 8) * 20 / steps, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, knob);
    QTest::mouseMove(slider, knob + QPoint(50, 0));
    ASSERT_GT(slider->value(), 20) << "the drag did not move the knob";
    expectFollows("dragged", before);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, knob + QPoint(50, 0));
    window.Pass();
}

// The dialog shows the view's edges; the edges typed are the edges shown,
// each axis on its own.
TEST_F(WindowControls, Set2DRangeShowsTheEdgesTypedAndStartsFromTheView)
{
    ASSERT_TRUE(window.Start());
    window.TypeEquation("y=x/2");
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    const struct {
        const char* left;
        const char* right;
        const char* top;     // empty: as the dialog shows it
        const char* bottom;
    } cases[] = {
        {"-3", "3", "", ""},
        {"0.5", "0.6", "", ""},
        {"-1000", "1000", "700", "-20"},
        {"2", "-7", "-1", "4"},  // each pair in either order
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.left) + ".." + c.right;
        const Edges shown = EdgesOf(*window.View2D());
        bool answered = false;
        QStringList offered;
        WhenShown<CDialog2dRange>([&](CDialog2dRange* dialog) {
            for (auto edge : {CDialog2dRange::Left, CDialog2dRange::Right, CDialog2dRange::Above, CDialog2dRange::Below})
                offered.append(dialog->Field(edge)->text());
            dialog->Field(CDialog2dRange::Left)->setText(QString::fromUtf8(c.left));
            dialog->Field(CDialog2dRange::Right)->setText(QString::fromUtf8(c.right));
            if (*c.top)
                dialog->Field(CDialog2dRange::Above)->setText(QString::fromUtf8(c.top));
            if (*c.bottom)
                dialog->Field(CDialog2dRange::Below)->setText(QString::fromUtf8(c.bottom));
            dialog->accept();
        }, &answered);
        ASSERT_TRUE(window.ChooseMenuItem("Graph", "Set 2D Range...")) << name;
        ASSERT_TRUE(window.RunUntil([&] { return answered && !QApplication::activeModalWidget(); })) << name;
        ASSERT_EQ(offered.size(), 4);
        // It opened with the view as it was.
        const double was[4] = {shown.left, shown.right, shown.top, shown.bottom};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(offered[i].toDouble(), was[i], 1e-9 * std::max(1.0, std::fabs(was[i])))
                << name << ": field " << i << " offered " << offered[i].toStdString();

        // The first and last columns at the typed x edges, the bottom and
        // top rows at the y edges (the untouched ones as they were).
        const double left = std::atof(c.left), right = std::atof(c.right);
        const double top = *c.top ? std::atof(c.top) : shown.top, bottom = *c.bottom ? std::atof(c.bottom) : shown.bottom;
        const Edges now = EdgesOf(*window.View2D());
        const double xSpan = std::fabs(right - left), ySpan = std::fabs(top - bottom);
        EXPECT_NEAR(now.left, std::min(left, right), 1e-9 * xSpan) << name;
        EXPECT_NEAR(now.right, std::max(left, right), 1e-9 * xSpan) << name;
        EXPECT_NEAR(now.bottom, std::min(top, bottom), 1e-9 * ySpan) << name;
        EXPECT_NEAR(now.top, std::max(top, bottom), 1e-9 * ySpan) << name;
        ExpectCurve("range " + name, [](double x) { return x / 2; });
        ExpectNoMessages(name);
    }
    // Zooming goes on from there, in whole steps.
    const double units = window.View2D()->unitsX;
    ASSERT_TRUE(window.ChooseMenuItem("Graph", "Zoom In"));
    EXPECT_LT(window.View2D()->unitsX, units);
    ExpectCurve("zoomed after range", [](double x) { return x / 2; });
}

// A label's ink as dark connected blobs; one that touches the pane's edge
// was cut by it. The axes and their ticks are lines, not blobs: a blob is
// counted only when it is small.
int CutLabels(const QImage& pane, const A2DGraphView& view, std::string* where)
{
    // The axes, worked out from the view's numbers: pieces of them are no
    // labels.
    const PanePoint origin = WorldToPane(view)(0, 0);
    auto onAxis = [&](const QRect& box) {
        return (box.width() <= 2 && std::fabs(box.center().x() - origin.x) <= 1.5) ||
               (box.height() <= 2 && std::fabs(box.center().y() - origin.y) <= 1.5);
    };
    const int w = pane.width(), h = pane.height();
    std::vector<int> seen(size_t(w) * h, 0);
    // Labels are black: dark and without colour (the curve is purple).
    auto dark = [&](int x, int y) {
        const QRgb p = pane.pixel(x, y);
        const int hi = std::max({qRed(p), qGreen(p), qBlue(p)}), lo = std::min({qRed(p), qGreen(p), qBlue(p)});
        return qGray(p) < 110 && hi - lo < 40;
    };
    int cut = 0;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (seen[size_t(y0) * w + x0] || !dark(x0, y0))
                continue;
            std::vector<QPoint> stack{{x0, y0}};
            seen[size_t(y0) * w + x0] = 1;
            int count = 0;
            QRect box(x0, y0, 1, 1);
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                ++count;
                box |= QRect(p, QSize(1, 1));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = p.x() + dx, y = p.y() + dy;
                        if (x < 0 || y < 0 || x >= w || y >= h || seen[size_t(y) * w + x] || !dark(x, y))
                            continue;
                        seen[size_t(y) * w + x] = 1;
                        stack.push_back({x, y});
                    }
            }
            // Glyphs of a 9-point label: no wider or taller than 20 pixels.
            const bool label = box.width() <= 20 && box.height() <= 20 && count >= 3;
            const bool atEdge = box.left() == 0 || box.top() == 0 || box.right() == w - 1 || box.bottom() == h - 1;
            if (label && atEdge && !onAxis(box)) {
                ++cut;
                *where += "(" + std::to_string(box.x()) + "," + std::to_string(box.y()) + " " +
                          std::to_string(box.width()) + "x" + std::to_string(box.height()) + ") ";
            }
        }
    return cut;
}

// Sizes that move the edge labels across the edges pixel by pixel: no label
// is drawn cut.
TEST_F(WindowControls, EdgeTickLabelsAreWholeOrLeftOut)
{
    ASSERT_TRUE(window.Start());
    window.TypeEquation("y=x^3");
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    CMainFrame* frame = window.Frame();
    for (int step = 0; step < 32; ++step) {
        const QSize size(560 + 2 * step, 420 + 2 * step);
        frame->resize(size);
        ASSERT_TRUE(window.RunUntil([&] { return frame->size() == size; }));
        ASSERT_TRUE(window.ChooseMenuItem("Graph", "Reset Graph"));
        ASSERT_TRUE(window.WaitForGraphs());
        const QImage pane = window.GraphPane();
        std::string where;
        EXPECT_EQ(CutLabels(pane, *window.View2D(), &where), 0)
            << pane.width() << "x" << pane.height() << ": labels cut at " << where;
        if (step == 0)
            MainWindowDriver::Keep(pane, QStringLiteral("controls-edge-labels"));
    }
}

// The palette opens beside the window, off its menus; a drag moves it; the
// next start puts it back there, shown as this window ended with it.
TEST_F(WindowControls, TheKeyPaletteOpensBesideTheWindowMovesAndStays)
{
    ASSERT_TRUE(window.Start(QString(), 560, 420));
    CMainFrame* frame = window.Frame();
    frame->move(40, 30);
    ASSERT_TRUE(window.RunUntil([&] { return frame->pos() == QPoint(40, 30); }));
    ASSERT_TRUE(window.ChooseMenuItem("Math", "Show Keypad"));
    CKeyPalette* palette = frame->KeyPalette();
    ASSERT_TRUE(window.RunUntil([&] { return palette->isVisible(); }));
    window.Pass();
    const QRect menus(frame->menuBar()->mapToGlobal(QPoint(0, 0)), frame->menuBar()->size());
    const QRect placed = palette->frameGeometry();
    MainWindowDriver::Keep(QApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("controls-palette"));
    EXPECT_FALSE(placed.intersects(menus)) << "over the menus at " << placed.x() << "," << placed.y();
    EXPECT_FALSE(placed.intersects(frame->frameGeometry())) << "over the window at " << placed.x() << "," << placed.y();
    EXPECT_TRUE(QApplication::primaryScreen()->availableGeometry().contains(placed));

    // Dragged by the band between the letters and the functions.
    const QPoint grip(70, 84);
    QTest::mousePress(palette, Qt::LeftButton, {}, grip);
    QTest::mouseMove(palette, grip + QPoint(-25, 60));
    // The pointer stays over the grip, which has come along with it.
    QTest::mouseRelease(palette, Qt::LeftButton, {}, grip);
    ASSERT_TRUE(window.RunUntil([&] { return palette->pos() == placed.topLeft() + QPoint(-25, 60); }))
        << "at " << palette->pos().x() << "," << palette->pos().y();
    const QPoint moved = palette->pos();
    // Another window ends with its palette hidden; this one ends showing it.
    QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor")).setValue(QStringLiteral("KeypadVisible"), 0);
    window.Stop();

    ASSERT_TRUE(window.Start(QString(), 560, 420));
    palette = window.Frame()->KeyPalette();
    ASSERT_TRUE(window.RunUntil([&] { return palette->isVisible(); })) << "the palette was shown when it ended";
    EXPECT_EQ(palette->pos(), moved);
    ExpectNoMessages("palette");
}

// Shown from the Math menu, the palette is back at the next start however
// the user ends the program: Ctrl+Q, the title bar's close (the window
// system's close of the window) or File > Exit. Its own close box hides it
// for good.
TEST_F(WindowControls, TheKeyPaletteStaysAsTheUserLeftItWhateverClosesTheWindow)
{
    const struct {
        const char* name;
        std::function<void(MainWindowDriver&)> close;
        bool shownAfter;
    } ways[] = {
        {"Ctrl+Q", [](MainWindowDriver& w) { QTest::keyClick(w.EquationWindow(), Qt::Key_Q, Qt::ControlModifier); },
         true},
        {"title bar",
         [](MainWindowDriver& w) {
             QCloseEvent close;
             QCoreApplication::sendEvent(w.Frame()->windowHandle(), &close);
         },
         true},
        {"File > Exit", [](MainWindowDriver& w) { ASSERT_TRUE(w.ChooseMenuItem("File", "Exit")); }, true},
        {"the palette's close box",
         [](MainWindowDriver& w) {
             QCloseEvent close;
             QCoreApplication::sendEvent(w.Frame()->KeyPalette()->windowHandle(), &close);
             EXPECT_FALSE(w.Frame()->IsKeyPaletteShown());
             QTest::keyClick(w.EquationWindow(), Qt::Key_Q, Qt::ControlModifier);
         },
         false},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(window.Start(QString(), 560, 420));
        ASSERT_TRUE(window.ChooseMenuItem("Math", "Show Keypad"));
        ASSERT_TRUE(window.RunUntil([&] { return window.Frame()->KeyPalette()->isVisible(); }));
        EXPECT_EQ(window.RunProgramLoop([&] { way.close(window); }), 0) << "the program did not end";
        window.Stop();
        EXPECT_EQ(QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor")).value(QStringLiteral("KeypadVisible")).toInt(),
                  way.shownAfter ? 1 : 0);

        ASSERT_TRUE(window.Start(QString(), 560, 420));
        if (way.shownAfter) {
            EXPECT_TRUE(window.RunUntil([&] { return window.Frame()->IsKeyPaletteShown(); }))
                << "the palette did not come back";
        } else {
            window.Run(200);
            EXPECT_FALSE(window.Frame()->IsKeyPaletteShown()) << "the palette came back";
        }
        ExpectNoMessages(way.name);
        // The next way starts from a palette left hidden.
        window.Frame()->HideKeyPalette();
        window.Stop();
    }
}

// Window and panes come back as they were left, and a pane stored in a
// larger window leaves the graphs a usable share of a smaller one. A window
// left of the screen's edge is stored as the negative position it is.
TEST_F(WindowControls, TheWindowAndItsPanesComeBackUsable)
{
    ASSERT_TRUE(window.Start(QString(), 760, 700));
    CMainFrame* frame = window.Frame();
    frame->Splitter()->SetFirstPaneExtent(400);
    frame->move(-30, 40);
    ASSERT_TRUE(window.RunUntil([&] { return frame->pos() == QPoint(-30, 40); }));
    window.Stop();
    {
        QSettings settings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
        EXPECT_EQ(settings.value(QStringLiteral("FramePosX")).toString(), QStringLiteral("-30"));
        EXPECT_EQ(settings.value(QStringLiteral("FrameSizeX")).toInt(), 760);
        EXPECT_EQ(settings.value(QStringLiteral("FrameSizeY")).toInt(), 700);
    }

    // The same size and place again (the program's own choice).
    ASSERT_TRUE(window.Start(QString(), 0, 0));
    frame = window.Frame();
    EXPECT_EQ(frame->size(), QSize(760, 700));
    EXPECT_EQ(frame->pos(), QPoint(-30, 40));
    EXPECT_EQ(frame->Splitter()->FirstPaneExtent(), 400);
    window.Stop();

    // Into a smaller window (as when the last run ended maximised and the
    // window's own size was lost): the graphs keep a usable share, and draw.
    QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor")).setValue(QStringLiteral("FrameSizeY"), 420);
    ASSERT_TRUE(window.Start(QString(), 0, 0));
    frame = window.Frame();
    window.Pass();
    const int shared = frame->Splitter()->SharedExtent();
    const int graphs = shared - frame->Splitter()->FirstPaneExtent();
    EXPECT_GE(graphs, std::min(shared / 2, CVLSplitterWnd::kGraphPaneUsable))
        << "the graph pane is " << graphs << " of " << shared;
    EXPECT_GT(frame->Splitter()->FirstPaneExtent(), 40) << "the equation pane lost its lines";
    window.TypeEquation("y=x^2");
    window.Type("{RET}");
    ExpectCurve("smaller window", [](double x) { return x * x; });
    ExpectNoMessages("smaller window");
}

// Pixels of the pane near the line's colour: its hue, strongly coloured
// (the shading of a surface keeps the hue, the paper and axes have none).
int PixelsOfColour(const QImage& pane, QRgb colour)
{
    const int hue = QColor(colour).hsvHue();
    int count = 0;
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x) {
            const QColor c = pane.pixelColor(x, y);
            const int distance = std::abs(c.hsvHue() - hue);
            count += c.hsvSaturation() > 80 && c.value() > 60 && std::min(distance, 360 - distance) < 20;
        }
    return count;
}

// The window taken to its smallest size and back, as a person drags its
// corner: the graph pane keeps a strip, and every kind of graph is drawn
// again once the window has grown.
TEST_F(WindowControls, GraphsComeBackAfterTheSmallestWindow)
{
    // A new surface spins; the curve in four dimensions does not, and a
    // wait for its spin to start would last the whole limit.
    const struct {
        const char* kind;
        const char* keys;
        bool spins;
    } kinds[] = {
        {"2D", "y=x^2", false},
        {"3D", "z=xy", true},
        {"4D", "(x,y,u,v)=(cos t,sin t,cos 2t,sin 2t)", false},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        ASSERT_TRUE(window.Start(QString(), 800, 600));
        CMainFrame* frame = window.Frame();
        window.TypeEquation(QString::fromUtf8(k.keys));
        ASSERT_TRUE(window.Draw());
        if (k.spins || static_cast<GraphSet*>(window.Doc()->Graphs)->IsSpinning())
            window.StopTheSpin();
        ASSERT_TRUE(window.WaitForGraphs());
        const QRgb colour = window.LineColour(0);
        const int before = PixelsOfColour(window.GraphPane(), colour);
        ASSERT_GT(before, 15);

        // Lines enough to fill most of the window, as a long document does.
        frame->Splitter()->SetFirstPaneExtent(400);
        window.Run(50);
        frame->resize(frame->minimumSize());
        ASSERT_TRUE(window.RunUntil([&] { return frame->size() == frame->minimumSize(); }));
        window.Run(100);
        const int shared = frame->Splitter()->SharedExtent();
        const int graphs = shared - frame->Splitter()->FirstPaneExtent();
        EXPECT_GE(graphs, std::min(shared / 2, CVLSplitterWnd::kGraphPaneUsable)) << "the graph pane is " << graphs;

        frame->resize(800, 600);
        ASSERT_TRUE(window.RunUntil([&] { return frame->size() == QSize(800, 600); }));
        ASSERT_TRUE(window.WaitForGraphs());
        const QImage after = window.GraphPane();
        MainWindowDriver::Keep(after, QStringLiteral("grown-again-%1").arg(QLatin1String(k.kind)));
        EXPECT_GT(PixelsOfColour(after, colour), before / 2);
        EXPECT_TRUE(window.Doc()->DrawGraph);

        // Dragged shut and open again: the graphs come back with the pane.
        frame->Splitter()->SetFirstPaneExtent(frame->Splitter()->SharedExtent());
        window.Run(100);
        frame->Splitter()->SetFirstPaneExtent(150);
        ASSERT_TRUE(window.RunUntil([&] { return !window.GraphPane().isNull() && window.GraphPane().height() > 300; }));
        ASSERT_TRUE(window.WaitForGraphs());
        // A spin the pane starts again is stopped; waiting for one that never
        // starts took half a minute.
        if (static_cast<GraphSet*>(window.Doc()->Graphs)->IsSpinning())
            window.StopTheSpin();
        ASSERT_TRUE(window.WaitForGraphs());
        EXPECT_GT(PixelsOfColour(window.GraphPane(), colour), before / 2) << "opened again";
        ExpectNoMessages(k.kind);
        window.Stop();
    }
}

// Beside the graphs, a long result can be read whole.
TEST_F(WindowControls, ResultsBesideTheGraphsAreNotCut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("beside.vlf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Vellumor 4;\rWindow 0 0 0 0;\rStackPanes 1;\rPaneDivider 200;\r"
                   "Expr 123456789+987654321/7;\rExpr y=x;\r");
    }
    ASSERT_TRUE(window.Start(path, 640, 420));
    ASSERT_TRUE(window.Frame()->Splitter()->IsSideBySide());
    DocState* doc = window.Doc();
    ASSERT_TRUE(window.RunUntil([&] { return !std::isnan(ResultNumber(doc, doc->Lines[0])); }));
    window.Pass();
    COndrelView* pane = window.EquationWindow();
    const QImage shown = pane->grab().toImage();
    MainWindowDriver::Keep(shown, QStringLiteral("controls-beside"));
    // The result's ink is in the pane, outside the formula's box, and ends
    // inside it (its last column plain paper).
    const EditorState* formula = doc->Lines[0].formula;
    const QRect box(formula->originH, formula->originV, GetFormulaBoxWidth(formula), GetFormulaBoxHeight(formula));
    const int top = formula->originV, bottom = doc->Lines[1].formula->originV;
    int lastInk = -1, resultInk = 0;
    for (int y = std::max(0, top - 4); y < std::min(shown.height(), bottom); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qGray(shown.pixel(x, y)) < 128) {
                lastInk = std::max(lastInk, x);
                resultInk += !box.adjusted(-2, -2, 2, 2).contains(x, y);
            }
    // "= 2.6455e+08" at the value size: well over a hundred dark pixels.
    EXPECT_GT(resultInk, 100) << "the result is not in sight";
    const int usable = pane->width() - (pane->HasVerticalScrollBar() ? pane->VerticalScrollBar()->width() : 0);
    EXPECT_LT(lastInk, usable - 1) << "the result runs into the divider";
    ExpectNoMessages("beside");
}

// A movie of a still graph leaves it still, at its slider position.
TEST_F(WindowControls, AMovieLeavesTheViewAsItFoundIt)
{
    ASSERT_TRUE(window.Start());
    window.TypeEquation("y=nx");
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    DocState* doc = window.Doc();
    ASSERT_FALSE(doc->IsAnimating());
    const int32_t position = doc->animationPosition;
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("still.avi"));
    AnswerFileDialog(movie);
    // Then the compression is asked for: the first offered.
    bool asked = false;
    WhenShown<QInputDialog>([](QInputDialog* ask) { ask->accept(); }, &asked);
    ASSERT_TRUE(window.ChooseMenuItem("File", "Save As..."));
    ASSERT_TRUE(window.RunUntil([&] { return asked && QFile::exists(movie) && !QApplication::activeModalWidget(); }, 60));
    window.Pass();
    EXPECT_FALSE(doc->IsAnimating()) << "the movie left the graph animating";
    EXPECT_EQ(doc->animationPosition, position);
    const double n = doc->SliderValueAt(position);
    ExpectCurve("after movie", [n](double x) { return n * x; });
    EXPECT_GE(window.IdleProcessorSeconds(), 0) << "still busy after the movie";
}

// The tool bar's zoom buttons on a new, untouched document.
TEST_F(WindowControls, ZoomButtonsWorkOnANewDocument)
{
    ASSERT_TRUE(window.Start());
    CNewGraphBar* bar = window.Frame()->GraphBar();
    const struct {
        int id;
        bool in;
    } buttons[] = {{CNewGraphBar::IdZoomIn, true}, {CNewGraphBar::IdZoomOut, false}};
    for (const auto& b : buttons) {
        QAbstractButton* button = bar->Button(b.id);
        ASSERT_NE(button, nullptr);
        ASSERT_NE(window.View2D(), nullptr);
        const double units = window.View2D()->unitsX;
        EXPECT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        window.Pass();
        if (b.in) {
            EXPECT_LT(window.View2D()->unitsX, units) << "zoom in did nothing";
        } else {
            EXPECT_GT(window.View2D()->unitsX, units) << "zoom out did nothing";
        }
    }
}

// The push button of a dialog with the text shown on it.
QPushButton* DialogButton(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text().remove(u'&') == text)
            return button;
    return nullptr;
}

// A key pressed where the keyboard is, as a person presses it.
void PressKey(Qt::Key key, Qt::KeyboardModifiers held = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the keyboard";
    QTest::keyClick(focus, key, held);
}

// The text blocks' boxes of the equation pane.
std::vector<COurEdit*> TextBoxes(COndrelView* pane)
{
    std::vector<COurEdit*> boxes;
    for (COurEdit* box : pane->findChildren<COurEdit*>())
        if (box->isVisible())
            boxes.push_back(box);
    return boxes;
}

// From the graph pane (F6), Tab and Shift+Tab go round the window's controls
// and back into the equation pane, never into a text block that is not being
// edited; in a text block Tab and Shift+Tab leave it and type nothing, Ctrl+Tab
// types a tab.
TEST_F(WindowControls, TabMovesTheKeyboardAndNeverTypesIntoATextBlock)
{
    QTemporaryDir folder;
    const QString path = WriteTestFile(folder.path(), "blocks.vlf",
                                       "Vellumor 4;\rExpr y=x;\rText \"first words\";\rExpr 2+3;\rText \"more words\";\r");
    ASSERT_TRUE(window.Start(path));
    COndrelView* pane = window.EquationWindow();
    DocState* doc = window.Doc();
    const std::vector<COurEdit*> boxes = TextBoxes(pane);
    ASSERT_EQ(boxes.size(), 2u);
    auto texts = [&] { return boxes[0]->toPlainText() + u'|' + boxes[1]->toPlainText(); };
    const QString before = texts();
    // Editing the first formula.
    QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(70, 25));
    window.Pass();
    ASSERT_EQ(doc->EditMode, EditFormula);
    ASSERT_TRUE(pane->hasFocus());

    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
        PressKey(Qt::Key_F6);
        window.Pass();
        ASSERT_TRUE(window.GraphWindow()->hasFocus()) << "F6 did not reach the graph pane";
        bool backInPane = false;
        for (int press = 0; press < 6 && !backInPane; ++press) {
            PressKey(forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            window.Pass();
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr) << "press " << press;
            EXPECT_EQ(qobject_cast<COurEdit*>(focus), nullptr) << "press " << press << ": Tab went into a text block";
            backInPane = focus == pane;
        }
        EXPECT_TRUE(backInPane) << "Tab never came back to the formula";
        EXPECT_EQ(doc->EditMode, EditFormula);
    }
    EXPECT_EQ(texts(), before);

    // Editing a block: the keyboard leaves for the graph pane and comes back
    // by Tab or by F6 to the block, whose caret shows, and a digit typed goes
    // where the caret is.
    const struct {
        Qt::Key key;
        const char* name;
    } returns[] = {{Qt::Key_Tab, "Tab"}, {Qt::Key_F6, "F6"}};
    for (const auto& back : returns) {
        SCOPED_TRACE(back.name);
        COurEdit* box = boxes[1];
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(4, 8));
        window.Pass();
        ASSERT_TRUE(box->hasFocus());
        const QString was = box->toPlainText();
        PressKey(Qt::Key_F6);
        window.Pass();
        ASSERT_TRUE(window.GraphWindow()->hasFocus()) << "F6 did not reach the graph pane";
        for (int press = 0; press < 6 && !box->hasFocus(); ++press) {
            PressKey(back.key);
            window.Pass();
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr) << "press " << press;
            // While a block is edited the pane itself shows no caret.
            ASSERT_NE(focus, pane) << "press " << press << ": the keyboard went to a pane that shows no focus";
        }
        ASSERT_TRUE(box->hasFocus()) << "the keyboard did not come back to the block being edited";
        EXPECT_EQ(doc->EditMode, EditTextOrCell);
        PressKey(Qt::Key_1);
        window.Pass();
        EXPECT_EQ(box->toPlainText().size(), was.size() + 1) << "the digit went elsewhere";
        EXPECT_EQ(box->toPlainText().count(u'1'), was.count(u'1') + 1);
    }
    EXPECT_EQ(boxes[0]->toPlainText(), QStringLiteral("first words"));

    // In a block: Tab and Shift+Tab leave it, Ctrl+Tab types one tab.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers held;
        bool types;
    } keys[] = {{Qt::Key_Tab, Qt::NoModifier, false},
                {Qt::Key_Backtab, Qt::ShiftModifier, false},
                {Qt::Key_Tab, Qt::ControlModifier, true}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.types ? "Ctrl+Tab" : k.held ? "Shift+Tab" : "Tab");
        COurEdit* box = boxes[1];
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(4, 8));
        window.Pass();
        ASSERT_TRUE(box->hasFocus());
        const QString was = box->toPlainText();
        QTest::keyClick(box, k.key, k.held);
        window.Pass();
        if (k.types) {
            EXPECT_EQ(box->toPlainText().count(u'\t'), was.count(u'\t') + 1);
            EXPECT_TRUE(box->hasFocus());
        } else {
            EXPECT_EQ(box->toPlainText(), was);
            EXPECT_FALSE(box->hasFocus()) << "Tab stayed in the block";
            EXPECT_NE(QApplication::focusWidget(), nullptr);
        }
    }
    EXPECT_EQ(boxes[0]->toPlainText(), QStringLiteral("first words"));
    ExpectNoMessages("tab");
}

// A font size chosen in Document Settings lays every line out again at that
// size: each formula grows by the sizes' ratio and the lines do not overlap;
// Restore Defaults brings the first layout back exactly.
TEST_F(WindowControls, AFontSizeChangeLaysEveryLineOutAgain)
{
    QTemporaryDir folder;
    const QString path =
        WriteTestFile(folder.path(), "sizes.vlf", "Vellumor 4;\rFontSizes 24;\rExpr y=x^2;\rExpr 1/3;\rExpr z=2+a;\r");
    ASSERT_TRUE(window.Start(path));
    DocState* doc = window.Doc();
    ASSERT_EQ(doc->Lines.count, 3);
    struct Box {
        int top, height;
    };
    auto boxes = [&] {
        window.EquationWindow()->repaint();
        window.Pass();
        std::vector<Box> out;
        for (const DocLine& line : doc->Lines)
            out.push_back({line.formula->originV, GetFormulaBoxHeight(line.formula)});
        return out;
    };
    const std::vector<Box> at24 = boxes();
    auto settings = [&](const std::function<void(CPrefDialog*)>& change) {
        bool shown = false;
        WhenShown<CPrefDialog>(
            [&](CPrefDialog* d) {
                change(d);
                QTest::mouseClick(DialogButton(d, QStringLiteral("OK")), Qt::LeftButton);
            },
            &shown);
        ASSERT_TRUE(window.ChooseMenuItem("File", "Document Settings..."));
        ASSERT_TRUE(window.RunUntil([&] { return shown && !QApplication::activeModalWidget(); }));
    };
    settings([](CPrefDialog* d) {
        d->m_fontSize->setFocus();
        d->m_fontSize->selectAll();
        QTest::keyClicks(d->m_fontSize, QStringLiteral("40"));
    });
    ASSERT_EQ(doc->FontSizes, 40);
    const std::vector<Box> at40 = boxes();
    MainWindowDriver::Keep(window.EquationWindow()->grab().toImage(), QStringLiteral("controls-font-40"));
    for (size_t i = 0; i < at40.size(); ++i) {
        const double ratio = static_cast<double>(at40[i].height) / at24[i].height;
        EXPECT_NEAR(ratio, 40.0 / 24.0, 0.25) << "line " << i << ": " << at24[i].height << " -> " << at40[i].height;
        if (i > 0) {
            EXPECT_GE(at40[i].top, at40[i - 1].top + at40[i - 1].height) << "line " << i << " overlaps the one above";
        }
    }

    settings([](CPrefDialog* d) { QTest::mouseClick(DialogButton(d, QStringLiteral("Restore Defaults")), Qt::LeftButton); });
    ASSERT_EQ(doc->FontSizes, 24);
    const std::vector<Box> again = boxes();
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].height, at24[i].height) << "line " << i;
        EXPECT_EQ(again[i].top, at24[i].top) << "line " << i;
    }
    ExpectNoMessages("font size");
}

#ifdef VL_PROGRAM_PATH
// Two windows, each its own process, add to one recent-file list: the second
// to save keeps what the first added.
TEST_F(WindowControls, TwoWindowsKeepEachOthersRecentFiles)
{
    ASSERT_TRUE(window.Start());
    QTemporaryDir folder;
    const QString other = QDir(folder.path()).filePath(QStringLiteral("other.vlf"));
    WriteTestFile(folder.path(), "other.vlf", "Vellumor 4;\rExpr y=x;\r");
    // The other window reads and writes the same settings file.
    const QString settingsFile = QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor")).fileName();
    const QString configHome = QFileInfo(settingsFile).absoluteDir().absolutePath().section(u'/', 0, -2);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("XDG_STATE_HOME"), folder.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Started detached, as a person starts a second copy: by a plain fork.
    // Started attached, the child ran in this process's memory until it ran
    // the program, and the thread sanitizer took the child's steps for this
    // process's own: it stopped the test as a thread started, or reported
    // races in its own records, which the child had overwritten.
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProgram(QStringLiteral(VL_PROGRAM_PATH));
    second.setArguments({other});
    second.setStandardOutputFile(QProcess::nullDevice());
    second.setStandardErrorFile(QProcess::nullDevice());
    qint64 secondId = 0;
    ASSERT_TRUE(second.startDetached(&secondId));
    struct Ender {
        qint64 id;
        ~Ender() { ::kill(static_cast<pid_t>(id), SIGKILL); }
    } ender{secondId};
    auto listed = [] {
        QSettings settings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
        QStringList files;
        for (int i = 1; i <= 10; ++i)
            if (QString file = settings.value(QStringLiteral("Recent File List/File%1").arg(i)).toString(); !file.isEmpty())
                files.append(file);
        return files;
    };
    // This window answers the other's question whether it shows the file.
    ASSERT_TRUE(window.RunUntil([&] { return listed().contains(other); }, 60)) << "the other window added nothing";

    const QString mine = QDir(folder.path()).filePath(QStringLiteral("mine.vlf"));
    window.TypeEquation("y=2x");
    ASSERT_FALSE(window.Save(mine).isEmpty());
    EXPECT_EQ(listed(), (QStringList{mine, other}));
    EXPECT_EQ(window.App()->RecentFiles(), (QStringList{mine, other}));
    ExpectNoMessages("recent files");
}
#endif

// Cancel in Document Settings, and an OK that changes only the precision,
// leave the pane divider where it was.
TEST_F(WindowControls, DocumentSettingsLeaveTheDividerAlone)
{
    // A new document; panes side by side with a divider narrower than a line
    // and its value.
    for (const char* document :
         {"", "Vellumor 4;\rStackPanes 1;\rPaneDivider 200;\rExpr 123456789+987654321/7;\rExpr y=x;\r"}) {
        SCOPED_TRACE(*document ? "with a document" : "new document");
        QTemporaryDir folder;
        ASSERT_TRUE(window.Start(*document ? WriteTestFile(folder.path(), "lines.vlf", document) : QString(), 0, 0));
        window.TypeEquation(QString());
        ASSERT_TRUE(window.WaitForGraphs());
        if (*document) {
            ASSERT_FALSE(window.ShownValue(0).empty());
        }
        CVLSplitterWnd* splitter = window.Frame()->Splitter();
        const int divider = splitter->FirstPaneExtent();
        const struct {
            const char* name;
            std::function<void(CPrefDialog*)> answer;
        } answers[] = {
            {"Cancel", [](CPrefDialog* d) { QTest::mouseClick(DialogButton(d, QStringLiteral("Cancel")), Qt::LeftButton); }},
            {"precision",
             [](CPrefDialog* d) {
                 d->m_digits->setFocus();
                 d->m_digits->selectAll();
                 QTest::keyClicks(d->m_digits, QStringLiteral("9"));
                 QTest::mouseClick(DialogButton(d, QStringLiteral("OK")), Qt::LeftButton);
             }},
        };
        for (const auto& a : answers) {
            bool shown = false;
            WhenShown<CPrefDialog>(a.answer, &shown);
            ASSERT_TRUE(window.ChooseMenuItem("File", "Document Settings...")) << a.name;
            ASSERT_TRUE(window.RunUntil([&] { return shown && !QApplication::activeModalWidget(); })) << a.name;
            ASSERT_TRUE(window.WaitForGraphs()) << a.name;
            EXPECT_EQ(splitter->FirstPaneExtent(), divider) << a.name << ": the divider moved";
        }
        ExpectNoMessages("divider");
        window.Stop();
    }
}

// The 4D panel by keys alone: from the graph pane Tab reaches the menu
// button, the six plane sliders, the two check boxes, the tool bar's
// animation slider, each showing that it has the keyboard, and then the
// range panel; each takes its keys.
TEST_F(WindowControls, TheFourDimensionalPanelWorksByKeysAlone)
{
    ASSERT_TRUE(window.Start());
    // The slider's variable in the curve: the tool bar's slider is in use.
    window.TypeEquation("(x,y,u,v)=(cos t,sin t,cos 2t,sin nt)");
    ASSERT_TRUE(window.Draw());
    C4DControls* panel = window.GraphWindow()->FourDPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    A4DGraphView* view = static_cast<GraphSet*>(window.Doc()->Graphs)->view4D;
    ASSERT_NE(view, nullptr);
    std::vector<QWidget*> stops{panel->MenuButton()};
    for (int row = 0; row < 6; ++row)
        stops.push_back(panel->SliderAt(row));
    const QList<QCheckBox*> boxes = panel->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 2);
    stops.push_back(boxes[0]);
    stops.push_back(boxes[1]);
    COdSlider* animation = window.Frame()->GraphBar()->Slider();
    stops.push_back(animation);

    PressKey(Qt::Key_F6);
    window.Pass();
    ASSERT_TRUE(window.GraphWindow()->hasFocus());
    for (size_t i = 0; i < stops.size(); ++i) {
        QWidget* stop = stops[i];
        const QImage without = stop->grab().toImage();
        PressKey(Qt::Key_Tab);
        // The keyboard moves by events the toolkit may deliver late on a
        // loaded machine: the test waits for it, then asks where it is.
        window.RunUntil([&] { return QApplication::focusWidget() == stop; });
        ASSERT_EQ(QApplication::focusWidget(), stop) << "stop " << i << " (" << stop->metaObject()->className() << ")";
        EXPECT_NE(stop->grab().toImage(), without) << "stop " << i << " shows no focus";
        if (auto* slider = qobject_cast<Slider4D*>(stop)) {
            double was[4][4];
            std::memcpy(was, view->rotation, sizeof was);
            PressKey(Qt::Key_Right);
            window.Pass();
            EXPECT_NE(std::memcmp(was, view->rotation, sizeof was), 0) << "slider " << i << " turned nothing";
            ASSERT_EQ(QApplication::focusWidget(), slider);
        } else if (auto* box = qobject_cast<QCheckBox*>(stop)) {
            const bool grid = box->text().contains(QStringLiteral("grid"));
            const bool was = grid ? panel->ShowsGrid() : panel->ShowsAxes();
            PressKey(Qt::Key_Space);
            window.Pass();
            EXPECT_NE(grid ? panel->ShowsGrid() : panel->ShowsAxes(), was) << box->text().toStdString();
        } else if (stop == panel->MenuButton()) {
            bool opened = false;
            WhenShown<QMenu>([](QMenu* menu) { menu->close(); }, &opened);
            PressKey(Qt::Key_Space);
            ASSERT_TRUE(window.RunUntil([&] { return opened; })) << "the menu did not open";
            // The closed menu hands the keyboard back once the window is
            // active again, which a loaded machine does late.
            ASSERT_TRUE(window.RunUntil([&] { return !QApplication::activePopupWidget() && QApplication::focusWidget(); },
                                        60))
                << "the keyboard did not come back from the menu";
        } else if (stop == animation) {
            const int was = animation->value();
            PressKey(was < animation->maximum() ? Qt::Key_Right : Qt::Key_Left);
            window.Pass();
            EXPECT_NE(animation->value(), was) << "the animation slider took no key";
        }
    }
    // Then the range panel's first cell, its text selected: what is typed
    // replaces it.
    DocState* doc = window.Doc();
    PressKey(Qt::Key_Tab);
    window.Pass();
    ASSERT_EQ(QApplication::focusWidget(), window.EquationWindow());
    ASSERT_EQ(doc->EditMode, EditRangeCell);
    const int row = doc->currentRangeRow;
    EXPECT_TRUE(doc->panels.rangeRows[row].used);
    EXPECT_EQ(doc->currentRangeSide, 0);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0.5"));
    window.Pass();
    EXPECT_EQ(doc->panels.rangeRows[row].value[0], 0.5);
    // Shift+Tab from the graph pane goes back to the equation pane.
    PressKey(Qt::Key_F6);
    window.Pass();
    PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
    window.Pass();
    EXPECT_EQ(QApplication::focusWidget(), window.EquationWindow()) << "Shift+Tab from the graph pane";
    PressKey(Qt::Key_F6);
    PressKey(Qt::Key_Tab);
    PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(window.GraphWindow()->hasFocus());
}

// Set 2D Range with no width on an axis, one wider than the largest number
// or finer than the numbers can step across the view's pixels (a curve
// drawn there has gaps), and Slider Values with the lowest value the
// highest, are refused with a word that says why and keep their dialog open.
TEST_F(WindowControls, ARangeOrSliderWithNoWidthIsRefused)
{
    ASSERT_TRUE(window.Start());
    window.TypeEquation("y=x/2");
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    const Edges shown = EdgesOf(*window.View2D());
    const struct {
        const char* left;
        const char* right;
        const char* top;
        const char* bottom;
        const char* why;
    } ranges[] = {
        {"2", "2", "5", "-5", "differ."},
        {"-3", "3", "1.5", "1.5", "differ."},
        {"1e308", "-1e308", "1", "-1", "beyond the largest number"},
        {"-1", "1", "-1.7e308", "1.7e308", "beyond the largest number"},
        {"1", "1.0000000000001", "1", "-1", "precision"},
        {"-1", "1", "1000000000000000.5", "1e15", "precision"},
    };
    for (const auto& r : ranges) {
        SCOPED_TRACE(std::string(r.left) + ".." + r.right + " by " + r.bottom + ".." + r.top);
        window.messages.clear();
        bool answered = false, stayed = false;
        WhenShown<CDialog2dRange>(
            [&](CDialog2dRange* d) {
                d->Field(CDialog2dRange::Left)->setText(QString::fromUtf8(r.left));
                d->Field(CDialog2dRange::Right)->setText(QString::fromUtf8(r.right));
                d->Field(CDialog2dRange::Above)->setText(QString::fromUtf8(r.top));
                d->Field(CDialog2dRange::Below)->setText(QString::fromUtf8(r.bottom));
                QTest::keyClick(d, Qt::Key_Return);
                stayed = d->isVisible();
                d->reject();
            },
            &answered);
        ASSERT_TRUE(window.ChooseMenuItem("Graph", "Set 2D Range..."));
        ASSERT_TRUE(window.RunUntil([&] { return answered && !QApplication::activeModalWidget(); }));
        EXPECT_TRUE(stayed) << "the dialog closed";
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_NE(QString::fromStdU16String(window.messages[0]).indexOf(QString::fromUtf8(r.why)), -1)
            << QString::fromStdU16String(window.messages[0]).toStdString();
        const Edges now = EdgesOf(*window.View2D());
        EXPECT_EQ(now.left, shown.left);
        EXPECT_EQ(now.top, shown.top);
    }

    window.messages.clear();
    DocState* doc = window.Doc();
    const double low = doc->SliderMin, high = doc->SliderMax;
    bool answered = false, stayed = false;
    WhenShown<CSliderDialog>(
        [&](CSliderDialog* d) {
            d->Field(1027)->setText(QStringLiteral("4"));
            d->Field(1030)->setText(QStringLiteral("4.0"));
            QTest::keyClick(d, Qt::Key_Return);
            stayed = d->isVisible();
            d->reject();
        },
        &answered);
    ASSERT_TRUE(window.ChooseMenuItem("Graph", "Slider Values..."));
    ASSERT_TRUE(window.RunUntil([&] { return answered && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(stayed) << "the slider dialog closed";
    EXPECT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(doc->SliderMin, low);
    EXPECT_EQ(doc->SliderMax, high);
}

// The narrowest range Set 2D Range takes, found through the dialog by
// doubling a width it refuses, draws y = x whole: every pixel column at a
// value of its own, no gaps.
TEST_F(WindowControls, TheNarrowestRangeTheDialogTakesDrawsWhole)
{
    ASSERT_TRUE(window.Start());
    window.TypeEquation("y=x");
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    bool taken = false;
    double width = 1e-13 / 2;
    for (int tries = 0; tries < 20 && !taken; ++tries) {
        width *= 2;
        const QString far = QString::number(1 + width, 'g', 17);
        bool answered = false;
        WhenShown<CDialog2dRange>(
            [&](CDialog2dRange* d) {
                d->Field(CDialog2dRange::Left)->setText(QStringLiteral("1"));
                d->Field(CDialog2dRange::Right)->setText(far);
                d->Field(CDialog2dRange::Above)->setText(far);
                d->Field(CDialog2dRange::Below)->setText(QStringLiteral("1"));
                QTest::keyClick(d, Qt::Key_Return);
                taken = !d->isVisible();
                if (!taken)
                    d->reject();
            },
            &answered);
        ASSERT_TRUE(window.ChooseMenuItem("Graph", "Set 2D Range..."));
        ASSERT_TRUE(window.RunUntil([&] { return answered && !QApplication::activeModalWidget(); }));
    }
    ASSERT_TRUE(taken);
    EXPECT_GT(width, 1e-13) << "the first width, too fine for the pixels, was taken";
    ASSERT_TRUE(window.WaitForGraphs());
    ExpectTrueCurve(window, "narrowest", [](double x) { return x; });
}

// The letter after & in a control's name; 0 when it has none.
QChar AccessLetter(const QString& name)
{
    const qsizetype amp = name.indexOf(u'&');
    return amp >= 0 && amp + 1 < name.size() && name.at(amp + 1) != u'&' ? name.at(amp + 1).toLower() : QChar();
}

// Every control of a dialog the keys can reach, in the order a person reads
// them: the fields from the top down and each row from the left, then the
// buttons so.
std::vector<QWidget*> InReadingOrder(QDialog* dialog)
{
    std::vector<QWidget*> fields, buttons;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w);
        if (!control || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) ||
            qobject_cast<QLineEdit*>(w->parentWidget()))
            continue;
        (qobject_cast<QPushButton*>(w) ? buttons : fields).push_back(w);
    }
    auto reading = [dialog](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(dialog, QPoint(0, a->height() / 2)), pb = b->mapTo(dialog, QPoint(0, b->height() / 2));
        // One row while their middles are within half a field of each other.
        if (std::abs(pa.y() - pb.y()) > std::min(a->height(), b->height()) / 2)
            return pa.y() < pb.y();
        return pa.x() < pb.x();
    };
    std::sort(fields.begin(), fields.end(), reading);
    std::sort(buttons.begin(), buttons.end(), reading);
    fields.insert(fields.end(), buttons.begin(), buttons.end());
    return fields;
}

// The name a control goes by: its own text, or its label's.
QString NameOf(QDialog* dialog, QWidget* control)
{
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->buddy() == control)
            return label->text();
    return {};
}

// Every dialog of the window, opened from its menu: each field and button
// has an access letter of its own in that dialog; Alt and a field's letter
// puts the keyboard in that field (a check box's turns it over); Tab goes
// from the first control through every one in reading order and round.
TEST_F(WindowControls, EveryDialogIsReachedByAccessLettersAndTabInReadingOrder)
{
    ASSERT_TRUE(window.Start());
    window.TypeEquation("y=x/2");
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    const struct {
        const char* menu;
        const char* item;
    } dialogs[] = {
        {"File", "Document Settings..."},
        {"Graph", "Set 2D Range..."},
        {"Graph", "Slider Values..."},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.item);
        bool looked = false;
        WhenShown<QDialog>(
            [&](QDialog* dialog) {
                const std::vector<QWidget*> order = InReadingOrder(dialog);
                ASSERT_GE(order.size(), 3u);
                QString letters;
                for (QWidget* control : order) {
                    const QString name = NameOf(dialog, control);
                    const QChar letter = AccessLetter(name);
                    EXPECT_FALSE(letter.isNull()) << name.toStdString() << " has no access letter";
                    EXPECT_FALSE(!letter.isNull() && letters.contains(letter)) << name.toStdString() << " shares its letter";
                    letters += letter;
                }
                for (size_t i = 0; i < order.size(); ++i) {
                    QWidget* control = order[i];
                    if (qobject_cast<QPushButton*>(control) || letters.at(qsizetype(i)).isNull())
                        continue;
                    auto* box = qobject_cast<QCheckBox*>(control);
                    const bool was = box && box->isChecked();
                    order.front()->setFocus();
                    window.Pass();
                    QTest::keyClick(QApplication::focusWidget(), letters.at(qsizetype(i)).toLatin1(), Qt::AltModifier);
                    window.Pass();
                    if (box)
                        EXPECT_NE(box->isChecked(), was) << NameOf(dialog, control).toStdString();
                    else
                        EXPECT_EQ(QApplication::focusWidget(), control) << NameOf(dialog, control).toStdString();
                }
                // Alt with a letter no control has types nothing anywhere.
                auto texts = [dialog] {
                    QStringList all;
                    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
                        all << edit->text();
                    return all;
                };
                for (QWidget* control : order) {
                    if (!qobject_cast<QLineEdit*>(control))
                        continue;
                    control->setFocus();
                    window.Pass();
                    const QStringList before = texts();
                    for (char letter = 'a'; letter <= 'z'; ++letter) {
                        if (!letters.contains(QChar(letter)))
                            QTest::keyClick(control, letter, Qt::AltModifier);
                    }
                    window.Pass();
                    EXPECT_EQ(texts(), before) << "Alt and a letter typed into " << NameOf(dialog, control).toStdString();
                }
                order.front()->setFocus();
                window.Pass();
                for (size_t i = 1; i <= order.size(); ++i) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                    window.Pass();
                    EXPECT_EQ(QApplication::focusWidget(), order[i % order.size()])
                        << "Tab " << i << " reached " << NameOf(dialog, QApplication::focusWidget()).toStdString()
                        << ", not " << NameOf(dialog, order[i % order.size()]).toStdString();
                }
                dialog->reject();
            },
            &looked);
        ASSERT_TRUE(window.ChooseMenuItem(d.menu, d.item));
        ASSERT_TRUE(window.RunUntil([&] { return looked && !QApplication::activeModalWidget(); }));
    }
}

// Every range a dialog or the range panel takes can be drawn; one the
// values' precision cannot cut into steps (1 to 1.0000000000000002) is
// refused with a word, and the view, the slider and the panel keep theirs.
// A narrow range the precision allows is taken and drawn without a word.
TEST_F(WindowControls, ARangeThatCannotBeDrawnIsRefusedByEveryRangeDialog)
{
    const char* const kTooNarrow = "1.0000000000000002";
    // The 2D view's dialog and the slider's, each answered with the
    // highest value given; true when the dialog took it.
    const struct {
        const char* name;
        const char* menu;
        std::function<bool(const char* highest)> answer;
    } dialogs[] = {
        {"Set 2D Range", "Set 2D Range...",
         [&](const char* highest) {
             bool taken = false, answered = false;
             WhenShown<CDialog2dRange>(
                 [&](CDialog2dRange* d) {
                     d->Field(CDialog2dRange::Left)->setText(QStringLiteral("1"));
                     d->Field(CDialog2dRange::Right)->setText(QString::fromUtf8(highest));
                     QTest::keyClick(d, Qt::Key_Return);
                     taken = !d->isVisible();
                     d->reject();
                 },
                 &answered);
             EXPECT_TRUE(window.ChooseMenuItem("Graph", "Set 2D Range..."));
             EXPECT_TRUE(window.RunUntil([&] { return answered && !QApplication::activeModalWidget(); }));
             return taken;
         }},
        {"Slider Values", "Slider Values...",
         [&](const char* highest) {
             bool taken = false, answered = false;
             WhenShown<CSliderDialog>(
                 [&](CSliderDialog* d) {
                     d->Field(1027)->setText(QStringLiteral("1"));
                     d->Field(1030)->setText(QString::fromUtf8(highest));
                     QTest::keyClick(d, Qt::Key_Return);
                     taken = !d->isVisible();
                     d->reject();
                 },
                 &answered);
             EXPECT_TRUE(window.ChooseMenuItem("Graph", "Slider Values..."));
             EXPECT_TRUE(window.RunUntil([&] { return answered && !QApplication::activeModalWidget(); }));
             return taken;
         }},
    };
    ASSERT_TRUE(window.Start());
    window.TypeEquation("y=x/2+n");
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    DocState* doc = window.Doc();
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        const Edges edges = EdgesOf(*window.View2D());
        const double low = doc->SliderMin, high = doc->SliderMax;
        window.messages.clear();
        EXPECT_FALSE(d.answer(kTooNarrow)) << "taken";
        EXPECT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(EdgesOf(*window.View2D()).right, edges.right);
        EXPECT_EQ(doc->SliderMin, low);
        EXPECT_EQ(doc->SliderMax, high);
        window.messages.clear();
        EXPECT_TRUE(d.answer("1.001")) << "a narrow range the precision allows was refused";
        window.Type("{RET}");
        ASSERT_TRUE(window.WaitForGraphs());
        window.Run(300);
        ExpectNoMessages(d.name);
    }

    // The range panel of a space view and of the 4D view: the x range.
    for (const char* curve : {"z=x y", "(x,y,u,v)=(cos t,sin t,cos 2t,sin t)"}) {
        SCOPED_TRACE(curve);
        window.Stop();
        ASSERT_TRUE(window.Start());
        window.TypeEquation(curve);
        ASSERT_TRUE(window.Draw());
        doc = window.Doc();
        ASSERT_TRUE(window.RunUntil([&] { return doc->panels.rangeRows[0].used; }));
        PressKey(Qt::Key_F6);
        window.Pass();
        for (int press = 0; press < 20 && doc->EditMode != EditRangeCell; ++press) {
            PressKey(Qt::Key_Tab);
            window.Pass();
        }
        ASSERT_EQ(doc->EditMode, EditRangeCell);
        ASSERT_EQ(doc->currentRangeRow, 0);
        QTest::keyClicks(window.EquationWindow(), QStringLiteral("1"));
        PressKey(Qt::Key_Tab);
        window.Pass();
        ASSERT_EQ(doc->panels.rangeRows[0].value[0], 1);
        const double highest = doc->panels.rangeRows[0].value[1];
        QTest::keyClicks(window.EquationWindow(), QString::fromUtf8(kTooNarrow));
        window.Pass();
        EXPECT_EQ(std::u16string(doc->StatusHint), std::u16string(GetMessageText(77)));
        EXPECT_EQ(doc->panels.rangeRows[0].value[1], highest)
            << "taken: " << QString::fromStdU16String(doc->panels.rangeRows[0].text[1]).toStdString();
        PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        window.Pass();
        PressKey(Qt::Key_Tab);
        window.Pass();
        QTest::keyClicks(window.EquationWindow(), QStringLiteral("1.001"));
        window.Pass();
        EXPECT_EQ(doc->panels.rangeRows[0].value[1], 1.001);
        EXPECT_EQ(doc->StatusHint[0], 0);
        window.TypeEquation("{RET}");
        ASSERT_TRUE(window.WaitForGraphs());
        window.Run(300);
        ExpectNoMessages(curve);
    }
}

}  // namespace
