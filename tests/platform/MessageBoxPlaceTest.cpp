#include "platform/MessageBox.h"

#include "support/TestApp.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QMessageBox* ShownNotice()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
            return box;
    return nullptr;
}

// A message stands on its window's middle, and stays there when the window
// system moves or sizes the window after the message was made: at an open
// the reader's message was made before the frame had its place, and stood
// where the frame was first put.
TEST(MessageBoxPlace, AMessageStaysOnItsWindowAsTheWindowIsPlaced)
{
    TestApp();
    QMainWindow frame;
    frame.setGeometry(0, 0, 500, 400);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ShowNoticeBox(u"The file holds a line that could not be read.", u"Vellumor", MessageBoxIcon::Warning);
    QMessageBox* box = ShownNotice();
    ASSERT_NE(box, nullptr);
    const struct {
        QRect place;
    } moves[] = {{QRect(300, 200, 500, 400)}, {QRect(40, 500, 700, 300)}, {QRect(600, 50, 560, 420)}};
    for (const auto& m : moves) {
        frame.setGeometry(m.place);
        QApplication::processEvents();
        const QPoint off = box->frameGeometry().center() - frame.frameGeometry().center();
        EXPECT_LE(off.manhattanLength(), 4) << m.place.x() << "," << m.place.y() << ": off by " << off.x() << ","
                                            << off.y();
    }
    CloseNoticeBoxes();
}

}  // namespace
