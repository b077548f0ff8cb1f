// What the package tells a software centre the program does, held against
// the real window: every command its feature list names is an item of the
// program's menus.
#include "support/MainWindowDriver.h"

#include "app/CMainFrame.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The menu items' names, without their keys and mnemonics.
QStringList MenuItems(CMainFrame* frame)
{
    QStringList items;
    for (QAction* top : frame->menuBar()->actions()) {
        if (!top->menu())
            continue;
        emit top->menu()->aboutToShow();
        for (QAction* action : top->menu()->actions())
            items << action->text().remove(u'&').section(u'\t', 0, 0);
    }
    return items;
}

TEST(PackageTexts, TheCommandsTheSoftwareCentreListsAreMenuItems)
{
    QFile metainfo(QStringLiteral(VL_PACKAGING_DIR "/com.kestrane.vellumor.metainfo.xml"));
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly)) << metainfo.fileName().toStdString();
    const QString text = QString::fromUtf8(metainfo.readAll());
    // The feature that names commands: "A, B and C on a selected term".
    const QRegularExpressionMatch commands =
        QRegularExpression(QStringLiteral("<li>([^<;]*) on a selected term")).match(text);
    ASSERT_TRUE(commands.hasMatch()) << "no list of commands on a selected term";
    const QStringList named =
        commands.captured(1).split(QRegularExpression(QStringLiteral(",\\s*|\\s+and\\s+")), Qt::SkipEmptyParts);
    ASSERT_GE(named.size(), 3);

    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    const QStringList items = MenuItems(window.Frame());
    for (const QString& command : named)
        EXPECT_TRUE(items.contains(command.trimmed())) << command.toStdString() << " is no menu item";
    // Nothing in the description promises what no command does.
    for (const char* promise : {"factor", "solve", "Factor", "Solve"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(promise))) << promise;
}

}  // namespace
