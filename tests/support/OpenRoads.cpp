/*
 * Opens a file in a main window that is already running, in one of two ways. The first chooses
 * File > Open while Ctrl is held, with the file dialog answered by a hook. The second sends the
 * graph pane the drag-enter and drop events that a drag from a file manager delivers.
 */
#include "support/OpenRoads.h"

#include "support/MainWindowDriver.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/COndrelDoc.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

void DropOnGraphPane(MainWindowDriver& window, const QString& path)
{
    QWidget* pane = window.GraphWindow();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // The pane's centre, in the pane's own coordinates, which both events take.
    const QPoint at = pane->rect().center();
    // Sent before the drop, in the order a real drag delivers them, both carrying the same data.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane, &drop);
}

void OpenInWindow(MainWindowDriver& window, OpenRoad road, const QString& path)
{
    if (road == OpenRoad::FileOpenMenu) {
        // The hook answers every file dialog with path until it is set back to null once the menu
        // item has run.
        SetFileDialogHook([path](bool, const QString&, const QString&) { return path; });
        // Held, the file opens in this window instead of a new copy.
        QTest::keyPress(window.Frame()->windowHandle(), Qt::Key_Control, Qt::ControlModifier);
        // Without it the menu would start another copy of this program.
        if (!(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)) {
            ADD_FAILURE() << "Ctrl is not seen held";
            return;
        }
        EXPECT_TRUE(window.ChooseMenuItem(QStringLiteral("File"), QStringLiteral("Open...")));
        // Ctrl is released only after the menu item has run, so it is still held when the open
        // command reads the modifiers.
        QTest::keyRelease(window.Frame()->windowHandle(), Qt::Key_Control);
        SetFileDialogHook(nullptr);
        return;
    }
    // Every road other than the menu, CommandLine included, ends here as a drop.
    DropOnGraphPane(window, path);
}
