#include "app/CAboutDlg.h"
#include "app/COndrelApp.h"
#include "platform/CDLLVersion.h"

#include <QApplication>
#include <QLabel>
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

// The box shows this build's lines and the credits, whose links open
// outside and which never take the keyboard from OK.
TEST(AboutBox, ShowsTheProgramAndItsCredits)
{
    static int argc = 1;
    static char name[] = "vellumor";
    static char* argv[] = {name, nullptr};
    COndrelApp app(argc, argv);
    CAboutDlg box(nullptr);
    EXPECT_EQ(box.VersionLabel()->text(), AboutVersionLine(CDLLVersion::Program()));
    EXPECT_TRUE(box.VersionLabel()->text().startsWith(QLatin1String("Version ")));
    EXPECT_TRUE(box.OpenGLLabel()->text().startsWith(QLatin1String("OpenGL v")));
    EXPECT_EQ(box.SseLabel()->text(), AboutSseLine(SseAvailable != 0));
    EXPECT_TRUE(box.Credits()->toPlainText().contains(QLatin1String("Vellumor")));
    EXPECT_TRUE(box.Credits()->toHtml().contains(QLatin1String("href=\"https://")));
    EXPECT_TRUE(box.Credits()->openExternalLinks());
    EXPECT_EQ(box.Credits()->focusPolicy(), Qt::NoFocus);
    if (const char* shot = std::getenv("VL_ABOUT_PNG")) {
        box.show();
        QApplication::processEvents();
        box.grab().save(QString::fromLocal8Bit(shot));
    }
}

}  // namespace
