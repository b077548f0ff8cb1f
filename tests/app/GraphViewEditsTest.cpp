// A change made in a graph view is an edit of the document: the title marks
// it and closing offers to save it. Opening a document and drawing its
// graphs is not.
#include "support/MainWindowDriver.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "graphs2d/A2DGraphView.h"
#include "platform/MessageBox.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A document of one graphed equation, in the folder.
QString WriteDocument(const QTemporaryDir& folder, const char* name, const char* equation)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("Vellumor 4;DrawGraph 1;Expr ");
    file.write(equation);
    file.write(";");
    return path;
}

// The views a document's graphs make set themselves up (a 3D view starts
// spinning) without marking the document.
TEST(GraphViewEditsTest, OpeningAndDrawingIsNoEdit)
{
    QTemporaryDir folder;
    const char* equations[] = {"y=sin(x)", "z=x*y"};
    for (const char* equation : equations) {
        SCOPED_TRACE(equation);
        MainWindowDriver driver;
        ASSERT_TRUE(driver.Start(WriteDocument(folder, "Graph.vlf", equation)));
        driver.Run(300);
        EXPECT_FALSE(driver.App()->Document()->IsModified());
        EXPECT_FALSE(driver.Frame()->isWindowModified());
    }
}

TEST(GraphViewEditsTest, APanInTheGraphPaneMarksTheDocumentModified)
{
    QTemporaryDir folder;
    MainWindowDriver driver;
    ASSERT_TRUE(driver.Start(WriteDocument(folder, "Wave.vlf", "y=sin(x)")));
    COndrelDoc* document = driver.App()->Document();
    CMainFrame* frame = driver.Frame();
    A2DGraphView* view = driver.View2D();
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(document->IsModified());

    const double xMin = view->xMin;
    CGraphView* pane = driver.GraphWindow();
    const QPoint from = pane->rect().center();
    QTest::mousePress(pane, Qt::LeftButton, Qt::AltModifier, from);
    QTest::mouseMove(pane, from + QPoint(30, 10));
    QTest::mouseRelease(pane, Qt::LeftButton, Qt::AltModifier, from + QPoint(30, 10));
    ASSERT_NE(view->xMin, xMin) << "the view moved";
    EXPECT_TRUE(document->IsModified());
    EXPECT_TRUE(frame->isWindowModified());

    std::vector<std::u16string> asked;
    SetMessageChoiceHook([&](const std::u16string& text) {
        asked.push_back(text);
        return MessageBoxAnswer::Cancel;
    });
    EXPECT_FALSE(frame->CloseFrame());
    SetMessageChoiceHook(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], u"Save changes to Wave.vlf?");
    document->SetModifiedFlag(false);
}

}  // namespace
