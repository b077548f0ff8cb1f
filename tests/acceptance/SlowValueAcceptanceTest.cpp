// A value that takes its whole time (an integral that oscillates more often
// than the time allows) holds back no other line's value: a line typed
// while it is being proven shows its value first, and the slow one then
// shows what was proven of its own value: its leading digits, all true, or
// an interval that holds it, never a quadrature's digits. An interval's
// ends hold the true value to their last digit, also where it is the end of
// what the value can be.
#include "support/MainWindowDriver.h"
#include "support/ShownDigits.h"
#include "support/TestFiles.h"

#include "CoreUtilities/Mutex.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "editor/COndrelView.h"
#include "formula/BallValue.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

// Empty when the line's value text ("= ...") shows the truth: every digit
// shown true, or an interval whose ends hold it to their last digit.
std::string JudgeShown(const std::u16string& shown, const ExactReal& truth)
{
    const std::string text(shown.begin(), shown.end());
    if (text.rfind("= ", 0) != 0)
        return "no value shown: " + text;
    return JudgeShownPart(text.substr(2), truth, 0);
}

// The waits end on the values shown; their limit only keeps a fault from
// hanging the test. A proof takes its budget of processor time, which a
// machine busy many times over hands out over many times as long.
constexpr double kHangSeconds = 600;

bool Shown(DocState* doc, int32_t index)
{
    MutexLock hold(doc->TaskLock);
    const DocLine& line = doc->Lines[index];
    return line.hasResult && !line.resultStale && line.resultText && line.resultText[0];
}

TEST(SlowValue, ALineTypedWhileAnIntegralIsProvenShowsItsValueFirst)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
    // About 1.6 million periods: no proof of its digits within its time.
    window.Type("{CS-i}sin(10^5{R}t){T}t{T}0{T}100{R}{R}{R}");
    window.Type("{C-RET}2+3+4{RET}");
    DocState* doc = window.Doc();
    ASSERT_EQ(doc->Lines.count, 2);
    bool integralShownFirst = false;
    ASSERT_TRUE(window.RunUntil(
        [&] {
            if (!Shown(doc, 1))
                return false;
            integralShownFirst = Shown(doc, 0);
            return true;
        },
        kHangSeconds));
    EXPECT_FALSE(integralShownFirst) << "the sum waited for the integral";
    EXPECT_EQ(window.ShownValue(1), u"= 9");
    // (1 - cos 10^7) / 10^5 (mpmath, 50 digits).
    const ExactReal truth("1.9072703861817395611617127509216756822816038166358e-5");
    ASSERT_TRUE(window.RunUntil([&] { return Shown(doc, 0); }, kHangSeconds));
    EXPECT_EQ(JudgeShown(window.ShownValue(0), truth), "");
}

// Values no digit of which can be proven, whose true value is an end of
// what the program can know of them: the cosine of a multiple of 2 pi too
// large for any precision it works at is somewhere in [-1, 1] to it, and
// exactly 1. An end rounded inward by one unit of its last digit leaves the
// truth outside. A clamp of a sum the doubles lose, exactly at one of the
// clamp's ends, is proven in ball arithmetic: its true digits.
TEST(SlowValue, IntervalEndsHoldTheTrueValueToTheirLastDigit)
{
    const struct {
        const char* keys;
        ExactReal truth;
        bool interval;
    } cases[] = {
        {"2/3{R}*cos(2pi*10^10^4", ExactReal(2) / 3, true},
        {"-2/3{R}*cos(2pi*10^10^4", ExactReal(-2) / 3, true},
        {"clamp(10^20{R}+sqrt(2{R}{R}-10^20{R},0,2/3", ExactReal(2) / 3, false},
        {"clamp(10^20{R}-sqrt(2{R}{R}-10^20{R},-2/3{R},0", ExactReal(-2) / 3, false},
    };
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
    for (size_t i = 0; i < std::size(cases); ++i)
        window.Type(QString::fromLatin1(i == 0 ? "" : "{C-RET}") + QString::fromLatin1(cases[i].keys));
    ASSERT_EQ(window.Doc()->Lines.count, static_cast<int32_t>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].keys);
        const std::u16string shown = window.ShownValue(static_cast<int32_t>(i));
        EXPECT_EQ(shown.rfind(u"= [", 0) == 0, cases[i].interval) << std::string(shown.begin(), shown.end());
        EXPECT_EQ(JudgeShown(shown, cases[i].truth), "");
    }
}

// A processor whose clock moves a millisecond at every reading: a proof's
// time is the readings it makes, the same on every machine.
std::atomic<int64_t> ClockReadings{0};
constexpr int64_t kReadingNs = 1000000;

int64_t CountingClock()
{
    return (ClockReadings.fetch_add(1, std::memory_order_relaxed) + 1) * kReadingNs;
}

// A line's proof has 2 s of processor time, its short first try
// included; a sanitizer build's steps run several times slower and get
// four times as much.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kLineBudgetMs = 4 * 2000;
#else
constexpr double kLineBudgetMs = 2000;
#endif

// An integral no try can finish within its time, opened with the program:
// its proof stops at the line's budget, counted on a clock that moves a
// millisecond at each reading, and the line then shows what it proved,
// all true. A budget doubled lets the proof run twice the readings.
TEST(SlowValue, AProofThatCannotEndStopsAtTheLinesBudget)
{
    struct OwnClock {
        double scale = ProofTimeScale();
        OwnClock()
        {
            SetProofTimeScale(1);
            SetProofProcessorClock(&CountingClock);
        }
        ~OwnClock()
        {
            SetProofProcessorClock(nullptr);
            SetProofTimeScale(scale);
        }
    } clock;
    ClockReadings = 0;
    QTemporaryDir folder;
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(WriteTestFile(folder.path(), "slow.vlf",
                                           "Vellumor 4;DrawGraph 1;Expr integral(sin(10^5*t),t,0,100);")));
    DocState* doc = window.Doc();
    ASSERT_TRUE(window.RunUntil([&] { return Shown(doc, 0); }, kHangSeconds));
    const double spentMs = static_cast<double>(ClockReadings.load() * kReadingNs) / 1e6;
    std::printf("the proof read its clock %lld times: %.0f ms of its %.0f\n",
                static_cast<long long>(ClockReadings.load()), spentMs, kLineBudgetMs);
    // It ran to its budget, a try cut short at its end, and no further than
    // a tenth past it.
    EXPECT_GE(spentMs, 0.9 * kLineBudgetMs);
    EXPECT_LE(spentMs, 1.1 * kLineBudgetMs);
    // (1 - cos 10^7) / 10^5 (mpmath, 50 digits).
    const ExactReal truth("1.9072703861817395611617127509216756822816038166358e-5");
    EXPECT_EQ(JudgeShown(window.ShownValue(0), truth), "");
}

}  // namespace
