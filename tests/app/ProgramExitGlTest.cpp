// A process that exits with the main window still open on a surface drawn
// through OpenGL ends with its own exit code: the surface's buffers, freed
// with the document after the application, ask no context of the toolkit
// that is gone. Under the address sanitizer the exit code also says that
// nothing was lost: the toolkit ends the process the same way when its
// display goes, with the window's surface still on screen.
#include "support/MainWindowDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

MainWindowDriver& Window()
{
    static MainWindowDriver* window = new MainWindowDriver;
    return *window;
}

TEST(ProgramExitGlDeathTest, ASurfaceLeftOnScreenLetsTheProcessEndCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!Window().Start())
                std::_Exit(2);
            Window().TypeEquation(QStringLiteral("z=sin(xy){RET}"));
            if (!Window().WaitForGraphs(60))
                std::_Exit(3);
            // A few frames of the spin, so that the surface sits in the driver's buffers.
            Window().Run(300);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
