// Every demonstration tour started from the Demo menu as a person starts it,
// at the fastest speed of the demo dialog, and stepped through line by line
// with the dialog's Pause and Play to its end: every step draws what
// its words say (its lines graphed without a status message, in the view the
// words name, each line's colour in the picture, the circles and the spiral
// of the complex tour where the mathematics puts them), no message box, and
// the program asleep once the tour is stopped.
#include "support/MainWindowDriver.h"
#include "support/PaneComparison.h"
#include "support/StoredViewMapping.h"
#include "support/WaitUntil.h"

#include "app/CDemoDialog.h"
#include "app/CMainFrame.h"
#include "app/DemoPlayer.h"
#include "app/ProgramButtons.h"
#include "app/ShellServices.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "graphmodel/A3DGraphView.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/A4DGraphView.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"
#include "platform/MessageText.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The view a step's words put its graphs in, one letter a script line: 2
// the plane, 3 space, 4 four dimensions; - a line of commands or gestures
// that shows what the step before drew.
struct Tour {
    const char* name;
    int32_t type;  // the Demo menu position + 1
    const char* views;
};

// Basics is left to the player's own tests: it is gestures, which run at
// their own pace whatever the speed.
const Tour kTours[] = {
    {"Curves", 3, "22222222222222222222222222222"},
    {"Surfaces", 4, "3333333333333333333333333333"},
    {"Fields", 5, "22222222222222222"},
    {"FourDimensions", 7, "22223333344-4--4-4"},
    {"ComplexVariables", 8, "222224444444444"},
    {"ExponentialFunction", 9, "222222222222223332442"},
};

// Names the tour in the test's name, which stays the same from run to run.
void PrintTo(const Tour& tour, std::ostream* out)
{
    *out << tour.name;
}

std::string Narrow(const std::u16string& s)
{
    return QString::fromStdU16String(s).toStdString();
}

// The script's lines, as the player reads them.
std::vector<std::u16string> ScriptLines(std::u16string_view script)
{
    std::vector<std::u16string> lines;
    for (size_t p = 0; p < script.size();) {
        const size_t end = std::min(script.find_first_of(u"\r\n", p), script.size());
        lines.emplace_back(script.substr(p, end - p));
        p = end + 1;
    }
    return lines;
}

char ViewLetter(GraphSet* set)
{
    if (!set || !set->active)
        return '?';
    if (set->active == static_cast<AGraphView*>(set->view4D))
        return '4';
    for (A3DGraphView* view : set->views3D)
        if (set->active == static_cast<AGraphView*>(view))
            return '3';
    return '2';
}

// The line's ink in the pane: in the plane its own colour over the paper; in
// space and four dimensions, where light and shade vary it, its hue. A
// colour that is no solid one (a pattern, a spectrum) counts every strong
// colour but the axes' green, and every dark pixel: the paper, the floor and
// the walls are pale.
int InkOf(const QImage& pane, QRgb colour, bool solid, bool plane)
{
    const QColor line(colour);
    int ink = 0;
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x) {
            const QRgb pixel = pane.pixel(x, y);
            if (!solid) {
                const QColor c(pixel);
                const bool axes = std::abs(c.hsvHueF() - 1.0 / 3) < 0.03;
                ink += (c.hsvSaturationF() > 0.3 && !axes) || c.valueF() < 0.5;
                continue;
            }
            if (plane) {
                ink += LineColourAmount(pixel, colour) >= 0.25;
                continue;
            }
            const QColor c(pixel);
            if (line.hsvSaturationF() < 0.2) {
                ink += c.hsvSaturationF() < 0.2 && std::abs(c.valueF() - line.valueF()) < 0.15;
                continue;
            }
            const double d = std::abs(c.hsvHueF() - line.hsvHueF());
            ink += c.hsvSaturationF() > 0.25 && c.valueF() > 0.1 && std::min(d, 1 - d) < 0.04;
        }
    return ink;
}

// The fewest pixels of its colour a graphed line shows: a point's dot.
constexpr int kLeastInk = 30;

// What the document showed when the player had finished a line.
struct LineSeen {
    std::u16string keys;
    char view = '?';
    int equations = 0;
    std::string faults;
    // The pixels of the pane in each graphed line's colour, least first.
    int leastInk = 0;
};

LineSeen Look(MainWindowDriver& window)
{
    DocState* doc = window.Doc();
    auto* set = static_cast<GraphSet*>(doc->Graphs);
    LineSeen seen;
    seen.keys = LastDemoScriptLine().keystrokes;
    seen.view = ViewLetter(set);
    const QImage pane = window.GraphPane();
    seen.leastInk = std::numeric_limits<int>::max();
    for (int32_t i = 0; i < doc->Lines.count; ++i) {
        const DocLine& line = doc->Lines[i];
        if (line.kind != DocLineEquation || !line.statements || line.statements->count == 0)
            continue;
        ++seen.equations;
        if (line.status != 0) {
            seen.faults += " line " + std::to_string(i) + ": " + Narrow(GetMessageText(line.status));
        } else if (!line.graphs || line.graphs->count == 0) {
            seen.faults += " line " + std::to_string(i) + ": no graph";
        } else {
            AGraphColor colour(nullptr, doc);
            colour.SetColorCode(line.Color);
            seen.leastInk = std::min(seen.leastInk, InkOf(pane, window.LineColour(i), colour.kind == ColorSolid,
                                                          seen.view == '2'));
        }
    }
    if (seen.equations == 0)
        seen.leastInk = 0;
    return seen;
}

// The tour's circles, e^(i theta) times n and the spiral e^(theta/10 + i
// theta): where the line's ink lies in the plane, in world units from the
// origin, against the radius the words give at that angle.
struct CircleStep {
    const char16_t* keys;
    // The radius at angle a (a and a + 2 pi both name the spiral's points
    // near its start); n is the slider's, read off the picture as the ink's
    // middle radius, since the slider runs on.
    double (*radius)(double a, double n);
};

const CircleStep kCircleSteps[] = {
    {u"z=e^i#", [](double, double) { return 1.0; }},
    {u"z=ne^i#", [](double, double n) { return n; }},
    {u"z=e^#/10%+i#", [](double a, double) { return std::exp(a / 10); }},
};

// The share of the line's ink further than two pixels from the curve.
double InkOffTheCurve(MainWindowDriver& window, const CircleStep& step, int line)
{
    const QImage pane = window.GraphPane();
    const ViewMapping m = StoredViewMapping(*window.View2D());
    const QRgb colour = window.LineColour(line);
    std::vector<std::pair<double, double>> ink;  // radius, angle
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x) {
            if (LineColourAmount(pane.pixel(x, y), colour) < 0.5)
                continue;
            const double wx = (x - m.originX) / m.scaleX, wy = (y - m.originY) / m.scaleY;
            const double a = std::atan2(wy, wx);
            ink.emplace_back(std::hypot(wx, wy), a < 0 ? a + 2 * M_PI : a);
        }
    if (ink.empty())
        return 1;
    std::vector<double> radii;
    for (const auto& p : ink)
        radii.push_back(p.first);
    std::nth_element(radii.begin(), radii.begin() + radii.size() / 2, radii.end());
    const double n = radii[radii.size() / 2];
    const double twoPixels = 2 / m.scaleX;
    int off = 0;
    for (const auto& [r, a] : ink)
        off += std::min(std::abs(r - step.radius(a, n)), std::abs(r - step.radius(a + 2 * M_PI, n))) > twoPixels;
    return static_cast<double>(off) / ink.size();
}

class DemoTours : public testing::TestWithParam<Tour> {};

TEST_P(DemoTours, EveryStepDrawsWhatItsWordsSay)
{
    const Tour& tour = GetParam();
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    CMainFrame* frame = window.Frame();
    QMenu* demoMenu = frame->menuBar()->actions().at(7)->menu();
    ASSERT_NE(demoMenu, nullptr);
    demoMenu->actions().at(tour.type - 1)->trigger();
    ASSERT_TRUE(IsDemoRunning());
    ASSERT_EQ(GetDemoPlayerState().startedType, tour.type);
    CDemoDialog* dialog = frame->DemoDialog();
    ASSERT_NE(dialog, nullptr);
    auto* speed = dialog->findChild<QSlider*>();
    ASSERT_NE(speed, nullptr);
    speed->setValue(speed->maximum());

    const std::u16string_view script = GetMessageText(50 + tour.type);
    const int32_t scriptEnd = static_cast<int32_t>(script.size());
    const std::vector<std::u16string> lines = ScriptLines(script);
    ASSERT_EQ(lines.size(), std::strlen(tour.views)) << "a view letter for every line of the script";
    // As the player finishes a line, before it reads the next, the dialog's
    // Pause holds it there, however a loaded machine bunches its ticks; the
    // line is looked at once its picture is on the screen, and Play goes
    // on, as a person steps through the tour. A tour that stalls is caught
    // by a line that takes minutes, not by the whole tour's time.
    static CDemoDialog* pausing;
    static bool lineDone;
    pausing = dialog;
    lineDone = false;
    SetDemoLineDoneHook([] {
        lineDone = true;
        pausing->Button(CDemoDialog::IdPause)->click();
    });
    std::vector<LineSeen> seen;
    int32_t lastPosition = -1;
    QElapsedTimer sinceLine;
    sinceLine.start();
    const qint64 lineLimit = static_cast<qint64>(120000 * kWaitSlowdown);
    while (lastPosition != scriptEnd && sinceLine.elapsed() < lineLimit) {
        QCoreApplication::processEvents();
        // What the program's own loop does between passes: objects let go
        // of with deleteLater are deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The idle timer's own work, the player's tick with it.
        TimerProc();
        if (!lineDone) {
            window.Rest(MainWindowDriver::kRestTick);
            continue;
        }
        lineDone = false;
        ASSERT_TRUE(window.Doc()->IsDemoPaused());
        // The line's last picture on the screen: a still one once its
        // graphs are done; an animation's, the first frame that shows every
        // line (between frames a graph being computed again may show none).
        LineSeen look;
        if (window.Doc()->IsAnimating()) {
            window.RunUntil([&] { return (look = Look(window)).leastInk >= kLeastInk; }, 20);
        } else {
            ASSERT_TRUE(window.WaitForGraphs()) << "the graphs did not come";
            look = Look(window);
        }
        lastPosition = GetDemoPlayerState().scriptPosition;
        seen.push_back(look);
        if (seen.back().leastInk < kLeastInk)
            MainWindowDriver::Keep(window.GraphPane(),
                                   QStringLiteral("tour-%1-%2").arg(QString::fromUtf8(tour.name)).arg(seen.size() - 1));
        const std::u16string& keys = seen.back().keys;
        for (const CircleStep& step : kCircleSteps) {
            if (keys.substr(0, keys.find(u'\t')) == step.keys) {
                EXPECT_LE(InkOffTheCurve(window, step, 0), 0.02) << Narrow(keys);
            }
        }
        dialog->Button(CDemoDialog::IdPlay)->click();
        sinceLine.restart();
        ASSERT_TRUE(IsDemoRunning());
    }
    SetDemoLineDoneHook(nullptr);
    const bool ended = lastPosition == scriptEnd;
    for (size_t i = 0; i < seen.size(); ++i)
        std::printf("%s %zu: %c, %d equations, least ink %d, %s\n", tour.name, i, seen[i].view, seen[i].equations,
                    seen[i].leastInk, Narrow(seen[i].keys).c_str());
    ASSERT_TRUE(ended) << "the tour did not reach its end";
    ASSERT_EQ(seen.size(), lines.size()) << "every line of the script is done once";
    for (size_t i = 0; i < seen.size(); ++i) {
        const LineSeen& line = seen[i];
        const char view = tour.views[i];
        const std::string keys = Narrow(line.keys);
        if (view == '-')
            continue;  // commands or gestures: the step before's picture
        EXPECT_GT(line.equations, 0) << keys;
        EXPECT_EQ(line.faults, "") << keys;
        EXPECT_EQ(line.view, view) << keys;
        EXPECT_GE(line.leastInk, kLeastInk) << keys << ": a graphed line shows next to nothing";
    }
    MainWindowDriver::Keep(window.GraphPane(), QStringLiteral("tour-%1").arg(QString::fromUtf8(tour.name)));
    EXPECT_TRUE(window.messages.empty()) << Narrow(window.messages.front());

    // Stopped from its own menu entry, the tour leaves the program asleep.
    demoMenu->actions().at(tour.type - 1)->trigger();
    EXPECT_FALSE(IsDemoRunning());
    ASSERT_TRUE(window.WaitForGraphs());
    int wakeups = window.IdleWakeups();
    // A program that does not sleep wakes without end in every second; the
    // end of the tour's own work (its documents freed, the driver's threads
    // ending), which a loaded machine stretches, falls in the first alone.
    if (wakeups > MainWindowDriver::kMostIdleWakeups)
        wakeups = window.IdleWakeups();
    std::printf("%d wake-ups over an idle second\n", wakeups);
    EXPECT_GE(wakeups, 0) << "work left pending after the tour";
    EXPECT_LE(wakeups, MainWindowDriver::kMostIdleWakeups) << "wake-ups over one idle second";
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoTours, testing::ValuesIn(kTours),
                         [](const testing::TestParamInfo<Tour>& info) { return std::string(info.param.name); });

}  // namespace
