// Every demonstration tour started from the Demo menu as a person starts it,
// at the fastest speed of the demo dialog, and watched line by line to its
// end: no message box, every typed line graphed without a status message,
// and the program asleep once the tour is stopped.
#include "support/MainWindowDriver.h"

#include "app/CDemoDialog.h"
#include "app/CMainFrame.h"
#include "app/DemoPlayer.h"
#include "app/ShellServices.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "platform/MessageText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Tour {
    const char* name;
    int32_t type;  // the Demo menu position + 1
};

// Basics is left to the player's own tests: it is gestures, which run at
// their own pace whatever the speed.
const Tour kTours[] = {
    {"Curves", 3},         {"Surfaces", 4},         {"Fields", 5},
    {"FourDimensions", 7}, {"ComplexVariables", 8}, {"ExponentialFunction", 9},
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
int CountLines(std::u16string_view script)
{
    int lines = 0;
    for (size_t p = 0; p < script.size();) {
        const size_t end = std::min(script.find_first_of(u"\r\n", p), script.size());
        ++lines;
        p = end + 1;
    }
    return lines;
}

// What the document showed when the player had finished a line.
struct LineSeen {
    std::u16string keys;
    int equations = 0;
    std::string faults;
};

LineSeen Look(DocState* doc)
{
    LineSeen seen;
    seen.keys = LastDemoScriptLine().keystrokes;
    for (int32_t i = 0; i < doc->Lines.count; ++i) {
        const DocLine& line = doc->Lines[i];
        if (line.kind != DocLineEquation || !line.statements || line.statements->count == 0)
            continue;
        ++seen.equations;
        if (line.status != 0)
            seen.faults += " line " + std::to_string(i) + ": " + Narrow(GetMessageText(line.status));
        else if (!line.graphs || line.graphs->count == 0)
            seen.faults += " line " + std::to_string(i) + ": no graph";
    }
    return seen;
}

class DemoTours : public testing::TestWithParam<Tour> {};

TEST_P(DemoTours, RunToTheirEndWithoutAMessage)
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
    ASSERT_NE(frame->DemoDialog(), nullptr);
    auto* speed = frame->DemoDialog()->findChild<QSlider*>();
    ASSERT_NE(speed, nullptr);
    speed->setValue(speed->maximum());

    const std::u16string_view script = GetMessageText(50 + tour.type);
    const int lines = CountLines(script);
    ASSERT_GT(lines, 3);
    // Each line is looked at as the player finishes it, before it reads the
    // next, however a loaded machine bunches its ticks. A tour that stalls is
    // caught by a line that takes minutes, not by the whole tour's time,
    // which a slow build stretches many times over.
    static std::vector<LineSeen> seen;
    static int32_t lastPosition;
    seen.clear();
    lastPosition = -1;
    SetDemoLineDoneHook([] {
        seen.push_back(Look(GetDocState()));
        lastPosition = GetDemoPlayerState().scriptPosition;
    });
    const int32_t end = static_cast<int32_t>(script.size());
    size_t looked = 0;
    QElapsedTimer clock, sinceLine;
    clock.start();
    sinceLine.start();
    while (lastPosition != end && sinceLine.elapsed() < 120000) {
        QCoreApplication::processEvents();
        // What the program's own loop does between passes: objects let go
        // of with deleteLater are deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The idle timer's own work, the player's tick with it: run each
        // pass, so that the tour's pace does not hang on when a loaded
        // machine delivers the timer.
        TimerProc();
        if (seen.size() != looked) {
            looked = seen.size();
            sinceLine.restart();
        }
        ASSERT_TRUE(IsDemoRunning());
    }
    SetDemoLineDoneHook(nullptr);
    const bool ended = lastPosition == end;
    std::printf("%s: %d of %d lines seen in %.1f s\n", tour.name, static_cast<int>(seen.size()), lines,
                clock.elapsed() / 1000.0);
    ASSERT_TRUE(ended) << "the tour did not reach its end";
    EXPECT_EQ(static_cast<int>(seen.size()), lines) << "every line of the script is done once";
    for (const LineSeen& line : seen) {
        if (line.keys.size() <= 1)
            continue;  // a command or a gesture
        EXPECT_GT(line.equations, 0) << Narrow(line.keys);
        EXPECT_EQ(line.faults, "") << Narrow(line.keys);
    }
    MainWindowDriver::Keep(window.GraphPane(), QStringLiteral("tour-%1").arg(QString::fromUtf8(tour.name)));
    EXPECT_TRUE(window.messages.empty()) << Narrow(window.messages.front());

    // Stopped from its own menu entry, the tour leaves the program asleep.
    demoMenu->actions().at(tour.type - 1)->trigger();
    EXPECT_FALSE(IsDemoRunning());
    ASSERT_TRUE(window.WaitForGraphs());
    const double busy = window.IdleProcessorSeconds(1000);
    EXPECT_GE(busy, 0) << "work left pending after the tour";
    EXPECT_LT(busy, 0.1) << "processor seconds used over one idle second";
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoTours, testing::ValuesIn(kTours),
                         [](const testing::TestParamInfo<Tour>& info) { return std::string(info.param.name); });

}  // namespace
