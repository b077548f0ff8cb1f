#include "app/ProgramDataFolder.h"

#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

// A build folder keeps the examples beside the program; an installed program
// finds them under share/vellumor; with neither the path beside the program
// is named, so a missing file is reported where a build would have it.
TEST(ProgramDataFolderTest, BesideTheProgramThenUnderTheSharedDataFolder)
{
    TestApp();
    QTemporaryDir dir;
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("build/Examples")) && root.mkpath(QStringLiteral("usr/bin")) &&
                root.mkpath(QStringLiteral("usr/share/vellumor/help")) && root.mkpath(QStringLiteral("bare/bin")));
    struct Case {
        const char* program;
        const char* name;
        const char* expected;
    } const cases[] = {
        {"build", "Examples", "build/Examples"},
        {"usr/bin", "help", "usr/share/vellumor/help"},
        {"usr/bin", "Examples", "usr/bin/Examples"},
        {"bare/bin", "help", "bare/bin/help"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramDataFolder(QLatin1String(c.name), root.filePath(QLatin1String(c.program))),
                  root.filePath(QLatin1String(c.expected)))
            << c.program << " " << c.name;
    // The running program's own folder is the default.
    EXPECT_EQ(ProgramDataFolder(QStringLiteral("Examples")),
              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Examples")));
}
