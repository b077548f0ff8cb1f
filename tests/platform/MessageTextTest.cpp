/*
 * Pins down message texts looked up by number through GetMessageText and the way ShowMessageCode
 * shows one. The table fixes exact texts, including codes that share the internal-error text,
 * codes with an empty text and an out-of-range code; the second test fixes the lengths and first
 * lines of the long demonstration scripts. ShowMessageCode is checked through the message-box
 * hook, which records text and caption.
 */
#include "platform/MessageBox.h"
#include "platform/MessageText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MessageTextTest, Table)
{
    struct Row {
        int code;
        const char16_t* text;
    } rows[] = {
        {0, u"Internal Error"},
        {60, u"Internal Error"},
        {73, u"Internal Error"},
        {70, u"No digit of the value could be proven; an interval shown in its place holds it"},
        {71, u"not proven"},
        {72, u"No digit of the value could be proven"},
        {66, u"The value is undefined: a function in this line has a pole at its argument"},
        {67, u"The value is undefined: an integral in this line diverges"},
        {68, u"The value is undefined: a matrix in this line is singular and has no inverse"},
        {69, u"Only the digits shown could be proven in the time allowed"},
        {62, u"Can't graph equations using the table column '%1' as a variable"},
        {63, u"out of range"},
        {-5, u"Internal Error"},
        {38, u"Vellumor tells apart at most 65,280 different names, its own function names included, and they are "
             u"all in use. Names past that, such as further table column headings, are not recognised."},
        {46, u"Sorry, Vellumor was unable to open this file because there is not enough memory. Quitting "
             u"other applications may enable the file to be opened."},
        {52, u""},
        {56, u""},
        {1, u"Undefined in the region shown"},
        {30, u"Use \"y\" instead of \"f(x)\"."},
        {35, u"[false, true]"},
        {36, u"There is not enough memory available to draw the requested graph. Quitting other "
             u"applications may enable the graph to be drawn."},
        {41, u"Sorry, Vellumor does not recognize this file. It was either damaged or it is not a "
             u"Vellumor file."},
        {49, u"Rendering error."},
        {50, u"e\t'This is an example from the Examples menu.'\n"},
    };
    // Each text is compared whole, so a change of one character in any table text fails here.
    for (const Row& row : rows)
        EXPECT_EQ(std::u16string(GetMessageText(row.code)), row.text) << row.code;
}

TEST(MessageTextTest, TextsKeepTheirShape)
{
    // The demonstration scripts have their full lengths.
    const struct {
        // Exact lengths catch a script cut short or run together with its neighbour without
        // repeating thousands of characters.
        int code;
        size_t length;
    } scripts[] = {{50, 47}, {51, 350}, {53, 2133}, {54, 1918}, {55, 1031}, {57, 1236}, {58, 1055}, {59, 1503}};
    for (const auto& s : scripts)
        EXPECT_EQ(std::u16string(GetMessageText(s.code)).size(), s.length) << s.code;
    std::u16string newer = GetMessageText(47);
    // rfind with a start of 0 matches only at the beginning, so this is a starts-with test; the
    // text must begin with this line and two carriage returns.
    EXPECT_EQ(newer.rfind(u"This document cannot be opened because it was created by a newer version "
                          u"of Vellumor.\r\r",
                          0),
              0u);
    struct Opening {
        int code;
        const char16_t* first;
    } openings[] = {
        {53, u"y=x^2%\t\t\t'To graph a 2D curve, type a function of x, starting with y=.'\n"},
        {54, u"Hz=xy\t\t\t\t\t\t\t'To graph a 3D surface, type a function of x and y, starting with z=.'\n"},
        {55, u"x^2%+y^2%<2^2%\t\t\t'Inequalities are relations in x and y, like this circle.'\n"},
        {57, u"V1T1\t'A point is has zero dimensions: no length, no area, no volume.'\n"},
        {59, u"y=e^x\t'Here we have the familiar exponential function of a real variable.'\n"},
    };
    // Only the first line of each script is fixed; the rest is held by its length above.
    for (const Opening& o : openings)
        EXPECT_EQ(std::u16string(GetMessageText(o.code)).rfind(o.first, 0), 0u) << o.code;
}

TEST(MessageTextTest, ShowMessageCodeUsesTheProgramTitle)
{
    std::u16string text, caption;
    // Captures what would be shown; it must be a plain box with only an OK button.
    SetMessageBoxHook([&](const std::u16string& t, const std::u16string& c, MessageBoxIcon icon,
                          MessageBoxButtons buttons) {
        text = t;
        caption = c;
        EXPECT_EQ(icon, MessageBoxIcon::None);
        EXPECT_EQ(buttons, MessageBoxButtons::Ok);
        return true;
    });
    ShowMessageCode(49);
    // Cleared at once so later tests show real boxes again.
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(text, u"Rendering error.");
    // The caption is the program title, not anything chosen by the caller.
    EXPECT_EQ(caption, u"Vellumor");
}

}  // namespace
