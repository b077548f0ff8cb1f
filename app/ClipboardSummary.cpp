/*
 * Keeps one clipboard summary until the clipboard reports a change, then asks the clipboard again
 * on the next call.
 */
#include "app/ClipboardSummary.h"

#include "editor/FormulaClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace {

ClipboardSummary Kept;
bool KeptValid = false;
// The clipboard whose changes clear the answers; a new application object
// brings a new one.
QPointer<QClipboard> Watched;

void Watch(QClipboard* clipboard)
{
    // A different clipboard object drops the kept answers and gets its own change hook.
    if (Watched == clipboard)
        return;
    Watched = clipboard;
    KeptValid = false;
    QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [] { KeptValid = false; });
}

}  // namespace

ClipboardSummary CurrentClipboardSummary()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    Watch(clipboard);
    if (KeptValid)
        return Kept;
    // The summary is reset first, so a clipboard with no data reports neither image nor text.
    Kept = ClipboardSummary{};
    Kept.canPaste = ClipboardCanPaste();
    if (const QMimeData* data = clipboard->mimeData()) {
        Kept.hasImage = data->hasImage();
        Kept.hasText = data->hasText();
    }
    KeptValid = true;
    return Kept;
}
