/*
 * Keeps a label's colour and underline in step with its hover and visited state: each setter or
 * pointer event updates a flag, then calls Restyle, which rebuilds the palette and font from those
 * flags. A left-button release inside the label opens the URL through OpenHyperlink, which beeps
 * and shows a warning when the link cannot be opened.
 */
#include "app/CHyperLink.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

CHyperLink::CHyperLink(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    Restyle();
}

void CHyperLink::SetURL(const QString& url)
{
    m_url = url;
    if (text().isEmpty())
        setText(url);
    setToolTip(URL());
}

void CHyperLink::SetVisited(bool visited)
{
    m_visited = visited;
    Restyle();
}

void CHyperLink::SetUnderline(int32_t mode)
{
    m_underline = mode;
    Restyle();
}

void CHyperLink::Restyle()
{
    QPalette colours = palette();
    // Hover wins over visited, so a visited link under the pointer shows red.
    QRgb colour = m_hover ? kHoverColour : m_visited ? kVisitedColour : kLinkColour;
    colours.setColor(QPalette::WindowText, QColor(colour));
    setPalette(colours);
    QFont face = font();
    face.setUnderline(m_underline == kUnderlineAlways || (m_underline == kUnderlineHover && m_hover));
    setFont(face);
}

void CHyperLink::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    Restyle();
    QLabel::enterEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event)
{
    m_hover = false;
    Restyle();
    QLabel::leaveEvent(event);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the label cancels the click, as it does on a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnClicked();
    QLabel::mouseReleaseEvent(event);
}

bool CHyperLink::OnClicked()
{
    m_hover = false;
    const bool opened = OpenHyperlink(URL());
    // A failed open keeps any earlier visited state.
    m_visited = m_visited || opened;
    Restyle();
    return opened;
}

bool OpenHyperlink(const QString& link)
{
    const QUrl url = QUrl::fromUserInput(link);
    if (url.isValid() && QDesktopServices::openUrl(url))
        return true;
    QApplication::beep();
    ShowMessageBox(("Unable to open hyperlink:\n\n" + link).toUtf8().constData(), "Vellumor",
                   MessageBoxIcon::Warning);
    return false;
}
