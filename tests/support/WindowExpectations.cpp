/*
 * Checks what the running main window shows: the text of an equation line, whether the graph pane
 * matches a curve computed from f, and the result a line shows once the value task has settled it.
 */
#include "support/WindowExpectations.h"

#include "support/LinearText.h"
#include "support/MainWindowDriver.h"
#include "support/PaneComparison.h"
#include "support/StoredViewMapping.h"

#include "CoreUtilities/Mutex.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/ViewMapping.h"

#include <QString>
#include <gtest/gtest.h>

std::string EquationLineText(const DocState* doc, int32_t index)
{
    if (index < 0 || index >= doc->Lines.count)
        return "<no line>";
    const DocLine& line = doc->Lines[index];
    return line.formula ? EditorText(line.formula) : "<not an equation>";
}

void ExpectTrueCurve(MainWindowDriver& window, const std::string& step, const std::function<double(double)>& f)
{
    ASSERT_TRUE(window.WaitForGraphs()) << step;
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("typing-%1").arg(QString::fromStdString(step)));
    const ViewMapping m = StoredViewMapping(*window.View2D());
    // These are the x values at the pane's left and right edges, found by inverting pixel =
    // originX + x*scaleX; for example, originX 200, scale 50 and width 400 give -4 to 4.
    const double x0 = -m.originX / m.scaleX, x1 = (pane.width() - m.originX) / m.scaleX;
    const PixelMask truth =
        TrueCurve(pane.width(), pane.height(), x0, x1, [&](double x) { return ToPane(m, x, f(x)); });
    // The comparison allows 2 pixels of slack. The limits use integer division, so with fewer than
    // 100 reference pixels no pixel may be missing.
    const PixelDifference d = ComparePane(pane, truth, 2);
    EXPECT_GT(d.reference, 0) << step;
    EXPECT_LE(d.missing, d.reference / 100) << step << ": " << d;
    EXPECT_LE(d.spurious, d.drawn / 100) << step << ": " << d;
}

QString ShownLineResult(MainWindowDriver& window, int32_t index)
{
    DocState* doc = window.Doc();
    EXPECT_TRUE(window.RunUntil([&] {
        // The value task writes these under the task lock.
        MutexLock hold(doc->TaskLock);
        const DocLine& line = doc->Lines[index];
        // The line is settled when no result check is pending and either it has no result or its
        // result is fresh.
        return !line.resultCheckNeeded && (!line.hasResult || !line.resultStale);
    }));
    char16_t text[kResultTextUnits] = {};
    // An empty QString is returned when ShownResultText reports that the line shows no text.
    return ShownResultText(doc, doc->Lines[index], text) ? QString::fromStdU16String(text) : QString();
}
