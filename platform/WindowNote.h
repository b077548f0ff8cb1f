// A short note under a widget, drawn as a tool tip is but inside the
// widget's window, over its panes: a long note wraps to the window's width
// and a note near an edge moves in from it (above the widget when it does
// not fit below), so it never hangs past a small window. It follows the
// widget as the widget moves and goes when the widget loses the keys or
// is hidden.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// Shows text with its top-left corner at `at` (anchor's coordinates).
void ShowWindowNote(QWidget* anchor, const QPoint& at, const QString& text);
void HideWindowNote();
// The note shown now; empty when none is.
QString ShownWindowNote();
// Where the shown note stands, in global coordinates (empty when none is).
QRect ShownWindowNoteGeometry();

// The note's place, in the coordinates of `window`: at `at`, moved inside
// `window`; above `anchorTop` when it does not fit below it.
QRect PlaceNoteInside(const QPoint& at, int anchorTop, const QSize& note, const QRect& window);
