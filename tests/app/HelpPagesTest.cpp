#include "app/CommandTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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

}  // namespace
