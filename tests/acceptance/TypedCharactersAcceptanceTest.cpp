// What a person types with a keyboard of any country, a compose key or a
// character map, and what they paste from another program, means what it
// shows: x² is a square, ∞ infinity, ½ a half, é a letter, alpha the Greek
// letter, arcsin the inverse sine; a character with no meaning says so.
// Everything goes through the real window's keys and clipboard.
#include "support/LinearText.h"
#include "support/MainWindowDriver.h"
#include "support/PaneComparison.h"
#include "support/StoredViewMapping.h"
#include "support/WindowExpectations.h"

#include "document/DocState.h"
#include "document/DocumentReader.h"
#include "editor/COndrelView.h"
#include "editor/CaretGeometry.h"
#include "editor/EditorCommands.h"
#include "editor/EditorStateLife.h"
#include "editor/UndefinedLetters.h"
#include "formula/CopyTree.h"
#include "formula/ExactValue.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/ViewMapping.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kTypedPi = 3.141592653589793;

class TypedCharacters : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.Start()); }

    DocState* Doc() { return window.Doc(); }

    std::string Line(int32_t index) { return EquationLineText(Doc(), index); }

    // The value a line shows, read back as a number; NaN when it shows none.
    double Value(int32_t index)
    {
        const std::u16string shown = window.ShownValue(index, 30);
        const size_t equals = shown.find(u'=');
        if (equals == std::u16string::npos)
            return std::nan("");
        return QString::fromStdU16String(shown.substr(equals + 1)).trimmed().toDouble();
    }

    void ExpectCurve(const std::string& step, const std::function<double(double)>& f)
    {
        ExpectTrueCurve(window, step, f);
    }

    // A new empty line, typed into.
    int32_t TypeLine(const QString& keys)
    {
        if (Doc()->Lines.count == 0 || !Doc()->CurrentFormula() ||
            GetEditorRoot(Doc()->CurrentFormula())->kind != KindPlaceholder)
            window.Type(QStringLiteral("{C-RET}"));
        window.Type(keys);
        return Doc()->currentLine;
    }

    MainWindowDriver window;
};

// What each typed line holds, and the value it shows where it shows one:
// worked out here from the mathematics, not from the program.
struct TypedCase {
    const char* keys;
    const char* text;       // the formula's linear text
    std::optional<double> value;
};

TEST_F(TypedCharacters, EachCharacterAndNameIsReadAsWhatItShows)
{
    const TypedCase cases[] = {
        // Superscripts and subscripts: a compose key's or AltGr's digits.
        {"3\u00b2", "3^2", 9},
        {"2\u207b\u00b9", "2^(-1)", 0.5},
        {"2\u00b9\u2070", "2^10", 1024},
        {"x\u207b\u00b9", "x^(-1)", std::nullopt},
        {"2\u207d\u00b9\u207a\u00b9\u207e", "2^(1+1)", 4},
        {"x\u2081+1", "x_1+1", std::nullopt},
        {"\u221e", "inf", std::nullopt},
        {"2\u00b7\u03c0", "2*pi", 2 * kTypedPi},
        {"3\u22c54", "3*4", 12},
        {"f\u2032", "prime(f)", std::nullopt},
        {"\u00bd", "1/2", 0.5},
        {"2\u00bd", "(2+1/2)", 2.5},
        {"\u00be+\u2153", "3/4+1/3", 0.75 + 1.0 / 3},
        {"\u00e9+\u00fc", "'\u00e9'+'\u00fc'", 2},
        // Names.
        {"arcsin(0.5)", "asin((0.5))", std::asin(0.5)},
        {"arccos(0.5)", "acos((0.5))", std::acos(0.5)},
        {"arctan(1)", "atan((1))", std::atan(1.0)},
        {"arsinh(1)", "asinh((1))", std::asinh(1.0)},
        {"arcosh(2)", "acosh((2))", std::acosh(2.0)},
        {"artanh(0.5)", "atanh((0.5))", std::atanh(0.5)},
        {"arcsinh 1", "asinh(1)", std::asinh(1.0)},
        {"log10(1000)", "log((1000),10)", 3},
        {"log10 100", "log(100,10)", 2},
        {"log 100", "log(100)", 2},
        {"10 mod 4", "mod((10,4))", 2},
        {"x mod 3", "mod((x,3))", std::nullopt},
        {"a sin x", "a*sin(x)", std::nullopt},
        {"2 alpha", "2*'\u03b1'", std::nullopt},
        {"epsilon", "'\u03b5'", std::nullopt},
        {"theta+eta+beta+zeta", "theta+'\u03b7'+'\u03b2'+'\u03b6'", std::nullopt},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.keys);
        const int32_t line = TypeLine(QString::fromUtf8(c.keys));
        EXPECT_EQ(Line(line), c.text);
        if (c.value) {
            const double shown = Value(line);
            EXPECT_NEAR(shown, *c.value, 1e-5 * std::max(1.0, std::fabs(*c.value)));
        }
    }
    EXPECT_TRUE(window.messages.empty());
    MainWindowDriver::Keep(window.EquationWindow()->grab().toImage(), QStringLiteral("typed-characters"));
}

// Every Greek letter by name, small and capital: the alphabet's order
// gives the code points (U+03B1 on, U+0391 on, each skipping the final
// sigma's place). theta, phi and pi stay the named symbols they were.
TEST_F(TypedCharacters, EveryGreekLetterIsTypedByName)
{
    const char* const names[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta",
                                 "iota", "kappa", "lambda", "mu", "nu", "xi", "omicron", "pi",
                                 "rho", "sigma", "tau", "upsilon", "phi", "chi", "psi", "omega"};
    for (int capital = 0; capital < 2; ++capital) {
        for (int i = 0; i < 24; ++i) {
            std::string name = names[i];
            if (capital)
                name[0] = static_cast<char>(name[0] - 'a' + 'A');
            SCOPED_TRACE(name);
            const int32_t line = TypeLine(QString::fromStdString(name));
            const bool symbol = !capital && (name == "theta" || name == "phi" || name == "pi");
            const char16_t letter = static_cast<char16_t>((capital ? 0x0391 : 0x03B1) + i + (i >= 17 ? 1 : 0));
            const std::string expected = symbol ? name : "'" + QString(QChar(letter)).toStdString() + "'";
            EXPECT_EQ(Line(line), expected);
        }
    }
}

// Letters the document defines nowhere, typed side by side, are each 1, and
// the line says which they are.
TEST_F(TypedCharacters, UndefinedLettersSideBySideAreNamed)
{
    const int32_t ab = TypeLine(QStringLiteral("y=abx"));
    EXPECT_EQ(UndefinedLettersNote(Doc(), Doc()->Lines[ab]), u"a, b are not defined: each stands for 1.");
    // A space or a product sign between them, one undefined letter beside a
    // graphing variable, or a definition: nothing to say.
    for (const char* keys : {"y=a b x", "y=a*bx", "y=cx", "k=2", "y=kkx"}) {
        SCOPED_TRACE(keys);
        const int32_t line = TypeLine(QString::fromUtf8(keys));
        EXPECT_EQ(UndefinedLettersNote(Doc(), Doc()->Lines[line]), u"");
    }
    // A definition typed on a later line names a, so b stands alone; the
    // same line renamed to w, and a is undefined again.
    TypeLine(QStringLiteral("a=3"));
    EXPECT_EQ(UndefinedLettersNote(Doc(), Doc()->Lines[ab]), u"");
    window.Type(QStringLiteral("{HOME}{R}{BS}w"));
    ASSERT_EQ(Line(Doc()->currentLine), "w=3");
    EXPECT_EQ(UndefinedLettersNote(Doc(), Doc()->Lines[ab]), u"a, b are not defined: each stands for 1.");
}

// A letter of another alphabet is a name as a Latin letter is: the
// variables panel lists it at 1. One that looks like a Latin letter with a
// meaning here is named in the line's note: Cyrillic а after a = 2 is not
// a (а + 1 is 2, not 3), Cyrillic х is not the graphing variable x.
TEST_F(TypedCharacters, ALookAlikeOfADefinedLatinLetterIsNamed)
{
    TypeLine(QStringLiteral("a=2"));
    const struct {
        const char* keys;
        const char16_t* note;
    } cases[] = {
        {"\u0430+1", u"\u0430 (U+0430) looks like a but is another letter: it is not defined and stands for 1."},
        {"y=\u0445", u"\u0445 (U+0445) looks like x but is another letter: it is not defined and stands for 1."},
        {"\u0430\u0440+\u0430", u"\u0430, \u0440 are not defined: each stands for 1. "
                                u"\u0430 (U+0430) looks like a but is another letter: it is not defined and stands for 1."},
        // Turkish dotless i where a US keyboard has i: sin and pi typed so.
        {"s\u0131n", u"s, \u0131 are not defined: each stands for 1. "
                         u"\u0131 (U+0131) looks like i but is another letter: it is not defined and stands for 1."},
        {"p\u0131", u"p, \u0131 are not defined: each stands for 1. "
                     u"\u0131 (U+0131) looks like i but is another letter: it is not defined and stands for 1."},
        // Its Latin twin, a letter that looks like none, or one whose twin
        // means nothing here (b): no note.
        {"a+1", u""},
        {"\u0436+1", u""},
        {"\u0432+1", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const int32_t line = TypeLine(QString::fromUtf8(c.keys));
        EXPECT_EQ(UndefinedLettersNote(Doc(), Doc()->Lines[line]), std::u16string(c.note));
    }
    EXPECT_NEAR(Value(1), 2, 1e-12);
    EXPECT_NEAR(Value(6), 3, 1e-12);
    // The panel lists the letters of the other alphabet as it lists b.
    TypeLine(QStringLiteral("y=b x"));
    ASSERT_TRUE(window.Draw());
    std::u16string listed;
    for (int32_t i = 0; i < Doc()->Variables->count; ++i) {
        const uint32_t key = static_cast<uint32_t>((*Doc()->Variables)[i].key);
        EXPECT_EQ((*Doc()->Variables)[i].value, 1);
        listed += key < 256 ? std::u16string(1, static_cast<char16_t>(key)) : std::u16string(SymbolName(key));
    }
    for (const char16_t letter : {u'\u0430', u'\u0445', u'\u0440', u'\u0436', u'\u0432', u'b'})
        EXPECT_NE(listed.find(letter), std::u16string::npos) << static_cast<int>(letter);
    EXPECT_EQ(listed.find(u'a'), std::u16string::npos);
}

// Typed graphs: y=x² is the parabola, y = a sin x the sine (a is 1), and
// y=∞ is not the line y = 1 a letter worth 1 would draw.
TEST_F(TypedCharacters, TypedCharactersGraphAsTheyShow)
{
    window.TypeEquation(QStringLiteral("y=x\u00b2"));
    ASSERT_TRUE(window.Draw());
    ExpectCurve("square", [](double x) { return x * x; });
    window.Type(QStringLiteral("{C-a}{DEL}y=a sin x"));
    ASSERT_TRUE(window.Draw());
    ExpectCurve("a-sine", [](double x) { return std::sin(x); });
    window.Type(QStringLiteral("{C-a}{DEL}y=\u221e"));
    window.Type(QStringLiteral("{RET}"));
    ASSERT_TRUE(window.WaitForGraphs());
    const QImage pane = window.GraphPane();
    const ViewMapping m = StoredViewMapping(*window.View2D());
    const PixelMask one = TrueCurve(pane.width(), pane.height(), -m.originX / m.scaleX,
                                    (pane.width() - m.originX) / m.scaleX, [&](double x) { return ToPane(m, x, 1.0); });
    EXPECT_LT(ComparePane(pane, one, 1).drawn, 20) << "y=\u221e drew a line";
}

// A key or character with no meaning in a formula is refused with a
// message that names it, and the formula stays as it was.
TEST_F(TypedCharacters, AKeyWithNoMeaningIsRefusedByName)
{
    for (const char* keys : {"%", "\u2030", "$"}) {
        SCOPED_TRACE(keys);
        window.messages.clear();
        const int32_t line = TypeLine(QStringLiteral("x+1"));
        window.Type(QString::fromUtf8(keys));
        EXPECT_EQ(Line(line), "x+1");
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_NE(QString::fromStdU16String(window.messages[0]).indexOf(QString::fromUtf8(keys)), -1);
    }
    // Inside a name being typed too; a quoted text takes any character.
    const struct {
        const char* keys;
        const char* line;
        size_t messages;
    } within[] = {{"{C-'}ab\u2014c", "'abc'", 1}, {"sin{L}\u2014", "'sin'", 1}, {"{C-'}ab\u2192c", "'abc'", 1}, {"\"ab\u2192c", "\"ab\u2192c\"", 0}};
    for (const auto& c : within) {
        SCOPED_TRACE(c.keys);
        window.messages.clear();
        const int32_t line = TypeLine(QString::fromUtf8(c.keys));
        EXPECT_EQ(Line(line), c.line);
        EXPECT_EQ(window.messages.size(), c.messages);
    }
}

// The box naming a refused character takes no keys and stays while typing
// goes on, so that a fast typist still reads what was left out; the next
// refused character's box takes its place.
TEST_F(TypedCharacters, TheRefusedCharacterBoxStaysWhileTypingGoesOn)
{
    SetMessageBoxHook(nullptr);
    const auto boxesShown = [] {
        QStringList shown;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                shown << box->text();
        }
        return shown;
    };
    const int32_t line = TypeLine(QStringLiteral("x+"));
    window.Type(QStringLiteral("\u2030"));
    EXPECT_TRUE(window.RunUntil([&] { return boxesShown().size() == 1; }));
    window.Type(QStringLiteral("1"));
    window.Run(50);
    ASSERT_EQ(boxesShown().size(), 1);
    EXPECT_TRUE(boxesShown()[0].contains(QStringLiteral("U+2030")));
    EXPECT_EQ(Line(line), "x+1");
    window.Type(QStringLiteral("\u2192"));
    EXPECT_TRUE(window.RunUntil([&] { return boxesShown().size() == 1 && boxesShown()[0].contains(u"U+2192"); }));
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(top))
            top->close();
    }
}

// Every dash and minus sign, and every arrow, typed or pasted: a minus
// between the terms it stands between (2–3 is 2 − 3, as word processors
// write it) or refused by name, never left out without a word nor read as
// another key (→ is not the Right key). The cases are every character
// Unicode calls a dash, the arrows' blocks and each row of the key table
// that types a minus, so a sign added to either is walked too.
TEST_F(TypedCharacters, EveryDashAndArrowIsAMinusOrNamed)
{
    std::vector<char32_t> signs;
    for (char32_t c = 0x80; c < 0x20000; ++c) {
        if (QChar::category(c) == QChar::Punctuation_Dash)
            signs.push_back(c);
    }
    for (const auto& [first, last] : {std::pair<char32_t, char32_t>{0x2190, 0x21FF}, {0x27F0, 0x27FF},
                                      {0x2900, 0x297F}, {0x2B00, 0x2B11}}) {
        for (char32_t c = first; c <= last; ++c)
            signs.push_back(c);
    }
    std::vector<char32_t> minusRows;
    for (const KeyTableEntry* row = KeyTable; row->command != 0; ++row) {
        if (row->command == 4118 && row->character > 0x7F) {
            minusRows.push_back(row->character);
        }
    }
    for (char32_t c : minusRows) {
        if (std::find(signs.begin(), signs.end(), c) == signs.end())
            signs.push_back(c);
    }
    // Sure members of each side, whatever the table holds.
    for (char32_t c : {U'\u2013', U'\u2212', U'\u2010', U'\u2012', U'\uFF0D'})
        EXPECT_NE(std::find(minusRows.begin(), minusRows.end(), c), minusRows.end()) << std::hex << static_cast<uint32_t>(c);
    for (char32_t c : {U'\u2014', U'\u2015', U'\u2192', U'\u21D2', U'\u2194'})
        EXPECT_EQ(std::find(minusRows.begin(), minusRows.end(), c), minusRows.end()) << std::hex << static_cast<uint32_t>(c);

    for (char32_t c : signs) {
        const QString sign = QString::fromUcs4(&c, 1);
        const QString code = QStringLiteral("(U+%1)").arg(static_cast<uint>(c), 4, 16, QChar(u'0')).toUpper();
        const bool minus = std::find(minusRows.begin(), minusRows.end(), c) != minusRows.end();
        SCOPED_TRACE(code.toStdString());
        window.messages.clear();
        const int32_t typed = TypeLine(QStringLiteral("2") + sign + QStringLiteral("3"));
        QApplication::clipboard()->setText(QStringLiteral("y=2x") + sign + QStringLiteral("1"));
        const int32_t pasted = TypeLine(QStringLiteral("{C-v}"));
        if (minus) {
            EXPECT_TRUE(window.messages.empty());
            EXPECT_EQ(Line(typed), "2-3");
            EXPECT_EQ(Value(typed), 2.0 - 3.0);
            EXPECT_EQ(Line(pasted), "y=2*x-1");
            continue;
        }
        EXPECT_EQ(Line(typed), "23");
        EXPECT_EQ(Line(pasted), "?");
        ASSERT_EQ(window.messages.size(), 2u);
        for (const std::u16string& message : window.messages)
            EXPECT_NE(QString::fromStdU16String(message).indexOf(code), -1) << QString::fromStdU16String(message).toStdString();
    }
}

// Plain text from another program pastes as its keys type it; where
// written text ends an exponent or a denominator, the keys take Right.
TEST_F(TypedCharacters, PastedTextIsTheFormulaItsKeysType)
{
    struct PasteCase {
        const char* text;
        const char* keys;  // null: the text itself
    };
    const PasteCase cases[] = {
        {"y=3x^2+2", "y=3x^2{R}+2"},
        {"3x", nullptr},
        {"y=2(x+1)", nullptr},
        {"y=sin x", nullptr},
        {"x<=1", nullptr},
        {"x\u00b2+y\u00b2=1", nullptr},
        {"2\u00b7\u03c0", nullptr},
        {"\u03c0", nullptr},
        {"3\u00d74\u00f72", nullptr},
        {"y=1/2x", "y=1/2{R}x"},
        {"y=e^(-x)+1", "y=e^(-x){R}+1"},
        {"y=\u221ax+1", "y=\u221ax{R}+1"},
        {"y=a sin x", nullptr},
        {"alpha+\u00bd", nullptr},
        {"arcsin(x) + log10(x)", nullptr},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.text);
        window.messages.clear();
        const int32_t typed = TypeLine(QString::fromUtf8(c.keys ? c.keys : c.text));
        QApplication::clipboard()->setText(QString::fromUtf8(c.text));
        const int32_t pasted = TypeLine(QStringLiteral("{C-v}"));
        EXPECT_TRUE(window.messages.empty());
        EXPECT_NE(Line(pasted), "?");
        EXPECT_EQ(Line(pasted), Line(typed));
    }
}

// Text from a web page or a document pastes as its keys type it: a space
// of any width (thin, narrow no-break, no-break, em, ideographic) is a
// space, soft hyphens and zero-width characters are left out, and a
// character still refused is named with its code, so that one that shows
// nothing is named too.
TEST_F(TypedCharacters, PastedWebTextReadsEverySpaceAsASpace)
{
    const struct {
        const char* text;
        const char* keys;
    } cases[] = {
        {"y\u2009=\u20093x\u2009+\u20091", "y=3x+1"},
        {"y\u202f=\u202fa\u2009sin\u2009x", "y=a sin x"},
        {"2\u00a0\u00b7\u00a0\u03c0", "2\u00b7\u03c0"},
        {"x\u00ad+\u200b1\u2060", "x+1"},
        {"\ufeffy=x\u3000+\u20032\u200d", "y=x+2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        window.messages.clear();
        const int32_t typed = TypeLine(QString::fromUtf8(c.keys));
        QApplication::clipboard()->setText(QString::fromUtf8(c.text));
        const int32_t pasted = TypeLine(QStringLiteral("{C-v}"));
        EXPECT_TRUE(window.messages.empty()) << QString::fromStdU16String(window.messages[0]).toStdString();
        EXPECT_EQ(Line(pasted), Line(typed));
    }
    for (const char* refused : {"\u2030", "\u2028"}) {
        SCOPED_TRACE(refused);
        window.messages.clear();
        const int32_t line = TypeLine(QString());
        QApplication::clipboard()->setText(QStringLiteral("x\u2009+") + QString::fromUtf8(refused) + QStringLiteral("1"));
        window.Type(QStringLiteral("{C-v}"));
        EXPECT_EQ(Line(line), "?");
        ASSERT_EQ(window.messages.size(), 1u);
        const QString code = QStringLiteral("(U+%1)").arg(QString::fromUtf8(refused).at(0).unicode(), 4, 16, QChar(u'0')).toUpper();
        EXPECT_NE(QString::fromStdU16String(window.messages[0]).indexOf(code), -1)
            << QString::fromStdU16String(window.messages[0]).toStdString();
    }
}

// Letters of the mathematical alphabets (italic, bold, script, double-struck,
// the Greek and digits among them) and fullwidth forms, typed or pasted,
// are the plain letters they are styles of: 𝑥 + 1 is x + 1 and a paste of
// 𝑘𝑥 with k defined is k times x, not two names worth 1.
TEST_F(TypedCharacters, StyledLettersAreThePlainLettersTheyShow)
{
    TypeLine(QStringLiteral("k=3"));
    const struct {
        const char* styled;
        const char* plain;
    } cases[] = {
        {"\U0001D465+1", "x+1"},           // mathematical italic x
        {"\U0001D431\u00b2", "x\u00b2"},   // bold x
        {"\U0001D458\U0001D465", "kx"},    // italic k x
        {"\U0001D7D0\U0001D458", "2k"},    // bold digit two
        {"\u210E+\U0001D4BD", "h+h"},       // Planck's italic h, script h
        {"\U0001D6FC+\U0001D6D1", "\u03b1+\u03c0"},  // italic alpha, bold pi
        {"\u211D+\U0001D53C", "R+E"},       // double-struck R and E
        {"\uFF58\uFF0B\uFF11", "x+1"},      // fullwidth
        {"\uFF08\uFF12\uFF0B\uFF13\uFF09\uFF0F\uFF15", "(2+3)/5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        window.messages.clear();
        const int32_t typed = TypeLine(QString::fromUtf8(c.plain));
        const int32_t keyed = TypeLine(QString::fromUtf8(c.styled));
        QApplication::clipboard()->setText(QString::fromUtf8(c.styled));
        const int32_t pasted = TypeLine(QStringLiteral("{C-v}"));
        EXPECT_TRUE(window.messages.empty());
        EXPECT_NE(Line(typed), "?");
        EXPECT_EQ(Line(keyed), Line(typed));
        EXPECT_EQ(Line(pasted), Line(typed));
        EXPECT_EQ(UndefinedLettersNote(Doc(), Doc()->Lines[pasted]), UndefinedLettersNote(Doc(), Doc()->Lines[typed]));
    }
    // k times x with x left a letter: the value of 𝑘 ⋅ 2 pasted is 6.
    QApplication::clipboard()->setText(QStringLiteral("\U0001D458\u22C5\U0001D7F8"));
    const int32_t product = TypeLine(QStringLiteral("{C-v}"));
    EXPECT_NEAR(Value(product), 3.0 * 2.0, 1e-12);
}

// What a spreadsheet's cell or a web page offers only as markup pastes as
// the text it shows, raised text as an exponent and lowered text as an
// index; markup that shows no text is refused with a message saying so,
// and the line is left as it was.
TEST_F(TypedCharacters, PastedWebMarkupIsReadAsTheTextItShows)
{
    const struct {
        const char* html;
        const char* keys;
    } cases[] = {
        {"<p>x<sup>2</sup>+1</p>", "x^2{R}+1"},
        {"<html><body><table><tr><td>3.5</td></tr></table></body></html>", "3.5"},
        {"<span style=\"font-family:serif\">y = 2<i>x</i> &minus; 1</span>", "y=2x\u22121"},
        {"<p>a<sub>1</sub>+a<sub>2</sub></p>", "a{C-l}1{R}+a{C-l}2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        window.messages.clear();
        const int32_t typed = TypeLine(QString::fromUtf8(c.keys));
        auto* data = new QMimeData;
        data->setHtml(QString::fromUtf8(c.html));
        QApplication::clipboard()->setMimeData(data);
        const int32_t pasted = TypeLine(QStringLiteral("{C-v}"));
        EXPECT_TRUE(window.messages.empty());
        EXPECT_NE(Line(typed), "?");
        EXPECT_EQ(Line(pasted), Line(typed));
    }
    const int32_t line = TypeLine(QStringLiteral("7"));
    for (const char* html : {"<img src=\"formula.png\">", "<p>   </p>"}) {
        SCOPED_TRACE(html);
        window.messages.clear();
        auto* data = new QMimeData;
        data->setHtml(QString::fromUtf8(html));
        QApplication::clipboard()->setMimeData(data);
        window.Type(QStringLiteral("{C-v}"));
        EXPECT_EQ(Line(line), "7");
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_NE(QString::fromStdU16String(window.messages[0]).indexOf(QStringLiteral("web page")), -1)
            << QString::fromStdU16String(window.messages[0]).toStdString();
    }
}

// Numbers pasted as text are the numbers written: as long as a number's
// text holds (24 characters) they are read digit for digit, and one longer
// whose digits say more than its double is named and nothing is pasted,
// where it was rounded to a double (or cut at its 18th digit) without a
// word. The values are worked out here: whole numbers' differences.
TEST_F(TypedCharacters, PastedLongNumbersAreReadExactlyOrNamed)
{
    const struct {
        const char* text;
        double value;
    } read[] = {
        {"123456789012345678901234-123456789012345678901230", 4},
        {"1234567890123456789-1234567890123456780", 9},
        {"(1.0000000000000000000001-1)*10^22", 1},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.text);
        window.messages.clear();
        const int32_t line = TypeLine(QString());
        QApplication::clipboard()->setText(QString::fromUtf8(c.text));
        window.Type(QStringLiteral("{C-v}"));
        EXPECT_TRUE(window.messages.empty()) << QString::fromStdU16String(window.messages[0]).toStdString();
        EXPECT_EQ(Value(line), c.value) << Line(line);
    }
    for (const char* named : {"1234567890123456789012345-1234567890123456789012340", "3.0000000000000000000000000001-3",
                              "30!-265252859812191058636308480000000", "mod(123456789012345678901234567890,97)"}) {
        SCOPED_TRACE(named);
        window.messages.clear();
        const int32_t line = TypeLine(QString());
        QApplication::clipboard()->setText(QString::fromUtf8(named));
        window.Type(QStringLiteral("{C-v}"));
        EXPECT_EQ(Line(line), "?");
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_NE(QString::fromStdU16String(window.messages[0]).indexOf(QStringLiteral("longer than the 24")), -1)
            << QString::fromStdU16String(window.messages[0]).toStdString();
    }
}

// The exact value of a decimal's text: digits, a point and an exponent.
ExactRational DecimalValue(const std::string& text)
{
    ExactInteger digits = 0, scale = 1;
    size_t at = 0;
    bool afterPoint = false;
    for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
        if (text[at] == '.') {
            afterPoint = true;
            continue;
        }
        digits = digits * 10 + (text[at] - '0');
        if (afterPoint)
            scale *= 10;
    }
    ExactRational value(digits, scale);
    const long e = at < text.size() ? std::stol(text.substr(at + 1)) : 0;
    const ExactRational ten = 10;
    for (long i = 0; i < std::labs(e); ++i)
        value = e > 0 ? ExactRational(value * ten) : ExactRational(value / ten);
    return value;
}

// Numbers typed digit by digit, from one digit to the 24 a number keeps,
// and one cut back with Backspace: each is saved as a text whose value is
// the number typed to the last digit, and the file opened again saves the
// same bytes. The values are worked out here from the digits.
TEST_F(TypedCharacters, TypedNumbersOfEveryLengthAreSavedAndReopenedExactly)
{
    std::vector<std::pair<QString, std::string>> typed;  // keys, the number they type
    for (int n = 1; n <= 24; ++n) {
        std::string digits;
        for (int i = 0; i < n; ++i)
            digits.push_back(static_cast<char>('1' + (i * 7) % 9));
        typed.emplace_back(QString::fromStdString(digits), digits);
    }
    for (const char* number : {"0.5", "0.50", "007", "0.1000000000000000000001", "3.14159265358979323846"})
        typed.emplace_back(QString::fromUtf8(number), number);
    typed.emplace_back(QStringLiteral("123456789123456789123456") + QString(QStringLiteral("{BS}")).repeated(21),
                       "123");
    for (const auto& [keys, number] : typed)
        EXPECT_NE(Line(TypeLine(keys)), "?") << number;
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("numbers.vlf"));
    const QByteArray saved = window.Save(path);
    std::vector<std::string> written;
    for (const QByteArray& statement : saved.split('\r')) {
        if (statement.startsWith("Expr "))
            written.push_back(statement.mid(5, statement.indexOf(';') - 5).toStdString());
    }
    ASSERT_EQ(written.size(), typed.size()) << saved.toStdString();
    for (size_t i = 0; i < typed.size(); ++i)
        EXPECT_EQ(DecimalValue(written[i]), DecimalValue(typed[i].second)) << typed[i].second << " saved as " << written[i];
    window.Stop();
    ASSERT_TRUE(window.Start(path));
    QFile::remove(path);
    EXPECT_EQ(window.Save(path), saved);
}

// A formula's text read back: the same formula whether or not it keeps
// the brackets that were typed around a group (the text gives no way to
// tell them from the brackets it writes itself).
std::string Reread(const std::string& text)
{
    FormulaNode* tree = ParseFormulaBuffer(text.c_str(), text.size());
    const std::string again = tree ? LinearText(tree) : "<unread> " + text;
    FreeTree(tree);
    return again;
}

// Copy As Text writes what pastes back to the same formula.
TEST_F(TypedCharacters, CopyAsTextPastesBackToTheSameFormula)
{
    for (const char* keys : {"x^2{R}+1", "y=sin x", "alpha+1", "x mod 3", "log10(x)", "{CS-S}k", "x<=1", "2\u00bd",
                             "\u00e9+\u00fc", "sqrt x", "1/(x+1)", "f\u2032", "y=\u221e"}) {
        SCOPED_TRACE(keys);
        const int32_t typed = TypeLine(QString::fromUtf8(keys));
        window.Type(QStringLiteral("{C-a}{CS-C}"));
        const QString text = QApplication::clipboard()->text();
        const int32_t pasted = TypeLine(QStringLiteral("{C-v}"));
        EXPECT_EQ(Reread(Line(pasted)), Reread(Line(typed))) << "as text: " << text.toStdString();
        EXPECT_NE(Line(pasted), "?");
    }
}

// A number in scientific notation is copied as text as it is typed, which
// pastes back to the same value here and reads as that number elsewhere.
TEST_F(TypedCharacters, CopyAsTextWritesScientificNumbersAsTyped)
{
    const struct {
        const char* keys;
        const char* text;
        double value;
    } cases[] = {{"1.5e3", "1.5e3", 1500}, {"2.5E-3", "2.5e-3", 0.0025}, {"1e+30*2", "1e30*2", 2e30},
                 {"6.02e23+1", "6.02e23+1", 6.02e23 + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const int32_t typed = TypeLine(QString::fromUtf8(c.keys));
        window.Type(QStringLiteral("{C-a}{CS-C}"));
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.text);
        const int32_t pasted = TypeLine(QStringLiteral("{C-v}"));
        EXPECT_EQ(Line(pasted), Line(typed));
        EXPECT_NEAR(Value(pasted), c.value, 1e-9 * c.value) << Line(pasted);
    }
    EXPECT_TRUE(window.messages.empty());
}

// Selections as in a text field: Shift+Home and Shift+End reach the line's
// ends, Ctrl+Shift with an arrow takes the term beside the caret, and
// Shift with an arrow takes a number's digits and point one at a time. A
// letter or digit typed then replaces what is selected; an operator builds
// on it (3 selected and + typed gives (3 + □)), as the structure is typed.
TEST_F(TypedCharacters, AKeyTypedOverASelectionReplacesIt)
{
    const TypedCase cases[] = {
        {"2+3*4{S-HOME}5", "5", 5},
        {"2+3*4{HOME}{S-END}6", "6", 6},
        {"2+3*4{CS-L}5", "2+5", 7},
        {"2+3*4{CS-L}x", "2+x", std::nullopt},
        {"2*3+4{HOME}{CS-R}9", "9+4", 13},
        {"y=3x+1{CS-L}7", "y=3*x+7", std::nullopt},
        {"y=3x+1{L}{L}{CS-L}a", "y=a+1", std::nullopt},
        {"1+3.5{S-L}{S-L}{S-L}2", "1+2", 3},
        {"1+3.25{S-L}{S-L}9", "1+3.9", 4.9},
        {"1+3.25{S-L}{S-L}{S-L}9", "1+39", 40},
        {"y=3.5{S-L}{S-L}{S-L}a", "y=a", std::nullopt},
        {"2*3{S-L}5", "2*5", 10},
        {"2*3{S-L}+5", "2*(3+5)", 16},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.keys);
        const int32_t line = TypeLine(QString::fromUtf8(c.keys));
        EXPECT_EQ(Line(line), c.text);
        if (c.value) {
            EXPECT_NEAR(Value(line), *c.value, 1e-9 * std::fabs(*c.value));
        }
    }
    EXPECT_TRUE(window.messages.empty());
}

// A subscripted x or y given a number is a name as a₁ is: x₁ = 2 draws no
// line x = 2, and x₁ + 1 shows 3. With a graph variable beside it, y₂ is
// still a curve's name: y₂ = x² is the parabola.
TEST_F(TypedCharacters, ASubscriptedXGivenANumberIsAName)
{
    window.TypeEquation(QStringLiteral("x\u2081=2{C-RET}x\u2081+1{C-RET}y\u2081=-3{C-RET}y\u2081*x\u2081"));
    EXPECT_EQ(Line(0), "x_1=2");
    EXPECT_NEAR(Value(1), 3, 1e-12);
    EXPECT_NEAR(Value(3), -6, 1e-12);
    ASSERT_TRUE(window.Draw(0));
    // A number's definition may show its point on the x axis, never a line
    // across the pane.
    const QImage pane = window.GraphPane();
    const ViewMapping m = StoredViewMapping(*window.View2D());
    int across = 0;
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x)
            across += std::fabs(y - m.originY) > 8 && IsInk(pane.pixel(x, y));
    EXPECT_LT(across, 20) << "x\u2081 = 2 drew a line";
    window.Stop();
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("y\u2082=x\u00b2"));
    ASSERT_TRUE(window.Draw());
    ExpectCurve("parabola", [](double x) { return x * x; });
}

// A drag selects what it covers, the smallest term holding it, wherever in
// the gaps around the terms it starts and ends.
TEST_F(TypedCharacters, ADragSelectsTheTermsItCovers)
{
    const int32_t line = TypeLine(QStringLiteral("y=3x+1+sin(x){R}"));
    ASSERT_EQ(Line(line), "y=3*x+1+sin((x))");
    COndrelView* pane = window.EquationWindow();
    pane->repaint();
    window.Pass();
    EditorState* state = Doc()->Lines[line].formula;
    const FormulaNode* side = GetEditorRoot(state)->children[1];
    ASSERT_EQ(side->kind, KindSum);
    FloatRect first{0, 0, 0, 0}, second{0, 0, 0, 0};
    GetNodeBoxRect(side->children[0], first);
    GetNodeBoxRect(side->children[1], second);
    const int y = state->originV + static_cast<int>((first.top + first.bottom) / 2);
    // From the gap before 3 to the gap after 1, and from inside 3 to inside 1.
    const struct {
        float from, to;
    } drags[] = {{first.left - 2, second.right + 2}, {first.left + 1, second.right - 1}};
    for (const auto& d : drags) {
        const QPoint press(state->originH + static_cast<int>(d.from), y);
        const QPoint end(state->originH + static_cast<int>(d.to), y);
        QTest::mousePress(pane, Qt::LeftButton, {}, press);
        for (int x = press.x(); x <= end.x(); x += 3) {
            QMouseEvent move(QEvent::MouseMove, QPoint(x, y), pane->mapToGlobal(QPoint(x, y)), Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(pane, &move);
        }
        QTest::mouseRelease(pane, Qt::LeftButton, {}, end);
        window.Pass();
        window.Type(QStringLiteral("5"));
        EXPECT_EQ(Line(line), "y=5+sin((x))");
        window.Type(QStringLiteral("{C-z}"));
        ASSERT_EQ(Line(line), "y=3*x+1+sin((x))");
        pane->repaint();
        window.Pass();
    }
}

// Typeset text from another program (a backslash command, braces) pastes
// nothing and names what was not understood: never a name worth 1.
TEST_F(TypedCharacters, PastedTypesetTextIsRefusedByName)
{
    const struct {
        const char* text;
        const char* named;
    } cases[] = {{"\\frac{1}{2}", "\\frac"}, {"\\alpha+1", "\\alpha"}, {"2\\cdot 3", "\\cdot"}, {"x^{2}", "}"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        window.messages.clear();
        const int32_t line = TypeLine(QString());
        QApplication::clipboard()->setText(QString::fromUtf8(c.text));
        window.Type(QStringLiteral("{C-v}"));
        EXPECT_EQ(Line(line), "?");
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_NE(QString::fromStdU16String(window.messages[0]).indexOf(QString::fromUtf8(c.named)), -1)
            << QString::fromStdU16String(window.messages[0]).toStdString();
    }
}

// A number followed at once by e or E, a sign and digits is written in
// scientific notation; any other e is the constant. Typed or pasted, the
// line holds the same formula and shows the value worked out here.
TEST_F(TypedCharacters, ENotationIsTheNumberItWrites)
{
    constexpr double kE = 2.718281828459045;
    struct ENotationCase {
        const char* keys;
        double value;
    };
    const ENotationCase cases[] = {
        {"1.5e3", 1500},     {"2.5E-3", 0.0025},    {"1e+30", 1e30},       {"3e2", 300},
        {"1e3+1", 1001},     {"4e-2*5", 0.2},     {"6.02e23", 6.02e23},  {"2e", 2 * kE},
        {"2 e3", 6 * kE},    {"2e+1", 20},          {"2e^2{R}+1", 2 * kE * kE + 1},
    };
    for (const ENotationCase& c : cases) {
        SCOPED_TRACE(c.keys);
        const int32_t typed = TypeLine(QString::fromUtf8(c.keys));
        EXPECT_NEAR(Value(typed), c.value, 1e-5 * std::fabs(c.value)) << Line(typed);
        QApplication::clipboard()->setText(QString::fromUtf8(c.keys).remove(QStringLiteral("{R}")));
        const int32_t pasted = TypeLine(QStringLiteral("{C-v}"));
        EXPECT_NEAR(Value(pasted), c.value, 1e-5 * std::fabs(c.value)) << Line(pasted);
    }
    EXPECT_TRUE(window.messages.empty());
    MainWindowDriver::Keep(window.EquationWindow()->grab().toImage(), QStringLiteral("e-notation"));
}

// The value a line shows, copied and pasted into another line, is the same
// value there: its exponent is read as written.
TEST_F(TypedCharacters, AShownValuePastedBackIsTheSameValue)
{
    for (const char* keys : {"2^100", "2^(-40)", "7/3*10^15"}) {
        SCOPED_TRACE(keys);
        const int32_t line = TypeLine(QString::fromUtf8(keys));
        const std::u16string shown = window.ShownValue(line, 30);
        const size_t equals = shown.find(u'=');
        ASSERT_NE(equals, std::u16string::npos);
        const QString readout = QString::fromStdU16String(shown.substr(equals + 1)).trimmed();
        QApplication::clipboard()->setText(readout);
        const int32_t pasted = TypeLine(QStringLiteral("{C-v}"));
        EXPECT_EQ(Value(pasted), readout.toDouble()) << readout.toStdString() << " pasted as " << Line(pasted);
    }
}

// Cut, Escape, Backspace and Delete over a whole side of an equation leave
// its empty box: what is typed next is that side.
TEST_F(TypedCharacters, EmptyingASideKeepsTheEquation)
{
    for (const char* keys : {"y=5{S-L}{C-x}", "y=5{S-L}{ESC}", "y=5{S-L}{BS}", "y=5{S-L}{DEL}", "y<2{S-L}{C-x}",
                             "y<2{S-L}{ESC}"}) {
        SCOPED_TRACE(keys);
        const int32_t line = TypeLine(QString::fromUtf8(keys));
        const std::string emptied = Line(line);
        EXPECT_TRUE(emptied == "y=?" || emptied == "y<?") << emptied;
        window.Type(QStringLiteral("7"));
        EXPECT_EQ(Line(line), emptied.substr(0, 2) + "7");
    }
}

// Text holding a character no key types pastes nothing and names it.
TEST_F(TypedCharacters, PastedTextWithACharacterNoKeyTypesIsRefusedByName)
{
    window.TypeEquation(QString());
    QApplication::clipboard()->setText(QStringLiteral("x+\u2030+1"));
    window.Type(QStringLiteral("{C-v}"));
    EXPECT_EQ(Line(0), "?");
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_NE(QString::fromStdU16String(window.messages[0]).indexOf(QStringLiteral("\u2030")), -1);
}

}  // namespace

namespace {

// ∞ typed is infinity, in a value as alone: a number over it is 0, a
// number times it infinity.
TEST_F(TypedCharacters, InfinityTypedIsInfinityInAValue)
{
    const struct {
        const char* keys;
        const char* shown;
    } cases[] = {
        {"\u221e", "infinity"},     {"2\u221e", "infinity"},       {"1/\u221e", "0"},
        {"1/(\u221e+1", "0"},      {"-1/\u221e", "0"},            {"1/inf", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const int32_t line = TypeLine(QString::fromUtf8(c.keys));
        const QString shown = QString::fromStdU16String(window.ShownValue(line, 30));
        EXPECT_EQ(shown, QStringLiteral("= ") + QString::fromUtf8(c.shown)) << Line(line);
    }
}

}  // namespace
