// The main window's menu bar, which keeps its titles' measures through its
// first show, places and draws its titles as the toolkit's menu bar does,
// whatever changed while it was hidden.
#include "app/CMenuBar.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace c_menu_bar {

// The titles each test window gets. The '&' mnemonic marks are part of the text, so both bars
// measure exactly the same strings.
const char* const kTitles[] = {"&File", "&Edit", "&Math", "&Text", "T&able", "&Graph", "E&xamples", "&Demo", "&Help"};

// Owns the frame. The bar is a non-owning pointer to the bar inside it, valid for as long as the
// frame lives. Moving a Window moves the unique_ptr but not the frame it points to, so the bar
// pointer stays valid after MakeWindow returns.
struct Window {
    std::unique_ptr<QMainWindow> frame = std::make_unique<QMainWindow>();
    QMenuBar* bar = nullptr;
};

Window MakeWindow(bool own, int width)
{
    Window window;
    // The custom bar is installed before menuBar() is read, so the titles go into it. Without
    // this, menuBar() gives the toolkit's own bar, which is the reference the tests compare
    // against.
    if (own)
        window.frame->setMenuBar(new CMenuBar(window.frame.get()));
    window.bar = window.frame->menuBar();
    for (const char* title : kTitles)
        window.bar->addMenu(QString::fromLatin1(title));
    // The height is the same in every case; only the width varies between cases.
    window.frame->resize(width, 200);
    return window;
}

bool Show(Window& window)
{
    window.frame->show();
    // Returns false if the window is not exposed in time. Callers assert on this, so the
    // comparison never runs against a bar that was never shown.
    return QTest::qWaitForWindowExposed(window.frame.get());
}

// What a person sees of the bar: where each title is, whether the overflow
// button shows, and the bar's pixels.
void ExpectSameBar(Window& own, Window& plain, const std::string& what)
{
    const QList<QAction*> ownTitles = own.bar->actions(), plainTitles = plain.bar->actions();
    // The title counts must match before the index loop, or indexing plainTitles could run past
    // its end.
    ASSERT_EQ(ownTitles.size(), plainTitles.size()) << what;
    for (qsizetype i = 0; i < ownTitles.size(); ++i)
        EXPECT_EQ(own.bar->actionGeometry(ownTitles[i]), plain.bar->actionGeometry(plainTitles[i]))
            << what << ": title " << i;
    const auto overflow = [](const Window& window) {
        // The toolkit's overflow button is found by its object name. A missing button and a hidden
        // one both count as no overflow.
        const auto* button = window.bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        return button && button->isVisible();
    };
    EXPECT_EQ(overflow(own), overflow(plain)) << what;
    EXPECT_EQ(own.bar->size(), plain.bar->size()) << what;
    // Grabbing renders each bar to an image, which catches differences in drawing that geometry
    // and size alone would miss.
    EXPECT_EQ(own.bar->grab().toImage(), plain.bar->grab().toImage()) << what;
}

TEST(CMenuBarTest, TitlesShowAsTheToolkitsBarShowsThem)
{
    TestApp();
    // Each width builds a fresh pair of windows, so no state carries over from one width to the
    // next.
    for (int width : {900, 600, 240, 90}) {
        Window own = MakeWindow(true, width);
        Window plain = MakeWindow(false, width);
        ASSERT_TRUE(Show(own));
        ASSERT_TRUE(Show(plain));
        ExpectSameBar(own, plain, "width " + std::to_string(width));
    }
}

TEST(CMenuBarTest, WhatChangesWhileTheBarIsHiddenShowsWhenItShowsAgain)
{
    TestApp();
    const struct {
        const char* name;
        std::function<void(Window&)> change;
    } changes[] = {
        {"a title added", [](Window& w) { w.bar->addMenu(QStringLiteral("&Window")); }},
        {"a title renamed", [](Window& w) { w.bar->actions().first()->setText(QStringLiteral("&Document")); }},
        {"a title hidden", [](Window& w) { w.bar->actions()[2]->setVisible(false); }},
        {"the window narrowed", [](Window& w) { w.frame->resize(200, 200); }},
        {"the window widened", [](Window& w) { w.frame->resize(1100, 200); }},
        {"a larger font", [](Window& w) {
             QFont font = w.bar->font();
             font.setPointSize(font.pointSize() + 6);
             w.bar->setFont(font);
         }},
        {"right to left", [](Window& w) { w.bar->setLayoutDirection(Qt::RightToLeft); }},
    };
    for (const auto& change : changes) {
        // Each change is tried twice: once with only the bar hidden, and once with the whole
        // window hidden.
        for (bool wholeWindow : {false, true}) {
            Window own = MakeWindow(true, 700);
            Window plain = MakeWindow(false, 700);
            ASSERT_TRUE(Show(own));
            ASSERT_TRUE(Show(plain));
            for (Window* window : {&own, &plain}) {
                (wholeWindow ? static_cast<QWidget*>(window->frame.get()) : window->bar)->hide();
                // Both windows get the same change between hide and show, so the bar's class is
                // the only difference left to compare.
                change.change(*window);
                (wholeWindow ? static_cast<QWidget*>(window->frame.get()) : window->bar)->show();
            }
            // Showing a hidden frame again needs a fresh wait for exposure before its pixels are
            // grabbed.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(own.frame.get()));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(plain.frame.get()));
            ExpectSameBar(own, plain, std::string(change.name) + (wholeWindow ? " (window hidden)" : " (bar hidden)"));
        }
    }
}

// A change before the bar first shows is measured too.
TEST(CMenuBarTest, WhatChangesBeforeTheFirstShowShows)
{
    TestApp();
    Window own = MakeWindow(true, 700);
    Window plain = MakeWindow(false, 700);
    // Renames the first title, adds a tenth, and narrows the window from 700 to 500, all before
    // either bar has been measured on screen.
    for (Window* window : {&own, &plain}) {
        window->bar->actions().first()->setText(QStringLiteral("&Document"));
        window->bar->addMenu(QStringLiteral("&Window"));
        window->frame->resize(500, 200);
    }
    ASSERT_TRUE(Show(own));
    ASSERT_TRUE(Show(plain));
    ExpectSameBar(own, plain, "changed before showing");
}

}  // namespace c_menu_bar
