/*
 * Checks the About box in two steps: first the functions that turn a program version, an OpenGL
 * version string and the SSE2 flag into the box's lines, then a real dialog built under the
 * application with a recording GL, whose version string it must report. The second test also sends
 * https links to a local QTextBrowser through QDesktopServices. It then clicks the middle of the
 * first anchor in the credits and checks that the URL reached that browser while the credits text
 * stayed as it was. A screenshot is saved when VL_ABOUT_PNG names a file.
 */
#include "app/CAboutDlg.h"
#include "app/COndrelApp.h"
#include "platform/CDLLVersion.h"
#include "rendering/GLProbe.h"
#include "support/RecordingGL.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(AboutBox, LinesReadTheVersionsAsTheyAre)
{
    const struct {
        const char* version;
        const char* want;
    } versions[] = {{"3.1.0.7", "Version 3.1.0.7"}, {"5, 30, 0, 1", "Version 5.30.0.1"}, {"", "0.0"}, {"x", "0.0"}};
    for (const auto& v : versions)
        EXPECT_EQ(AboutVersionLine(CDLLVersion(v.version)).toStdString(), v.want) << v.version;
    const struct {
        const char* gl;
        const char* want;
    } gls[] = {{"4.6 (Compatibility Profile) Mesa 23.2.1", "OpenGL v4.6"},
               {"2.1 Mesa 10.0", "OpenGL v2.1"},
               {"", "OpenGL v0.0"},
               {"OpenGL ES 3.2", "OpenGL v0.0"}};
    for (const auto& g : gls)
        EXPECT_EQ(AboutOpenGLLine(g.gl).toStdString(), g.want) << g.gl;
    EXPECT_EQ(AboutSseLine(true).toStdString(), "SSE2 Enabled");
    EXPECT_EQ(AboutSseLine(false).toStdString(), "SSE2 Disabled");
}

// The middle of the first link of a text browser's text, in its viewport.
QPoint FirstLinkPoint(QTextBrowser* browser)
{
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor())
                continue;
            QTextCursor cursor(browser->document());
            // The fragment's middle, not its start, so the click lands inside the anchor;
            // cursorRect gives viewport coordinates, which is why the click is sent to the
            // viewport.
            cursor.setPosition(fragment.position() + fragment.length() / 2);
            return browser->cursorRect(cursor).center();
        }
    }
    // No anchor in the text: a negative point, which the caller's ASSERT_GE rejects.
    return {-1, -1};
}

// The box shows this build's lines, with the OpenGL version asked when it
// opens (no 3D view need have been shown first), and the credits, whose
// links open in the browser and which never take the keyboard from OK.
TEST(AboutBox, ShowsTheProgramAndItsCredits)
{
    // Static because QApplication keeps references to argc and argv, which must stay valid as long
    // as it lives.
    static int argc = 1;
    static char name[] = "vellumor";
    static char* argv[] = {name, nullptr};
    COndrelApp app(argc, argv);
    RecordingGL gl;
    gl.version = "3.3 (Compatibility Profile) Recording";
    DeferOpenGLProbe(gl);
    CAboutDlg box(nullptr);
    EXPECT_EQ(box.VersionLabel()->text(), AboutVersionLine(CDLLVersion::Program()));
    EXPECT_TRUE(box.VersionLabel()->text().startsWith(QLatin1String("Version ")));
    EXPECT_EQ(box.OpenGLLabel()->text(), QStringLiteral("OpenGL v3.3"));
    EXPECT_EQ(box.SseLabel()->text(), AboutSseLine(SseAvailable != 0));
    EXPECT_TRUE(box.Credits()->toPlainText().contains(QLatin1String("Vellumor")));
    EXPECT_TRUE(box.Credits()->toHtml().contains(QLatin1String("href=\"https://")));
    EXPECT_EQ(box.Credits()->focusPolicy(), Qt::NoFocus);

    // A browser of our own stands for the user's.
    QTextBrowser browser;
    // An https link opened through QDesktopServices now calls this browser's setSource slot
    // instead of the system browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "setSource");
    box.resize(480, 400);
    box.show();
    // Lets the shown box lay out and paint, so cursor rectangles match what is on screen before
    // the click.
    QApplication::processEvents();
    const QString before = box.Credits()->toHtml();
    const QPoint link = FirstLinkPoint(box.Credits());
    ASSERT_GE(link.x(), 0);
    QTest::mouseClick(box.Credits()->viewport(), Qt::LeftButton, {}, link);
    // Removed before the local browser goes out of scope, so the handler never points at a
    // destroyed object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(browser.source(), QUrl(QStringLiteral("https://www.qt.io/licensing/")));
    EXPECT_EQ(box.Credits()->toHtml(), before);
    if (const char* shot = std::getenv("VL_ABOUT_PNG")) {
        box.grab().save(QString::fromLocal8Bit(shot));
    }
}

}  // namespace
