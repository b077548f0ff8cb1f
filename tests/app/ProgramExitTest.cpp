// A process that exits with the main window still open on a graphed
// document, as a benchmark keeping its window in a static does, ends with
// its own exit code: nothing is taken down after the document or Qt's
// globals were freed.
#include "support/MainWindowDriver.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

MainWindowDriver& Window()
{
    static MainWindowDriver window;
    return window;
}

TEST(ProgramExitDeathTest, AWindowLeftOpenOnGraphsLetsTheProcessEndCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir folder;
    const QString path = WriteTestFile(folder.path(), "curves.vlf", "Vellumor 4;DrawGraph 1;Expr y=sin(x);Expr y=x^2-1;");
    EXPECT_EXIT(
        {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            if (!Window().Start(path) || !Window().WaitForGraphs(60))
                std::_Exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
