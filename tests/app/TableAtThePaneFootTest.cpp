// A table typed at the foot of a short equation pane in a small window: the
// pane scrolls to the cell being typed into, however the table came (a new
// table, a new row, the next cell), and the note about a heading that is
// no name stays inside the window rather than hanging past its edge.
#include "support/MainWindowDriver.h"

#include "app/CMainFrame.h"
#include "editor/COndrelView.h"
#include "platform/WindowNote.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

TEST(TableAtThePaneFoot, TheCellTypedIntoIsShownAndItsNoteStaysInTheWindow)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(QString(), 540, 400));
    window.TypeEquation(QStringLiteral("y=x{C-RET}y=2x{C-RET}y=3x{C-RET}y=4x{C-RET}y=5x{C-RET}y=6x{C-RET}y=7x"));
    window.Pass();
    COndrelView* pane = window.EquationWindow();
    ASSERT_GT(pane->ScrollLimit(), 0) << "the lines fit: the pane is not short";

    // The box of the cell typed into lies inside the pane.
    auto expectCellShown = [&](const char* step) {
        window.Pass();
        auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(box, nullptr) << step << ": no cell box has the keys";
        ASSERT_TRUE(box->isVisible()) << step;
        const QRect shown(box->mapTo(pane, QPoint(0, 0)), box->size());
        EXPECT_TRUE(pane->rect().contains(shown)) << step << ": the cell at " << shown.y() << ".." << shown.bottom()
                                                  << " in a pane " << pane->height() << " high";
    };
    window.Type(QStringLiteral("{CS-t}9th,10th,11th,12th"));
    expectCellShown("new table");

    // The heading is no name: its note, long for the window, wraps and
    // stays inside the window's area.
    EXPECT_TRUE(ShownWindowNote().contains(QStringLiteral("\"9th,10th,11th,12th\" is not a name")))
        << ShownWindowNote().toStdString();
    const QRect note = ShownWindowNoteGeometry();
    const QRect area = window.Frame()->geometry();
    EXPECT_TRUE(area.contains(note)) << "note " << note.x() << "," << note.y() << " " << note.width() << "x"
                                     << note.height() << " in the window " << area.x() << "," << area.y() << " "
                                     << area.width() << "x" << area.height();
    EXPECT_GT(note.height(), QFontMetrics(QToolTip::font()).height() * 3 / 2) << "one line, wider than the window";

    const struct {
        const char* keys;
        const char* step;
    } steps[] = {
        {"\t1", "the first row"},
        {"\n2\n3\n4\n5\n6", "rows below"},
        {"^^^", "rows back up"},
        {"\n\n\n\n\n\n7", "a new row at the end"},
    };
    for (const auto& s : steps) {
        window.TypeCells(QString::fromLatin1(s.keys));
        expectCellShown(s.step);
    }
}

// The place of a note: below its widget where it fits, else above it,
// and moved in from the window's edges.
TEST(TableAtThePaneFoot, ANoteIsPlacedInsideItsWindow)
{
    const QRect window(0, 0, 300, 200);
    const struct {
        QPoint at;
        int anchorTop;
        QSize note;
        QRect expected;
    } cases[] = {
        {{10, 50}, 30, {100, 20}, {10, 50, 100, 20}},     // fits below
        {{250, 50}, 30, {100, 20}, {200, 50, 100, 20}},   // moved in from the right
        {{-20, 50}, 30, {100, 20}, {0, 50, 100, 20}},     // and from the left
        {{10, 190}, 170, {100, 20}, {10, 150, 100, 20}},  // above the widget
        {{10, 190}, 10, {100, 20}, {10, 180, 100, 20}},   // no room above: up from the bottom
        {{10, 50}, 30, {400, 20}, {0, 50, 400, 20}},      // wider than the window: its left edge
    };
    for (const auto& c : cases) {
        const QRect place = PlaceNoteInside(c.at, c.anchorTop, c.note, window);
        EXPECT_EQ(place, c.expected) << c.at.x() << "," << c.at.y() << " -> " << place.x() << "," << place.y();
    }
}

}  // namespace
