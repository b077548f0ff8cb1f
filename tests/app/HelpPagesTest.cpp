#include "app/CommandTable.h"
#include "platform/MessageBox.h"
#include "support/TestApp.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The help folder as the build copies it beside the program.
QDir HelpFolder() { return QDir(QStringLiteral(VL_HELP_DIR)); }

// Every item of the Help menu opens a page that ships with the program.
TEST(HelpPages, EveryHelpCommandOpensAPageThatExists)
{
    int pages = 0;
    for (int32_t i = 0; i < MenuCount(); ++i) {
        for (const int32_t* id = MenuAt(i).items; *id >= 0; ++id) {
            const char* page = HelpPageFor(*id);
            if (!page)
                continue;
            ++pages;
            EXPECT_TRUE(QFileInfo(HelpFolder().filePath(QString::fromLatin1(page))).isFile()) << page;
        }
    }
    EXPECT_EQ(pages, 8) << "Vellumor Help and its seven topics";
    EXPECT_EQ(HelpPageFor(57600), nullptr);
}

// No page links to one that is missing.
TEST(HelpPages, EveryLinkBetweenThePagesResolves)
{
    const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"#:]+)\""));
    const QStringList files = {QStringLiteral("index.html"), QStringLiteral("pages/Special_Symbols.html"),
                               QStringLiteral("pages/Defining_Parameters.html"), QStringLiteral("pages/Graphs_2D.html"),
                               QStringLiteral("pages/Graphs_3D.html"), QStringLiteral("pages/Side-by-Side_Graphs.html"),
                               QStringLiteral("pages/Tables.html"), QStringLiteral("pages/Keyboard_Shortcuts.html")};
    for (const QString& name : files) {
        QFile file(HelpFolder().filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        const QDir base = QFileInfo(file.fileName()).dir();
        for (auto it = link.globalMatch(text); it.hasNext();) {
            const QString target = it.next().captured(1);
            EXPECT_TRUE(QFileInfo(base.filePath(target)).isFile()) << name.toStdString() << " -> " << target.toStdString();
        }
    }
}

// A topic opens its page where a browser exists; without one (as on this
// test's display) the user is told where the page is, and a page that is
// not installed is named as missing.
TEST(HelpPages, ATopicOpensItsPageOrSaysWhereItIs)
{
    TestApp();
    QStringList boxes;
    SetMessageBoxHook([&](const std::u16string& text, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
        boxes.append(QString::fromStdU16String(text));
        return true;
    });
    const QString tables = QDir::toNativeSeparators(HelpFolder().filePath(QStringLiteral("pages/Tables.html")));
    EXPECT_FALSE(OpenHelpPage(34028, HelpFolder().path()));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QLatin1String("No program to show web pages was found."))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].endsWith(tables)) << boxes[0].toStdString();

    // A browser of our own stands for the user's.
    QTextBrowser browser;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "setSource");
    EXPECT_TRUE(OpenHelpPage(34028, HelpFolder().path()));
    EXPECT_EQ(browser.source(), QUrl::fromLocalFile(tables));
    EXPECT_EQ(boxes.size(), 1);

    QTextBrowser untouched;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &untouched, "setSource");
    EXPECT_FALSE(OpenHelpPage(34028, QStringLiteral("/nonexistent/help")));
    EXPECT_TRUE(untouched.source().isEmpty());
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].contains(QLatin1String("/nonexistent/help/pages/Tables.html")));
    EXPECT_TRUE(boxes[1].contains(QLatin1String("not installed")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    SetMessageBoxHook(nullptr);
}

}  // namespace
