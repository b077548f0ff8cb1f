#include "app/CommandTable.h"
#include "app/HelpPageOpener.h"
#include "platform/MessageBox.h"
#include "support/TestApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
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

// A stand-in for the desktop's opener, first on PATH while it lives: it
// notes the page it is given and ends with the exit code given.
class FakeOpener {
public:
    explicit FakeOpener(int exitCode) : m_path(qgetenv("PATH"))
    {
        QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                         .arg(Noted(), QString::number(exitCode))
                         .toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_path);
    }
    ~FakeOpener() { qputenv("PATH", m_path); }
    QString Noted() const { return m_dir.filePath(QStringLiteral("noted")); }
    QString Page() const
    {
        QFile file(Noted());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};

// A topic opens its page through the desktop's opener. When that finds no
// program for it, or there is no opener and the toolkit finds none either
// (as on this test's display), the user is told where the page is; a page
// that is not installed is named as missing.
TEST(HelpPages, ATopicOpensItsPageOrSaysWhereItIs)
{
    TestApp();
    QStringList boxes;
    SetMessageBoxHook([&](const std::u16string& text, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
        boxes.append(QString::fromStdU16String(text));
        return true;
    });
    const QString tables = QDir::toNativeSeparators(HelpFolder().filePath(QStringLiteral("pages/Tables.html")));
    const QString noBrowser = QStringLiteral("No program to show web pages was found. The help page is:\n\n") + tables;
    {
        FakeOpener browser(0);
        EXPECT_TRUE(OpenHelpPage(34028, HelpFolder().path()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !browser.Page().isEmpty(); }, 10000));
        EXPECT_EQ(browser.Page(), tables);
        QTest::qWait(200);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    }
    {
        FakeOpener nothing(3);
        EXPECT_TRUE(OpenHelpPage(34028, HelpFolder().path()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 10000));
        EXPECT_EQ(nothing.Page(), tables);
        EXPECT_EQ(boxes, QStringList{noBrowser});
    }
    boxes.clear();
    {
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", empty.path().toUtf8());
        EXPECT_FALSE(OpenHelpPage(34028, HelpFolder().path()));
        qputenv("PATH", path);
        EXPECT_EQ(boxes, QStringList{noBrowser});
    }
    boxes.clear();
    {
        FakeOpener browser(0);
        EXPECT_FALSE(OpenHelpPage(34028, QStringLiteral("/nonexistent/help")));
        QTest::qWait(200);
        EXPECT_TRUE(browser.Page().isEmpty());
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(QLatin1String("/nonexistent/help/pages/Tables.html")));
        EXPECT_TRUE(boxes[0].contains(QLatin1String("not installed")));
    }
    SetMessageBoxHook(nullptr);
}

}  // namespace
