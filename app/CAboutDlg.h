// Help > About: the program's title and version, the OpenGL version the
// views draw with, whether the interpreters run their SSE2 build, and the
// credits, whose links open in the desktop's browser.
#pragma once

#include <QDialog>
#include <QString>

#include <string>

class QLabel;
class QTextBrowser;
struct CDLLVersion;

// The box's lines: "Version 3.1.0.0" ("0.0" for an unreadable version),
// "OpenGL v4.6" (the major and minor numbers of the GL_VERSION text, "0.0"
// without OpenGL), "SSE2 Enabled" or "SSE2 Disabled".
QString AboutVersionLine(const CDLLVersion& version);
QString AboutOpenGLLine(const std::string& glVersion);
QString AboutSseLine(bool sse2);

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent);

    QLabel* VersionLabel() const { return m_version; }
    QLabel* OpenGLLabel() const { return m_openGL; }
    QLabel* SseLabel() const { return m_sse; }
    QTextBrowser* Credits() const { return m_credits; }

private:
    QLabel* m_version;
    QLabel* m_openGL;
    QLabel* m_sse;
    QTextBrowser* m_credits;
};
