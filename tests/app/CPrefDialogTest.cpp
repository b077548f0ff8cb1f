/*
 * Tests the preferences dialog against a DocState. Edits preview straight onto the document,
 * OnCancel puts back the values it held, and OnOK stores preferences that LoadPreferences reads
 * back. A preview and a cancel each clear the document's graphs once. Settings go to a temporary
 * folder so that stored preferences stay within the test.
 */
#include "app/CPrefDialog.h"
#include "app/Preferences.h"
#include "document/DocState.h"
#include "document/DocumentGraphSet.h"
#include "support/TestApp.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CPrefDialogTest, PreviewsOnTheDocumentCancelRestoresItAndOkStoresThePreferences)
{
    TestApp();
    QTemporaryDir dir;
    // The user-scope settings point at the temporary folder, so OnOK's writes and the later
    // LoadPreferences touch only this test's files.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    SetDefaultPreferences();
    DocState doc;
    doc.SignificantDigits = 9;
    doc.FontSizes = 30;
    {
        CPrefDialog dialog(&doc);
        EXPECT_FALSE(dialog.IsChanged());
        // Digits 0 and 15 are refused, 14 taken; the font size keeps 6-72.
        for (const char* text : {"0", "15", "abc"}) {
            dialog.m_digits->setText(QString::fromLatin1(text));
            dialog.OnSettingChanged();
            // Each refused text leaves the document at its earlier 9 digits.
            EXPECT_EQ(doc.SignificantDigits, 9) << text;
        }
        dialog.m_digits->setText(QStringLiteral("14"));
        dialog.m_fontSize->setText(QStringLiteral("73"));
        dialog.m_showGraph->setCurrentIndex(1);
        dialog.OnSettingChanged();
        dialog.OnSelchangeBackground(2);
        EXPECT_EQ(doc.SignificantDigits, 14);
        // In the same change, 14 digits is taken but 73 is outside 6-72, so the font size stays at
        // 30.
        EXPECT_EQ(doc.FontSizes, 30);
        EXPECT_TRUE(doc.StackPanes);
        EXPECT_EQ(doc.BackgroundType, 0);
        // Background entry 2 previews as type 0 with BackgroundColor[1] at 128; the cancel below
        // brings back type 1.
        EXPECT_EQ(doc.BackgroundColor[1], 128);
        EXPECT_TRUE(dialog.IsChanged());
        dialog.OnCancel();
        EXPECT_EQ(doc.SignificantDigits, 9);
        EXPECT_FALSE(doc.StackPanes);
        EXPECT_EQ(doc.BackgroundType, 1);
    }
    {
        CPrefDialog dialog(&doc);
        dialog.OnRestoreDefaults();
        // The defaults are 6 digits, font size 24 and the Room background, all previewed at once.
        EXPECT_EQ(doc.SignificantDigits, 6);
        EXPECT_EQ(doc.FontSizes, 24);
        EXPECT_EQ(dialog.m_background->currentText(), QStringLiteral("Room"));
        dialog.m_fontSize->setText(QStringLiteral("40"));
        dialog.OnOK();
    }
    // Reset in memory first, so the 40 and 6 checked next can come only from what OnOK stored.
    SetDefaultPreferences();
    ASSERT_TRUE(LoadPreferences());
    EXPECT_EQ(GetPreferences().mainFontSize, 40);
    EXPECT_EQ(GetPreferences().significantDigits, 6);
}

// Counts the clearings the dialog asks for.
struct CountingGraphs : DocumentGraphSet {
    int cleared = 0;
    // Counts each call instead of clearing anything.
    void ClearAllGraphs() override { ++cleared; }
};

TEST(CPrefDialogTest, EachPreviewClearsTheGraphsToMakeThemAgain)
{
    TestApp();
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    SetDefaultPreferences();
    DocState doc;
    CountingGraphs graphs;
    doc.Graphs = &graphs;
    {
        CPrefDialog dialog(&doc);
        dialog.m_digits->setText(QStringLiteral("8"));
        dialog.OnSettingChanged();
        EXPECT_EQ(graphs.cleared, 1);
        dialog.OnCancel();
        EXPECT_EQ(graphs.cleared, 2);
    }
    // graphs is destroyed before doc, so doc must not keep pointing at it.
    doc.Graphs = nullptr;
}

// Tab walks the fields in the order they are shown, top to bottom.
TEST(CPrefDialogTest, TabFollowsTheFieldsAsShown)
{
    TestApp();
    DocState doc;
    CPrefDialog dialog(&doc);
    const QWidget* shown[] = {dialog.m_digits, dialog.m_showGraph, dialog.m_background, dialog.m_font,
                              dialog.m_fontSize};
    for (size_t i = 0; i + 1 < std::size(shown); ++i) {
        const QWidget* next = shown[i]->nextInFocusChain();
        // Skips widgets without tab focus, such as labels, so only the fields are compared.
        while (next && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, shown[i + 1]) << i;
    }
}

}  // namespace
