#include "platform/WindowNote.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace {

// Room kept between a note and the window's edges.
constexpr int kNoteMargin = 4;

// Places the note again when its widget moves, hides it when the widget
// loses the keys or goes.
class NoteFollower : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The note, a child of its window, and its follower, a child of the note:
// both go with the window.
QPointer<QLabel> Note;
QPointer<NoteFollower> Follower;
QPointer<QWidget> Anchor;
QPoint AnchorAt;
// Hidden with its widget, to come back with it.
bool HiddenWithAnchor = false;

void PlaceNote()
{
    QWidget* window = Note ? Note->parentWidget() : nullptr;
    if (!window || !Anchor)
        return;
    const QRect area = window->rect().adjusted(kNoteMargin, kNoteMargin, -kNoteMargin, -kNoteMargin);
    if (area.isEmpty()) {
        Note->hide();
        return;
    }
    // One line where the window is wide enough, else wrapped to its width.
    const int frame = 2 * (Note->frameWidth() + Note->margin() + Note->indent() + 2);
    const int line = QFontMetrics(Note->font()).horizontalAdvance(Note->text()) + frame;
    const int width = std::min(line, area.width());
    const QSize size(width, Note->heightForWidth(width));
    const int anchorTop = Anchor->mapTo(window, QPoint(0, 0)).y();
    Note->setGeometry(PlaceNoteInside(Anchor->mapTo(window, AnchorAt), anchorTop, size, area));
}

bool NoteFollower::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Anchor || !Note)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (Note->isVisible())
            PlaceNote();
        break;
    case QEvent::FocusOut:
        HiddenWithAnchor = false;
        Note->hide();
        break;
    case QEvent::Hide:
        HiddenWithAnchor = HiddenWithAnchor || Note->isVisible();
        Note->hide();
        break;
    case QEvent::Show:
        if (HiddenWithAnchor) {
            HiddenWithAnchor = false;
            PlaceNote();
            Note->show();
        }
        break;
    default: break;
    }
    return false;
}

}  // namespace

QRect PlaceNoteInside(const QPoint& at, int anchorTop, const QSize& note, const QRect& window)
{
    QPoint place = at;
    if (place.y() + note.height() > window.bottom() + 1 && anchorTop - note.height() >= window.top())
        place.setY(anchorTop - note.height());
    place.setX(std::max(window.left(), std::min(place.x(), window.right() + 1 - note.width())));
    place.setY(std::max(window.top(), std::min(place.y(), window.bottom() + 1 - note.height())));
    return QRect(place, note);
}

void ShowWindowNote(QWidget* anchor, const QPoint& at, const QString& text)
{
    QWidget* window = anchor->window();
    if (!Note || Note->parentWidget() != window) {
        delete Note;
        Note = new QLabel(window);
        // A tool tip's colours and font, on a child of the window rather
        // than a window of its own that the screen, not the window, bounds.
        Note->setPalette(QToolTip::palette());
        Note->setFont(QToolTip::font());
        Note->setForegroundRole(QPalette::ToolTipText);
        Note->setBackgroundRole(QPalette::ToolTipBase);
        Note->setAutoFillBackground(true);
        Note->setFrameStyle(QFrame::Box | QFrame::Plain);
        Note->setMargin(2);
        Note->setWordWrap(true);
        Note->setTextFormat(Qt::PlainText);
        Note->setAttribute(Qt::WA_TransparentForMouseEvents);
        Note->setFocusPolicy(Qt::NoFocus);
        Follower = new NoteFollower;
        Follower->setParent(Note);
        Anchor = nullptr;
    }
    if (Anchor != anchor) {
        if (Anchor)
            Anchor->removeEventFilter(Follower);
        Anchor = anchor;
        anchor->installEventFilter(Follower);
    }
    AnchorAt = at;
    HiddenWithAnchor = false;
    Note->setText(text);
    PlaceNote();
    Note->raise();
    Note->show();
}

void HideWindowNote()
{
    HiddenWithAnchor = false;
    if (Note)
        Note->hide();
}

QString ShownWindowNote()
{
    return Note && Note->isVisible() ? Note->text() : QString();
}

QRect ShownWindowNoteGeometry()
{
    if (!Note || !Note->isVisible())
        return {};
    return QRect(Note->mapToGlobal(QPoint(0, 0)), Note->size());
}
