// A person's session with one graph: zoom, pan, press on the curve, change
// its colour, animate the slider, undo, save and reopen. After each action
// the pane must show the true curve of the moment (no stale picture), no
// message box may appear, and the program must go back to sleep.
#include "support/FileDialogAnswer.h"
#include "support/LinearText.h"
#include "support/MainWindowDriver.h"
#include "support/PaneComparison.h"
#include "support/StoredViewMapping.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/CNewGraphBar.h"
#include "app/COdSlider.h"
#include "app/CVLSplitterWnd.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "editor/EditorStateLife.h"
#include "formula/EditorState.h"
#include "formula/LinearFormulaText.h"
#include "graphs2d/A2DGraphView.h"
#include "CoreUtilities/MemoryBudget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFile>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

class UserActions : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.Start()); }

    void Graph(const char* keys)
    {
        window.TypeEquation(QString::fromUtf8(keys));
        window.Type("{RET}");
        ASSERT_TRUE(window.WaitForGraphs());
    }

    // The pane against y = f(x) in the view as it now is.
    PixelDifference Compare(const char* step, const std::function<double(double)>& f)
    {
        EXPECT_TRUE(window.WaitForGraphs()) << step;
        const QImage pane = window.GraphPane();
        MainWindowDriver::Keep(pane, QStringLiteral("actions-%1").arg(step));
        const ViewMapping m = StoredViewMapping(*window.View2D());
        const double x0 = -m.originX / m.scaleX, x1 = (pane.width() - m.originX) / m.scaleX;
        const PixelMask truth =
            TrueCurve(pane.width(), pane.height(), x0, x1, [&](double x) { return ToPane(m, x, f(x)); });
        const PixelDifference d = ComparePane(pane, truth, 2);
        std::printf("%s: %d true pixels, %d drawn, %d missing, %d spurious\n", step, d.reference, d.drawn, d.missing,
                    d.spurious);
        EXPECT_GT(d.reference, 0) << step;
        EXPECT_LE(d.missing, d.reference / 200) << step << ": " << d;
        EXPECT_LE(d.spurious, d.drawn / 200) << step << ": " << d;
        return d;
    }

    void ExpectAsleep(const char* step)
    {
        EXPECT_GE(window.IdleProcessorSeconds(), 0) << "still busy after " << step;
        EXPECT_TRUE(window.messages.empty()) << step << ": a message box appeared: " << Messages();
    }

    void Wheel(QPoint at, int delta)
    {
        QWidget* pane = window.GraphWindow();
        QWheelEvent event(QPointF(at), QPointF(pane->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pane, &event);
    }

    QPoint OnCurve(double x, double (*f)(double))
    {
        const ViewMapping m = StoredViewMapping(*window.View2D());
        return QPoint(m.XToPixel(x), m.YToPixel(f(x)));
    }

    std::string Messages() const
    {
        std::string all;
        for (const std::u16string& m : window.messages)
            all += QString::fromStdU16String(m).toStdString() + "; ";
        return all;
    }

    // Press on the first line's swatch, drag to another colour of the
    // palette, release.
    void DragSwatchToAnotherColour()
    {
        ShortRect swatch;
        window.Doc()->GetSwatchRect(&swatch, 0, false);
        QWidget* equations = window.EquationWindow();
        const QPoint press(swatch.left + 8, swatch.top + 8);
        QTest::mousePress(equations, Qt::LeftButton, {}, press);
        QTest::mouseMove(equations, press + QPoint(85, 5));
        QTest::mouseRelease(equations, Qt::LeftButton, {}, press + QPoint(85, 5));
    }

    QByteArray Save(const QString& path) { return window.Save(path); }

    std::string EquationText() { return EditorText(window.Doc()->Lines[0].formula); }

    MainWindowDriver window;
};

double Sine(double x) { return std::sin(x); }

TEST_F(UserActions, ZoomPanAndATraceKeepTheTrueCurve)
{
    Graph("y=sinx");
    Compare("drawn", Sine);
    ExpectAsleep("drawing");

    // A notch of the wheel away from the user zooms in.
    const double scale = window.View2D()->screenMapping.scaleX;
    Wheel(QPoint(300, 150), 120);
    EXPECT_GT(window.View2D()->screenMapping.scaleX, scale);
    Compare("zoomed", Sine);
    ExpectAsleep("zooming");

    // A drag with Alt moves the view with the pointer.
    QWidget* pane = window.GraphWindow();
    const double originX = window.View2D()->screenMapping.originX;
    QTest::mousePress(pane, Qt::LeftButton, Qt::AltModifier, QPoint(300, 150));
    QTest::mouseMove(pane, QPoint(330, 170));
    QTest::mouseRelease(pane, Qt::LeftButton, Qt::AltModifier, QPoint(330, 170));
    EXPECT_EQ(window.View2D()->screenMapping.originX, originX + 30);
    Compare("panned", Sine);
    ExpectAsleep("panning");
}

TEST_F(UserActions, APressOnTheCurveShowsItsReadoutWhileDragging)
{
    Graph("y=sinx");
    QWidget* pane = window.GraphWindow();

    // A press on the curve shows its point's readout while the button is
    // down, and no message.
    // The dark pixels of the corner the readout is shown in.
    auto readoutInk = [](const QImage& image) {
        int dark = 0;
        for (int y = 2; y < 30; ++y)
            for (int x = 2; x < 90; ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        return dark;
    };
    const int plain = readoutInk(window.GraphPane());
    const QPoint at = OnCurve(1, Sine);
    const QPoint to = at + QPoint(8, 0);
    QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, at);
    // A resting pointer is read from the screen while the button is down:
    // the pointer goes where the events say.
    QCursor::setPos(pane->mapToGlobal(to));
    QTest::mouseMove(pane, to);
    window.Run(100);
    const TraceInfo& trace = window.View2D()->trace;
    EXPECT_EQ(trace.kind, TracePoint);
    const ViewMapping m = StoredViewMapping(*window.View2D());
    EXPECT_NEAR(trace.x, (to.x() - m.originX) / m.scaleX, 2 / m.scaleX) << "the trace is not under the pointer";
    EXPECT_NEAR(trace.y, std::sin(trace.x), 1e-9);
    // The readout's own lines, as the box draws them: x where the pointer
    // is, and y the sine of the x it shows.
    char16_t lines[kReadoutLines][kReadoutLineUnits] = {};
    ASSERT_GE(TraceReadoutLines(trace, lines), 2);
    const auto number = [](const char16_t* line, const char* prefix) {
        const QString text = QString::fromStdU16String(line);
        EXPECT_TRUE(text.startsWith(QLatin1String(prefix))) << text.toStdString();
        bool ok = false;
        const double value = text.mid(int(std::strlen(prefix))).trimmed().toDouble(&ok);
        EXPECT_TRUE(ok) << text.toStdString();
        return value;
    };
    const double shownX = number(lines[0], "x: "), shownY = number(lines[1], "y: ");
    EXPECT_NEAR(shownX, (to.x() - m.originX) / m.scaleX, 2 / m.scaleX) << "the readout's x is not the pointer's";
    EXPECT_NEAR(shownY, std::sin(shownX), 1e-4) << "the readout's y is not the sine of its x";
    const QImage dragging = window.GraphPane();
    MainWindowDriver::Keep(dragging, QStringLiteral("actions-tracing"));
    EXPECT_GT(readoutInk(dragging), plain + 20) << "no readout while dragging";
    // The trace and its readout outlive the release.
    QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(window.WaitForGraphs());
    EXPECT_EQ(trace.kind, TracePoint);
    EXPECT_GT(readoutInk(window.GraphPane()), plain + 20) << "the readout went with the release";
    EXPECT_TRUE(window.messages.empty()) << "a press on the curve brought a message box: " << Messages();
    ExpectAsleep("tracing");
}

TEST_F(UserActions, ANewColourReplacesTheOldOneInThePane)
{
    Graph("y=sinx");
    const QImage before = window.GraphPane();
    // The colour of the curve: the most common ink.
    auto inkColour = [](const QImage& image) { return CommonestInk(image, [](int, int) { return true; }); };
    const QRgb old = inkColour(before);
    ASSERT_NE(old, 0u) << "no curve before the change";
    const int32_t colour = window.Doc()->Lines[0].Color;
    DragSwatchToAnotherColour();
    ASSERT_NE(window.Doc()->Lines[0].Color, colour);
    Compare("recoloured", Sine);
    const QImage after = window.GraphPane();
    const QRgb now = inkColour(after);
    EXPECT_NE(now, old);
    int stale = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            stale += (after.pixel(x, y) & 0xFFFFFF) == old;
    EXPECT_EQ(stale, 0) << "pixels of the old colour remain";
    ExpectAsleep("a colour change");
}

TEST_F(UserActions, TheAnimatedSliderRedrawsEachValueAndStops)
{
    Graph("y=nsinx");
    QAbstractButton* play = window.Frame()->GraphBar()->Button(CNewGraphBar::IdPlay);
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton);
    // While it runs the picture follows the slider.
    std::vector<QImage> frames;
    for (int i = 0; i < 3; ++i) {
        window.Run(250);
        frames.push_back(window.GraphPane());
    }
    EXPECT_TRUE(window.Doc()->IsAnimating());
    EXPECT_TRUE(frames[0] != frames[1] || frames[1] != frames[2]) << "the animation shows one picture";
    QTest::mouseClick(play, Qt::LeftButton);
    window.Run(100);
    EXPECT_FALSE(window.Doc()->IsAnimating());
    // The n the readout shows is the knob's place between the slider's
    // ends, and the curve drawn is the one for that n.
    CNewGraphBar* bar = window.Frame()->GraphBar();
    const QSlider* knob = bar->Slider();
    bool ok = false;
    const double n = bar->Readout()->text().toDouble(&ok);
    ASSERT_TRUE(ok) << bar->Readout()->text().toStdString();
    const double atKnob = bar->SliderMinValue() +
                          (bar->SliderMaxValue() - bar->SliderMinValue()) * knob->value() / knob->maximum();
    // Rounded to the readout's decimals.
    const QString shown = bar->Readout()->text();
    const int decimals = shown.contains(u'.') ? int(shown.size() - shown.indexOf(u'.') - 1) : 0;
    EXPECT_NEAR(n, atKnob, 0.5 * std::pow(10.0, -decimals) + 1e-12) << "the readout is not the knob's value";
    Compare("animated", [n](double x) { return n * std::sin(x); });
    ExpectAsleep("the animation");
}

TEST_F(UserActions, UndoBringsBackTheEarlierEquationAndItsGraph)
{
    Graph("y=x^2");
    window.Type("{R}+1{RET}");
    EXPECT_EQ(EquationText(), "y=x^2+1");
    Compare("edited", [](double x) { return x * x + 1; });
    // An edit takes the graphs down until Return draws them again; undo is
    // an edit like any other.
    QTest::keyClick(window.EquationWindow(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(EquationText(), "y=x^2");
    window.Type("{RET}");
    Compare("undone", [](double x) { return x * x; });
    ExpectAsleep("undo");
}

// The menu shows Ctrl+I beside Isolate Term; in a formula the key does it,
// and in a text block it still sets italics.
TEST_F(UserActions, CtrlIIsolatesTheSelectedTermInAFormula)
{
    window.TypeEquation("2*x+3=7");
    // The caret after x, then x selected.
    window.Type("{L}{L}{L}{L}");
    QTest::keyClick(window.EquationWindow(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(window.EquationWindow(), Qt::Key_I, Qt::ControlModifier);
    window.Pass();
    EXPECT_EQ(EquationText(), "x=2");
    EXPECT_EQ(Messages(), "");
}

TEST_F(UserActions, ASavedDocumentReopensToTheSamePicture)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("cubic.vlf"));
    Graph("y=x^3{R}-x");
    auto cubic = [](double x) { return x * x * x - x; };
    Compare("before saving", cubic);
    const QImage saved = window.GraphPane();
    AnswerFileDialog(path);
    QTest::keyClick(window.EquationWindow(), Qt::Key_S, Qt::ControlModifier);
    window.Run(50);
    ASSERT_TRUE(QFile::exists(path));

    EXPECT_TRUE(window.messages.empty()) << Messages();

    // Opened again by a fresh start of the program.
    window.Stop();
    ASSERT_TRUE(window.Start(path));
    Compare("reopened", cubic);
    const QImage reopened = window.GraphPane();
    int differing = 0;
    for (int y = 0; y < saved.height(); ++y)
        for (int x = 0; x < saved.width(); ++x)
            differing += saved.pixel(x, y) != reopened.pixel(x, y);
    std::printf("reopened: %d pixels differ from the saved picture\n", differing);
    EXPECT_EQ(differing, 0);
    ExpectAsleep("reopening");
}

// Everything a person changed after drawing (zoom, pan, the slider's n
// and the colour) comes back from the saved file: the same picture, and
// the same text when it is saved again.
TEST_F(UserActions, ChangesAfterDrawingSurviveSavingAndReopening)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("changed.vlf"));
    Graph("y=nsinx");
    Wheel(QPoint(300, 150), 120);
    QWidget* pane = window.GraphWindow();
    QTest::mousePress(pane, Qt::LeftButton, Qt::AltModifier, QPoint(300, 150));
    QTest::mouseMove(pane, QPoint(317, 141));
    QTest::mouseRelease(pane, Qt::LeftButton, Qt::AltModifier, QPoint(317, 141));
    CNewGraphBar* bar = window.Frame()->GraphBar();
    // The knob moved a third of the way, as a drag moves it.
    bar->Slider()->setValue(bar->Slider()->maximum() / 3);
    DragSwatchToAnotherColour();
    ASSERT_TRUE(window.WaitForGraphs());
    const double n = bar->Readout()->text().toDouble();
    Compare("changed", [n](double x) { return n * std::sin(x); });
    const QImage before = window.GraphPane();
    const QString readout = bar->Readout()->text();
    const QByteArray saved = Save(path);
    ASSERT_FALSE(saved.isEmpty());

    window.Stop();
    ASSERT_TRUE(window.Start(path));
    ASSERT_TRUE(window.WaitForGraphs());
    CNewGraphBar* reopenedBar = window.Frame()->GraphBar();
    EXPECT_EQ(reopenedBar->Readout()->text(), readout);
    const QImage after = window.GraphPane();
    int differing = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            differing += before.pixel(x, y) != after.pixel(x, y);
    EXPECT_EQ(differing, 0) << "the reopened picture differs";
    QFile::remove(path);
    EXPECT_EQ(Save(path), saved) << "saved again, the text differs";
    ExpectAsleep("reopening a changed document");
}

// A graph built while the graph pane is pushed shut opens the pane again to
// show it, whatever the road that built it.
TEST_F(UserActions, AGraphBuiltWithThePaneShutOpensThePane)
{
    ASSERT_TRUE(window.Frame()->Splitter()->CollapseSecondPane(false));
    ASSERT_FALSE(window.Frame()->IsGraphPaneShown());
    window.TypeEquation(QStringLiteral("y=x^2"));
    window.Type("{RET}");
    EXPECT_TRUE(window.RunUntil([&] { return window.Frame()->IsGraphPaneShown(); }, 30));
    Compare("revealed", [](double x) { return x * x; });
    ExpectAsleep("revealing");
}

// A divider dragged nearly to the bottom, as a tour's gesture drags it,
// leaves a sliver of graph pane too thin to use: it counts as hidden, the
// end of the drag takes it away, and the next graph opens the pane again.
TEST_F(UserActions, AGraphBuiltWithThePaneASliverOpensThePane)
{
    CVLSplitterWnd* splitter = window.Frame()->Splitter();
    splitter->SetFirstPaneExtent(splitter->SharedExtent() - 8);
    ASSERT_GT(splitter->sizes().value(1), 0);
    EXPECT_FALSE(window.Frame()->IsGraphPaneShown());
    splitter->StartTracking();
    splitter->StopTracking();
    EXPECT_TRUE(window.RunUntil([&] { return splitter->sizes().value(1) == 0; }, 30));
    splitter->SetFirstPaneExtent(splitter->SharedExtent() - 8);
    window.TypeEquation(QStringLiteral("y=x^2"));
    window.Type("{RET}");
    EXPECT_TRUE(window.RunUntil([&] { return window.Frame()->IsGraphPaneShown(); }, 30));
    Compare("revealed", [](double x) { return x * x; });
    ExpectAsleep("revealing");
}

}  // namespace
