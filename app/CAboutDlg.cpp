/*
 * Builds the About box from three line helpers, which format the program version, the OpenGL
 * version text and the SSE2 state, and from a credits browser filled out of a Qt resource; OK
 * closes the box.
 */
#include "app/CAboutDlg.h"

#include "app/CHyperLink.h"
#include "app/COndrelApp.h"
#include "platform/CDLLVersion.h"
#include "rendering/GLProbe.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <cstdio>

QString AboutVersionLine(const CDLLVersion& version)
{
    if (!version.valid)
        return QStringLiteral("0.0");
    return QStringLiteral("Version %1.%2.%3.%4").arg(version.major).arg(version.minor).arg(version.third).arg(
        version.fourth);
}

// For example, "4.6.0 vendor" reads as 4 and 6 and gives "OpenGL v4.6", while an empty text gives
// "OpenGL v0.0".
QString AboutOpenGLLine(const std::string& glVersion)
{
    unsigned major = 0, minor = 0;
    // A vendor text that does not start with "major.minor" counts as none.
    if (std::sscanf(glVersion.c_str(), "%u.%u", &major, &minor) != 2)
        major = minor = 0;
    return QStringLiteral("OpenGL v%1.%2").arg(major).arg(minor);
}

QString AboutSseLine(bool sse2)
{
    return sse2 ? QStringLiteral("SSE2 Enabled") : QStringLiteral("SSE2 Disabled");
}

namespace {

// The credits never take the keyboard focus: OK keeps it, and the links
// still answer the mouse. A link opens in the browser, never in the box.
class CNoFocusRichEdit : public QTextBrowser {
public:
    explicit CNoFocusRichEdit(QWidget* parent) : QTextBrowser(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setOpenLinks(false);
        connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { OpenHyperlink(url.toString()); });
        setFrameShape(QFrame::NoFrame);
        QPalette p = palette();
        // The text's background takes the button colour, so the borderless box blends into the
        // dialog.
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        setPalette(p);
    }
};

QString CreditsText()
{
    // The ":/" path names a resource built into the program; its bytes are read as UTF-8.
    QFile file(QStringLiteral(":/about/credits.html"));
    // A missing credits text leaves the box empty.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Vellumor"));
    auto* title = new QLabel(QStringLiteral("Vellumor"), this);
    QFont font(QStringLiteral("Times New Roman"), 16);
    font.setStyleHint(QFont::Serif);
    title->setFont(font);
    m_version = new QLabel(AboutVersionLine(CDLLVersion::Program()), this);
    m_openGL = new QLabel(AboutOpenGLLine(GetGLVersionText()), this);
    // The renderer name shows as a tooltip only when it is known; the label itself carries just
    // the version numbers.
    if (!GetGLRendererName().empty())
        m_openGL->setToolTip(QString::fromStdString(GetGLRendererName()));
    m_sse = new QLabel(AboutSseLine(SseAvailable != 0), this);
    m_credits = new CNoFocusRichEdit(this);
    m_credits->setHtml(CreditsText());
    m_credits->setMinimumSize(360, 160);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_version);
    layout->addWidget(m_openGL);
    layout->addWidget(m_sse);
    // The credits take all the extra height when the box is resized.
    layout->addWidget(m_credits, 1);
    layout->addWidget(buttons);
}
