#include "support/TestApp.h"

#include "app/InstanceHandOver.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

QApplication* App = nullptr;

// Destroys the application after the last test, while the rest of the
// process is still whole.
class AppEnvironment : public testing::Environment {
public:
    void TearDown() override
    {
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
        App = new QApplication(argc, argv);
        testing::AddGlobalTestEnvironment(new AppEnvironment);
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
