// Edit > Paste with a picture on the clipboard, and the hidden keys that
// restart the graph workers, in the running program.
#include "support/MainWindowDriver.h"

#include "app/CMainFrame.h"
#include "app/COndrelDoc.h"
#include "app/COndrelApp.h"
#include "CoreUtilities/GraphWorkerPool.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "graphs2d/A2DGraphView.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int32_t kEditPaste = 57637;
constexpr int32_t kAnimateGraph = 32788;

int CountColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

// A picture on the clipboard goes to the line being edited when the line is
// a point (its marker), else into the 2D view, where it shows; either way the
// document is changed and no message appears.
TEST(PasteAndRestartTest, PastedPictureGoesToAPointLineOrIntoTheGraph)
{
    const struct {
        const char* keys;
        bool onLine;
    } cases[] = {
        {"(1,2)", true},
        {"y=x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        MainWindowDriver window;
        ASSERT_TRUE(window.Start());
        window.TypeEquation(QString::fromLatin1(c.keys));
        window.Type("{RET}");
        ASSERT_TRUE(window.WaitForGraphs());
        ASSERT_GT(window.Doc()->Lines.count, 0);
        window.TypeEquation(QString());
        ASSERT_TRUE(window.Doc()->IsEditingEquation());
        window.App()->Document()->SetModifiedFlag(false);

        const QRgb magenta = qRgb(255, 0, 255);
        QImage picture(24, 16, QImage::Format_RGB32);
        picture.fill(magenta);
        QApplication::clipboard()->setImage(picture);
        ASSERT_TRUE(window.Frame()->RunCommand(kEditPaste));
        window.Run(100);
        ASSERT_TRUE(window.WaitForGraphs());

        const DocLine& line = window.Doc()->Lines[0];
        EXPECT_EQ(line.picture != nullptr, c.onLine);
        EXPECT_EQ(window.View2D()->pictures.entries.count, c.onLine ? 0 : 1);
        EXPECT_TRUE(window.App()->Document()->IsModified());
        if (!c.onLine) {
            const QImage pane = window.GraphPane();
            MainWindowDriver::Keep(pane, QStringLiteral("pasted-picture"));
            EXPECT_GE(CountColour(pane, magenta), 24 * 16 / 2) << "the picture is not shown";
        }
        EXPECT_TRUE(window.messages.empty());
    }
}

// Ctrl+Shift+9 runs the graph workers on one processor, Ctrl+Shift+0 on all
// of them again. Pressed while an animated surface is being computed frame
// after frame, the key first recomputes the document, which lets go of every
// graph, so no worker is stopped under a live graph; graphed again, the
// surface completes on the new workers without a message.
TEST(PasteAndRestartTest, WorkerRestartKeysRecomputeFirst)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    const int32_t processors = GetProcessorCount();
    const struct {
        Qt::Key key;
        int32_t workers;
    } presses[] = {{Qt::Key_ParenLeft, 1}, {Qt::Key_ParenRight, processors}};
    DocState* doc = window.Doc();
    window.TypeEquation(QStringLiteral("x^2{R}+y^2{R}+z^2{R}=1+n"));
    for (const auto& press : presses) {
        window.Type("{RET}");
        ASSERT_TRUE(window.WaitForGraphs(60));
        ASSERT_TRUE(window.Frame()->RunCommand(kAnimateGraph));
        // A few frames in: each one gives the workers the surface's parts.
        int32_t last = doc->animationPosition, frames = 0;
        ASSERT_TRUE(window.RunUntil([&] {
            frames += doc->animationPosition != last;
            last = doc->animationPosition;
            return doc->IsAnimating() && frames >= 2;
        }));
        ASSERT_GT(doc->Lines[0].graphs->count, 0);
        QTest::keyClick(window.EquationWindow(), press.key, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(GetProcessorCount(), press.workers);
        EXPECT_EQ(doc->Lines[0].graphs->count, 0) << "the document was not recomputed";
        EXPECT_FALSE(doc->IsAnimating());

        window.Type("{RET}");
        ASSERT_TRUE(window.WaitForGraphs(60));
        const DocLine& line = doc->Lines[0];
        EXPECT_EQ(line.status, 0);
        EXPECT_GT(line.graphs->count, 0);
        EXPECT_TRUE(doc->DrawGraph);
    }
    EXPECT_TRUE(window.messages.empty());
}

}  // namespace
