#include "app/CMainFrame.h"
#include "app/COndrelApp.h"
#include "app/Preferences.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One application object per process. A settings file whose serialised
// value claims a length of gigabytes (the toolkit's reader would ask for it
// all), and the organisation's file beside it grown to 50 MB (read whole at
// every use of a store), do not stop the start: each file is set aside, the
// user is told once of each, and the window opens with the default
// settings.
TEST(DamagedSettingsStartTest, StartSetsTheFileAsideTellsTheUserAndOpensTheWindow)
{
    QTemporaryDir settingsDir;
    ASSERT_TRUE(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    const QString path = settingsDir.path() + QStringLiteral("/Kestrane/Vellumor.conf");
    ASSERT_TRUE(QDir().mkpath(settingsDir.path() + QStringLiteral("/Kestrane")));
    const QByteArray damaged("[General]\nSigFigs=@Variant(\\0\\0\\0\\t5\\0\\0\\0\\ra.(\\\"x)\nBac7777t\n"
                             "SubMainFontSize=12\n");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    const QString organisation = settingsDir.path() + QStringLiteral("/Kestrane.conf");
    QByteArray large = "[General]\nSubMainFontSize=12\n";
    for (int key = 0; large.size() < (50 << 20); ++key)
        large += "Key" + QByteArray::number(key) + "=" + QByteArray(60, 'x') + "\n";
    {
        QFile file(organisation);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(large), large.size());
    }
    std::vector<QString> shown;
    SetMessageBoxHook([&](const std::u16string& text, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
        shown.push_back(QString::fromStdU16String(text));
        return true;
    });

    int argc = 1;
    char name[] = "vellumor";
    char* argv[] = {name, nullptr};
    COndrelApp app(argc, argv);
    ASSERT_TRUE(app.InitInstance());
    ASSERT_NE(app.MainFrame(), nullptr);
    EXPECT_TRUE(app.MainFrame()->isVisible());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("The settings file \"%1\" is damaged.").arg(path)));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("The settings file \"%1\" is damaged.").arg(organisation)));
    EXPECT_EQ(QFileInfo(organisation + QStringLiteral(".damaged")).size(), large.size());
    QFile aside(path + QStringLiteral(".damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);
    EXPECT_EQ(GetPreferences().mainFontSize, 24);

    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    EXPECT_EQ(app.ExitInstance(app.exec()), 0);
    SetMessageBoxHook(nullptr);
    // The run's settings went into a new file, which the next start reads.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(SetAsideDamagedSettings());
}

}  // namespace
