// A parametric curve traced with the mouse: the readout's t, x and y belong
// to one point of the curve. x and y are the curve's coordinates at the t
// shown, worked out here from its formulas, and the point lies under the
// pointer, also where the trace snaps onto the x axis (y shown as 0) or onto
// the top of an arch.
#include "support/MainWindowDriver.h"
#include "support/StoredViewMapping.h"

#include "app/CGraphView.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/TraceInfo.h"

#include <QCursor>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// x = 2t + 1/2, y = sin 4t - 1/2 over the starting t range, 0 to 1: the
// curve crosses the x axis at t = pi/24 and 5 pi/24 and tops its arch at
// t = pi/8.
double ArchCurveX(double t) { return 2 * t + 0.5; }
double ArchCurveY(double t) { return std::sin(4 * t) - 0.5; }

// The number after the prefix of a readout line; NaN when the line is not
// that line.
double ReadoutLineNumber(const char16_t* line, const char* prefix)
{
    const QString text = QString::fromStdU16String(line);
    if (!text.startsWith(QLatin1String(prefix)))
        return NAN;
    bool ok = false;
    const double value = text.mid(int(std::strlen(prefix))).trimmed().toDouble(&ok);
    return ok ? value : NAN;
}

TEST(ParametricTrace, AParametricCurvesReadoutShowsOnePointOfTheCurve)
{
    const double pi = std::acos(-1.0);
    // Each press is on the curve away from the axes (a press on an axis
    // moves the view), and the hand drags along it to where it lets go:
    // next to an axis crossing the trace snaps onto it.
    const struct {
        const char* name;
        double pressT, releaseT;
        bool onTheAxis;  // snapped onto the x axis: y shown as 0
    } drags[] = {
        {"on the way up", 0.07, 0.08, false},
        {"onto the first crossing", 0.3, pi / 24 + 0.004, true},
        {"near the top", 0.3, pi / 8 - 0.02, false},
        {"onto the second crossing", 0.5, 5 * pi / 24 - 0.004, true},
        {"on the way down", 0.85, 0.9, false},
    };
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.name);
        // A new window for each drag: a press while a point is traced drags
        // that point along the curve.
        MainWindowDriver window;
        ASSERT_TRUE(window.Start());
        window.TypeEquation(QStringLiteral("{C-2}2t+0.5{T}sin(4t{R}-0.5{RET}"));
        ASSERT_TRUE(window.WaitForGraphs());
        QWidget* pane = window.GraphWindow();
        const ViewMapping m = StoredViewMapping(*window.View2D());
        auto pixel = [&](double t) { return QPoint(m.XToPixel(ArchCurveX(t)), m.YToPixel(ArchCurveY(t))); };
        const QPoint at = pixel(drag.pressT), to = pixel(drag.releaseT);
        QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, at);
        QCursor::setPos(pane->mapToGlobal(to));
        QTest::mouseMove(pane, to);
        window.Run(100);
        QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, to);
        ASSERT_TRUE(window.WaitForGraphs());
        const TraceInfo& trace = window.View2D()->trace;
        ASSERT_EQ(trace.kind, TraceParametric);
        char16_t lines[kReadoutLines][kReadoutLineUnits] = {};
        ASSERT_EQ(TraceReadoutLines(trace, lines), 3);
        const double x = ReadoutLineNumber(lines[0], "x: "), y = ReadoutLineNumber(lines[1], "y: ");
        const double t = ReadoutLineNumber(lines[2], "t: ");
        const std::string shown = QString::fromStdU16String(lines[0]).toStdString() + ", " +
                                  QString::fromStdU16String(lines[1]).toStdString() + ", " +
                                  QString::fromStdU16String(lines[2]).toStdString();
        ASSERT_FALSE(std::isnan(x) || std::isnan(y) || std::isnan(t)) << shown;
        // The shown coordinates are the curve's at the shown t, to the
        // digits shown (a few units of the sixth digit, and the t's own
        // rounding carried through slopes of at most 4).
        EXPECT_NEAR(x, ArchCurveX(t), 1e-4) << shown;
        EXPECT_NEAR(y, ArchCurveY(t), 1e-4) << shown;
        // The point is the one the hand let go on, within the few pixels
        // the trace snaps across.
        EXPECT_LE(std::abs(m.XToPixel(x) - to.x()), 6) << shown;
        EXPECT_LE(std::abs(m.YToPixel(y) - to.y()), 6) << shown;
        if (drag.onTheAxis) {
            EXPECT_EQ(y, 0) << shown;
        }
        EXPECT_TRUE(window.messages.empty());
    }
}

}  // namespace
