// On a screen scaled by 2 the main window opens at the size stored by the
// last session, or, with none stored, at the default size worked out here
// from the screen's size in the window system's units: each case a screen
// of its own, made by the test.
#include "support/MainWindowDriver.h"

#include "app/CMainFrame.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

struct Opening {
    QSize screen;                 // in device pixels
    std::optional<QSize> stored;  // the last session's size, in the window's units
};

// The default: 600 high and 550 wide where the screen allows a frame more
// than 750 by 820, else the largest frame less 150 and 270; never below the
// frame's least size of 540 by 400, but where the screen less 16 by 48 for
// the window manager's border is smaller, that.
QSize DefaultSize(QSize screen)
{
    const QSize largest = screen + QSize(12, 12);
    const int h = largest.height() > 750 ? 600 : largest.height() - 150;
    const int w = largest.width() > 820 ? 550 : largest.width() - 270;
    const QSize room = screen - QSize(16, 48);
    return QSize(std::min(std::max(w, 540), room.width()), std::min(std::max(h, 400), room.height()));
}

void ExpectOpensAtItsSize(const Opening& opening)
{
    QTemporaryDir folder;
    const QString screens = folder.filePath(QStringLiteral("screens.json"));
    QFile file(screens);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("{\"screens\": [{\"name\": \"scaled\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                              "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                   .arg(opening.screen.width())
                   .arg(opening.screen.height())
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    MainWindowDriver window;
    window.applicationCreated = [&] {
        QSettings settings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
        settings.clear();
        if (opening.stored) {
            settings.setValue(QStringLiteral("FrameSizeX"), opening.stored->width());
            settings.setValue(QStringLiteral("FrameSizeY"), opening.stored->height());
        }
    };
    ASSERT_TRUE(window.Start(QString(), 0, 0));
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NEAR(screen->devicePixelRatio(), 2.0, 1e-9) << "the screen is not scaled";
    const QSize logical = screen->size();
    ASSERT_EQ(logical, opening.screen / 2);
    EXPECT_EQ(window.Frame()->size(), opening.stored ? *opening.stored : DefaultSize(logical));
    EXPECT_TRUE(screen->availableGeometry().contains(window.Frame()->frameGeometry()));
}

TEST(FrameSize, AStoredSizeOpensAsStored)
{
    ExpectOpensAtItsSize({QSize(2560, 1600), QSize(900, 700)});
}

TEST(FrameSize, WithNoneStoredALargeScreenOpensTheDefault)
{
    ExpectOpensAtItsSize({QSize(2560, 1600), std::nullopt});
}

TEST(FrameSize, WithNoneStoredAShortScreenOpensTheDefaultForItsHeight)
{
    ExpectOpensAtItsSize({QSize(1920, 1200), std::nullopt});
}

// 1280 by 900 is 640 by 450 at a scale of 2, 1024 by 768 only 512 by 384:
// the frame opens wholly on it, below its least size where it must.
TEST(FrameSize, WithNoneStoredASmallScreenHoldsTheWholeFrame)
{
    ExpectOpensAtItsSize({QSize(1280, 900), std::nullopt});
    ExpectOpensAtItsSize({QSize(1024, 768), std::nullopt});
}

}  // namespace
