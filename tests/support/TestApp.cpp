#include "support/TestApp.h"

#include "app/InstanceHandOver.h"
#include "platform/SystemFont.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

QApplication* App = nullptr;

// Destroys the application at the end of the suite that made it: a later
// suite of the same process may start the program, whose own application
// object cannot stand beside another (a test program run whole crashed so).
class AppPerSuite : public testing::EmptyTestEventListener {
public:
    void OnTestSuiteEnd(const testing::TestSuite&) override
    {
        ReleaseLoadedFaces();
        delete App;
        App = nullptr;
    }
};

}  // namespace

QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "vellumor-test";
    static char* argv[] = {name, nullptr};
    if (!App) {
        static const bool listening =
            (testing::UnitTest::GetInstance()->listeners().Append(new AppPerSuite), true);
        (void)listening;
        App = new QApplication(argc, argv);
        RefuseNewInstances();
    }
    return *App;
}

// A command that starts another copy of the program (New, Open) would start
// the test program again, which runs every test again: never from a test.
void RefuseNewInstances()
{
    SetStartInstanceHook([](const QStringList&) { return 0; });
}
