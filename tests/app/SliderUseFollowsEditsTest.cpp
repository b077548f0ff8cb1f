// Whether any line uses the slider variable is kept between edits rather
// than looked up on every idle pass; the kept answer, and the Play button
// that shows it, must follow every way a line changes: typing, deleting,
// Undo, a new line, another slider variable, and a document opened.
#include "support/MainWindowDriver.h"

#include "app/CMainFrame.h"
#include "app/CNewGraphBar.h"
#include "document/DocState.h"

#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The kept answer and the Play button both say `uses` within a few passes.
::testing::AssertionResult Shows(MainWindowDriver& window, bool uses)
{
    QAbstractButton* play = window.Frame()->GraphBar()->Button(CNewGraphBar::IdPlay);
    const bool settled = window.RunUntil(
        [&] { return window.Doc()->AnyLineUsesSliderVariable() == uses && play->isEnabled() == uses; }, 10);
    if (settled)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << (uses ? "a use" : "no use") << ", kept answer "
                                         << window.Doc()->AnyLineUsesSliderVariable() << ", Play enabled "
                                         << play->isEnabled();
}

TEST(SliderUseFollowsEditsTest, TheKeptAnswerFollowsTypingDeletingAndUndo)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    ASSERT_EQ(window.Doc()->SliderVariable, 'n');
    window.TypeEquation("y=x");
    EXPECT_TRUE(Shows(window, false));

    // Typed into the line being edited, with nothing else changing.
    window.Type("+n");
    EXPECT_TRUE(Shows(window, true));
    window.Type("{BS}");
    EXPECT_TRUE(Shows(window, false));
    window.Type("{C-z}");
    EXPECT_TRUE(Shows(window, true));

    // A second line that uses it, then the first line loses it: one line is
    // enough.
    window.Type("{RET}y=2n");
    EXPECT_TRUE(Shows(window, true));
    window.TypeEquation("{END}{BS}{BS}");
    EXPECT_TRUE(Shows(window, true));

    // Another slider variable, set without a recompute: the same lines now
    // use it or not.
    window.Doc()->SliderVariable = 'q';
    EXPECT_FALSE(window.Doc()->AnyLineUsesSliderVariable());
    window.Doc()->SliderVariable = 'n';
    EXPECT_TRUE(window.Doc()->AnyLineUsesSliderVariable());
}

TEST(SliderUseFollowsEditsTest, AnOpenedDocumentIsCountedAfresh)
{
    QTemporaryDir folder;
    const struct {
        const char* text;
        bool uses;
    } cases[] = {
        {"Vellumor 4;Expr y=x;Expr y=n*x^2;", true},
        {"Vellumor 4;Expr y=x;Expr y=sin(x);", false},
        {"Vellumor 4;Expr n=3;", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString path = folder.filePath("slider.vlf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(path));
        EXPECT_TRUE(Shows(window, c.uses));
    }
}

}  // namespace
