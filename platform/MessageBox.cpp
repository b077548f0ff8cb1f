/*
 * Shows message boxes, non-modal notice boxes and yes/no/cancel questions. Each one is first
 * offered to a test hook and otherwise built as a toolkit box, placed by BoxOwner over a window
 * and kept centred there by a FollowOwner filter. With no application, or off the interface
 * thread, the text goes to stderr and a fixed answer comes back. NoticeBoxes remembers the notices
 * still open so that CloseNoticeBoxes can take them all down.
 */
#include "platform/MessageBox.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QThread>

#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Guards Hook and ChoiceHook. Each hook runs while this lock is held, and std::mutex is not
// recursive, so a hook must not set a hook or show a box through these functions.
std::mutex HookLock;
// The notice boxes shown and not closed yet (user-interface thread only).
std::vector<QPointer<QMessageBox>> NoticeBoxes;
MessageBoxHook Hook;
MessageChoiceHook ChoiceHook;

// None, and any value outside the enum, falls through to no icon.
QMessageBox::Icon ToQtIcon(MessageBoxIcon icon)
{
    switch (icon) {
    case MessageBoxIcon::Information: return QMessageBox::Information;
    case MessageBoxIcon::Warning: return QMessageBox::Warning;
    case MessageBoxIcon::Error: return QMessageBox::Critical;
    case MessageBoxIcon::Question: return QMessageBox::Question;
    case MessageBoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// The window a box is centred on: the dialog that asks, else the active
// window, else the program's main window. A tool window (the key palette)
// stands beside its window: the box goes over that window.
QWidget* BoxOwner()
{
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    // Climbs out of tool windows: with the key palette active and an editor window as its parent,
    // the box goes over the editor; a tool with no parent ends the climb and is used as it is.
    while (owner && owner->windowType() == Qt::Tool && owner->parentWidget())
        owner = owner->parentWidget()->window();
    if (owner)
        return owner;
    QWidget* anyWindow = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Only visible, unminimised, plain windows qualify: a main window wins at once, else the
        // first such window found, else null and the box has no owner.
        if (!top->isVisible() || top->isMinimized() || top->windowType() != Qt::Window)
            continue;
        if (qobject_cast<QMainWindow*>(top))
            return top;
        if (!anyWindow)
            anyWindow = top;
    }
    return anyWindow;
}

// A box stays centred on its window while the window moves: at an open the
// window system places the frame after the reader's message was made over
// it, which then stood where the frame was first put, away from it.
class FollowOwner : public QObject {
public:
    // Made a child of the box, so the box deletes it and the filter never outlives the box it
    // moves.
    FollowOwner(QMessageBox* box, QWidget* owner) : QObject(box), box_(box), owner_(owner)
    {
        owner->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Puts the box's centre on the frame's centre: with the owner's frame centred at (600,
        // 400) and a 300 by 200 box, whose rect centre is (149, 99), the box moves to (451, 301).
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && owner_ && box_->isVisible())
            box_->move(owner_->frameGeometry().center() - box_->rect().center());
        // Never consumes the event, so the owner still handles its own move or resize.
        return false;
    }

private:
    QMessageBox* box_;
    // A QPointer, so an owner destroyed while the box is open reads as null and the filter stops
    // moving the box.
    QPointer<QWidget> owner_;
};

// A message where no box can be shown.
void SayOnTerminal(const QString& caption, const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> hold(HookLock);
    Hook = std::move(hook);
}

bool ShowMessageBox(const std::u16string& text, const std::u16string& caption, MessageBoxIcon icon,
                    MessageBoxButtons buttons)
{
    {
        std::lock_guard<std::mutex> hold(HookLock);
        if (Hook)
            return Hook(text, caption, icon, buttons);
    }
    QString qText = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    QString qCaption = QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size()));
    // Boxes are widgets: only the user-interface thread of a running
    // application may show one.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        SayOnTerminal(qCaption, qText);
        // Without a box, only an OK-only box answers true, as it offers no other answer; a box
        // that asks for a choice gets false, the answer that does nothing.
        return buttons == MessageBoxButtons::Ok;
    }
    const QMessageBox::StandardButtons choices = buttons == MessageBoxButtons::OkCancel
                                                     ? (QMessageBox::Ok | QMessageBox::Cancel)
                                                 : buttons == MessageBoxButtons::YesNo ? (QMessageBox::Yes | QMessageBox::No)
                                                                                       : QMessageBox::Ok;
    try {
        QWidget* owner = BoxOwner();
        QMessageBox box(ToQtIcon(icon), qCaption, qText, choices, owner);
        if (owner)
            new FollowOwner(&box, owner);
        // Runs a nested event loop until the box is closed; the box on the stack is destroyed
        // after the return, and its filter with it.
        const int answer = box.exec();
        return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
    } catch (const std::bad_alloc&) {
        // Memory too short for the box (its icons, the theme's settings):
        // the message still reaches the terminal, the answer the safe one.
        SayOnTerminal(qCaption, qText);
        return buttons == MessageBoxButtons::Ok;
    }
}

void ShowNoticeBox(const std::u16string& text, const std::u16string& caption, MessageBoxIcon icon)
{
    {
        std::lock_guard<std::mutex> hold(HookLock);
        if (Hook) {
            Hook(text, caption, icon, MessageBoxButtons::Ok);
            return;
        }
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    const QString qText = QString::fromStdU16String(text);
    const QString qCaption = QString::fromStdU16String(caption);
    if (!app || QThread::currentThread() != app->thread()) {
        SayOnTerminal(qCaption, qText);
        return;
    }
    try {
        QWidget* owner = BoxOwner();
        // Held in a unique_ptr until shown, so a bad_alloc thrown while the box is set up deletes
        // it; release then leaves ownership to WA_DeleteOnClose.
        auto box = std::make_unique<QMessageBox>(ToQtIcon(icon), qCaption, qText, QMessageBox::Ok, owner);
        if (owner)
            new FollowOwner(box.get(), owner);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setAttribute(Qt::WA_ShowWithoutActivating);
        box->setWindowModality(Qt::NonModal);
        // Drops entries whose box has already closed and been deleted, so the list holds only open
        // notices instead of growing with every notice shown.
        std::erase_if(NoticeBoxes, [](const QPointer<QMessageBox>& shown) { return shown.isNull(); });
        NoticeBoxes.emplace_back(box.get());
        box.release()->show();
    } catch (const std::bad_alloc&) {
        SayOnTerminal(qCaption, qText);
    }
}

void CloseNoticeBoxes()
{
    // Closing deletes each box through WA_DeleteOnClose; the QPointer test skips any box the
    // reader has closed already.
    for (const QPointer<QMessageBox>& box : NoticeBoxes)
        if (box)
            box->close();
    NoticeBoxes.clear();
}

void SetMessageChoiceHook(MessageChoiceHook hook)
{
    std::lock_guard<std::mutex> hold(HookLock);
    ChoiceHook = std::move(hook);
}

MessageBoxAnswer AskYesNoCancel(const std::u16string& text, const std::u16string& caption)
{
    {
        std::lock_guard<std::mutex> hold(HookLock);
        // The choice hook is asked before the box hook and receives only the text, not the
        // caption.
        if (ChoiceHook)
            return ChoiceHook(text);
        if (Hook)
            return Hook(text, caption, MessageBoxIcon::Question, MessageBoxButtons::YesNoCancel) ? MessageBoxAnswer::Yes
                                                                                                 : MessageBoxAnswer::No;
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Off the interface thread the question is not shown at all, not even on the terminal.
    if (!app || QThread::currentThread() != app->thread())
        return MessageBoxAnswer::Cancel;
    QWidget* owner = BoxOwner();
    QMessageBox box(QMessageBox::Question,
                    QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size())),
                    QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner);
    if (owner)
        new FollowOwner(&box, owner);
    const int answer = box.exec();
    // Any other result, such as closing the box with its close button, counts as Cancel.
    return answer == QMessageBox::Yes ? MessageBoxAnswer::Yes
           : answer == QMessageBox::No ? MessageBoxAnswer::No
                                       : MessageBoxAnswer::Cancel;
}

bool ShowMessageBox(const std::string& utf8Text, const std::string& utf8Caption, MessageBoxIcon icon,
                    MessageBoxButtons buttons)
{
    QString t = QString::fromUtf8(utf8Text.data(), static_cast<qsizetype>(utf8Text.size()));
    QString c = QString::fromUtf8(utf8Caption.data(), static_cast<qsizetype>(utf8Caption.size()));
    // Converted to UTF-16 and passed on, so both overloads share the hooks and the thread rules.
    return ShowMessageBox(t.toStdU16String(), c.toStdU16String(), icon, buttons);
}
