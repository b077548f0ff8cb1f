// A table of line values typed into the real window at Precision 14 (the
// most the settings allow), each against its true value worked out outside
// the program (mpmath at 50 digits, by tools/line-value-references from
// data/LineValueCases.txt into data/LineValueReferences.txt): cancellation,
// values past the range of doubles, poles, decimals in parameter lines,
// user functions, complex values on and off every branch cut, ends of
// functions' domains, floors of decimals, decimals longer than a double,
// besselj, comparisons of a root of 0 and integrals (oscillating up to 10^5
// periods, with jumps, singular or removable at an end, nested, divergent).
// Every digit shown must be true: the shown number lies within one unit of
// its last digit of the true value, and it shows all 14 digits unless the
// truth rounded to 14 digits ends in zeros, or a row marked least N (an
// integral whose second try needs more processor time than a slow machine
// gives it) at least N, what its first try proves on any machine; never an
// interval in place of digits owed. A true 0 shows 0, a pole or a divergent integral
// no number and its reason, an if whose condition fails no number and no
// reason, a comparison its truth, decided alike wherever it stands. A row marked held (a
// value whose proof may take more than its time) may show fewer digits,
// every one true, an interval that holds the value, or say that it could
// not be proven.
#include "support/DocumentPrecision.h"
#include "support/LinearText.h"
#include "support/MainWindowDriver.h"
#include "support/ShownDigits.h"

#include "document/DocState.h"
#include "app/CMainFrame.h"
#include "editor/COndrelView.h"
#include "platform/MessageText.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <boost/math/special_functions/gamma.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPrecision = 14;
// The messages that say why a value is undefined at a pole, why an
// integral has none, and the word for a value not proven.
constexpr int16_t kPoleReason = 66;
constexpr int16_t kDivergentReason = 67;
constexpr int16_t kNotProvenWord = 71;

struct Reference {
    std::string keys;
    // "pole", "divergent", "infinity", "undefined", "true", "false" or "value"
    std::string expected;
    ExactReal re = 0;
    ExactReal im = 0;
    bool held = false;
    // Calculate refuses a pole in a part of the line (a comparison's side).
    bool refused = false;
    // The digits owed: all the Precision asks, or as many as the proof's
    // first try backs where a later one needs more time than a slow
    // processor gives it (more may show, each true).
    int least = kPrecision;
};

std::vector<Reference> ReadReferences()
{
    std::vector<Reference> references;
    std::ifstream in(QT_TESTCASE_SOURCEDIR "/acceptance/data/LineValueReferences.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        Reference r;
        r.keys = fields[0];
        // Marks after the truth: held, refused, least N.
        for (;; fields.pop_back()) {
            if (fields.size() <= 2)
                break;
            if (fields.back() == "held" || fields.back() == "refused")
                (fields.back() == "held" ? r.held : r.refused) = true;
            else if (fields.back().rfind("least ", 0) == 0)
                r.least = std::stoi(fields.back().substr(6));
            else
                break;
        }
        if (fields.size() == 2) {
            r.expected = fields[1];
        } else if (fields.size() == 3) {
            r.expected = "value";
            r.re = ExactReal(fields[1]);
            r.im = ExactReal(fields[2]);
        } else {
            ADD_FAILURE() << "unreadable reference: " << line;
            continue;
        }
        references.push_back(r);
    }
    return references;
}

std::string TableNarrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

std::string JudgeHeldPart(const std::string& shown, const ExactReal& truth)
{
    return JudgeShownPart(shown, truth, 0);
}


class LineValueTable : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.Start()); }

    // The line shows the reference's truth: its digits true, a pole or
    // infinity named, a comparison's truth proven.
    void ExpectShows(const Reference& r, int32_t line)
    {
        DocState* doc = window.Doc();
        const std::string text = EditorText(doc->Lines[line].formula, true);
        const std::string shown = TableNarrow(window.ShownValue(line, 20));
        std::printf("%-44s %s\n", text.c_str(), shown.c_str());
        if (r.expected == "true" || r.expected == "false") {
            EXPECT_EQ(shown, TableNarrow(GetMessageText(r.expected == "true" ? 32 : 31))) << text;
            return;
        }
        if (shown.rfind("= ", 0) != 0) {
            ADD_FAILURE() << text << ": no value shown: '" << shown << "'";
            return;
        }
        const std::string value = shown.substr(2);
        if (r.expected == "pole" || r.expected == "divergent") {
            const int16_t reason = r.expected == "pole" ? kPoleReason : kDivergentReason;
            EXPECT_EQ(value, TableNarrow(GetMessageText(34))) << text;
            EXPECT_TRUE(window.RunUntil([&] { return doc->Lines[line].status == reason; })) << text;
        } else if (r.expected == "infinity") {
            EXPECT_EQ(value, TableNarrow(GetMessageText(33))) << text;
        } else if (r.expected == "undefined") {
            EXPECT_EQ(value, TableNarrow(GetMessageText(34))) << text;
            EXPECT_EQ(doc->Lines[line].status, 0) << text;
        } else if (!(r.held && value == TableNarrow(GetMessageText(kNotProvenWord)))) {
            const int least = r.held ? 0 : r.least;
            const auto judge = [least](const std::string& part, const ExactReal& truth) {
                return JudgeShownPart(part, truth, least);
            };
            EXPECT_EQ(JudgeValueText(value, r.re, r.im, judge), "") << text << " shows " << shown;
        }
    }

    MainWindowDriver window;
};

TEST_F(LineValueTable, EveryShownDigitIsTrue)
{
    const std::vector<Reference> references = ReadReferences();
    ASSERT_GE(references.size(), 60u);
    std::vector<int32_t> valueLines;
    bool first = true;
    for (const Reference& r : references) {
        if (first)
            QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
        else
            window.Type("{C-RET}");
        first = false;
        window.Type(QString::fromStdString(r.keys));
        valueLines.push_back(window.Doc()->Lines.count - 1);
    }
    window.Type("{RET}");
    ASSERT_TRUE(SetDocumentPrecision(window, kPrecision));
    for (size_t i = 0; i < references.size(); ++i)
        ExpectShows(references[i], valueLines[i]);
    for (const std::u16string& message : window.messages)
        ADD_FAILURE() << "message: " << TableNarrow(message);
}

// Calculate on each line writes the value the line shows, proven: the line
// shows its true value again after Calculate has replaced what it can (a
// pole refused with its message, a constant it does not finish left as
// its symbol), judged against the same truth.
TEST_F(LineValueTable, CalculateWritesTheTrueValueOfEachLine)
{
    const std::vector<Reference> references = ReadReferences();
    ASSERT_GE(references.size(), 60u);
    ASSERT_TRUE(SetDocumentPrecision(window, kPrecision));
    // Each row in a document of its own; a row of several lines has the
    // definitions of the rows before it typed first, as the first test's
    // one document holds them (q(x) = x a uses the a a row before defines).
    std::string definitions;
    for (const Reference& r : references) {
        SCOPED_TRACE(r.keys);
        window.Frame()->activateWindow();
        ASSERT_TRUE(window.RunUntil([&] { return QApplication::activeWindow() == window.Frame(); }));
        QTest::keyClick(window.EquationWindow(), Qt::Key_Backspace, Qt::ControlModifier);
        window.Pass();
        QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
        window.Pass();
        if (window.Doc()->SignificantDigits != kPrecision) {
            ASSERT_TRUE(SetDocumentPrecision(window, kPrecision));
        }
        const size_t lastLine = r.keys.rfind("{C-RET}");
        if (lastLine != std::string::npos && !definitions.empty())
            window.Type(QString::fromStdString(definitions));
        window.Type(QString::fromStdString(r.keys));
        if (lastLine != std::string::npos)
            definitions += r.keys.substr(0, lastLine) + "{C-RET}";
        const int32_t line = window.Doc()->currentLine;
        ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Select All")));
        window.Pass();
        window.messages.clear();
        ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Math"), QStringLiteral("Calculate")));
        window.Pass();
        ASSERT_EQ(window.Doc()->currentLine, line);
        ExpectShows(r, line);
        // Only a pole is refused, with its message; an integral, divergent
        // or not, keeps its form (its variable has no value), its ends
        // written only where exactly.
        EXPECT_EQ(window.messages.size(), r.expected == "pole" || r.refused ? 1u : 0u);
    }
}

// Numbers typed digit by digit at every length a number keeps, whole and
// with a decimal point, each less the same number with its last digits cut
// to zeros: the line shows those last digits, which no double of the long
// number holds, so a number taken as its double or rounded at any length
// shows another value. A digit past the longest is refused with its hint
// and the number keeps what was typed before it. The truths are worked out
// here from the digits.
TEST(LineValueTableTypedNumbers, EveryLengthANumberKeepsShowsItsTrueValue)
{
    constexpr int kLongest = 24;  // a number's text, in characters
    constexpr int kCut = 6;       // digits the line shows, all at the default precision
    const auto digits = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text.push_back(static_cast<char>('1' + (i * 7) % 9));
        return text;
    };
    struct Line {
        std::string keys;
        ExactReal truth;
    };
    std::vector<Line> lines;
    for (int n = 2; n <= kLongest; ++n) {
        // Whole: n digits less the same with its last k digits zeros.
        const int k = std::min(n - 1, kCut);
        const std::string whole = digits(n);
        lines.push_back({whole + "-" + whole.substr(0, n - k) + std::string(k, '0'), ExactReal(whole.substr(n - k))});
        // A decimal of n characters, its point after the first digit, less
        // the same with its last k digits gone.
        if (n >= 4) {
            const std::string d = digits(n - 1);
            const int places = n - 2, kept = std::min(places - 1, kCut);
            const std::string decimal = d.substr(0, 1) + "." + d.substr(1);
            lines.push_back({decimal + "-" + decimal.substr(0, n - kept),
                             ExactReal(d.substr(n - 1 - kept)) / pow(ExactReal(10), places)});
        }
    }
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
    std::vector<int32_t> typed;
    for (const Line& line : lines) {
        if (!typed.empty())
            window.Type("{C-RET}");
        window.Type(QString::fromStdString(line.keys));
        typed.push_back(window.Doc()->currentLine);
    }
    // One digit past the longest: refused with its hint, the number as it
    // was, and the line's value that of the longest.
    const std::string longest = digits(kLongest + 1);
    window.Type("{C-RET}");
    window.Type(QString::fromStdString(longest));
    const std::u16string hint(window.Doc()->StatusHint);
    EXPECT_EQ(hint, std::u16string(GetMessageText(75))) << "no word for the digit refused";
    window.Type(QString::fromStdString("-" + longest.substr(0, kLongest - kCut) + std::string(kCut, '0')));
    EXPECT_EQ(EditorText(window.Doc()->CurrentFormula()).substr(0, kLongest + 1), longest.substr(0, kLongest) + "-");
    lines.push_back({longest, ExactReal(longest.substr(kLongest - kCut, kCut))});
    typed.push_back(window.Doc()->currentLine);
    window.Type("{RET}");
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string shown = TableNarrow(window.ShownValue(typed[i], 30));
        SCOPED_TRACE(lines[i].keys);
        if (shown.rfind("= ", 0) != 0) {
            ADD_FAILURE() << "no value shown: '" << shown << "'";
            continue;
        }
        EXPECT_EQ(JudgeShownPart(shown.substr(2), lines[i].truth, kCut), "") << shown;
    }
    for (const std::u16string& message : window.messages)
        ADD_FAILURE() << "message: " << TableNarrow(message);
}

// A document's numbers longer than a number keeps, in a formula and in a
// setting, whose digits say more than their doubles: opened, the window
// names them in its one message about statements it could not read rather
// than show the rounded values, and a save after an edit writes them back
// digit for digit. A line beside them keeps its exact value.
TEST(LineValueTableDocument, LongNumbersAreNamedNotRounded)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string third = "0." + std::string(400, '3');
    const std::string longB = "Expr b=3.0000000000000000000000000001;";
    const std::string slider = "Slider 0 " + third + ";";
    const QString path = folder.filePath(QStringLiteral("long.vlf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString("Vellumor 4;\r" + longB + "\r" + slider + "\rExpr 1/3-0.3;\r"));
    }
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(TableNarrow(window.messages[0]).substr(0, 74),
              "2 statements of \"long.vlf\" could not be read; the first, on line 2, holds:");
    EXPECT_NE(TableNarrow(window.messages[0]).find(longB), std::string::npos);
    ASSERT_EQ(window.Doc()->Lines.count, 1);
    const std::string shown = TableNarrow(window.ShownValue(0, 20));
    ASSERT_EQ(shown.rfind("= ", 0), 0u) << shown;
    EXPECT_EQ(JudgeHeldPart(shown.substr(2), ExactReal(1) / 3 - ExactReal("0.3")), "") << shown;

    window.TypeEquation("+0");
    window.Type("{C-s}");
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const std::string written = saved.readAll().toStdString();
    EXPECT_NE(written.find(longB + "\r"), std::string::npos) << written;
    EXPECT_NE(written.find(slider + "\r"), std::string::npos) << written;
}

// Binomials of any size and numbers as long as a number's text (24
// characters) in a document: opened, each line shows its true value,
// worked out here (a binomial past the doubles from its logarithm, the
// log-gamma function at 50 digits); saved and read back, the file holds
// every number as written and each line shows the same value again, and a
// longer number kept as written stays so: none is rounded to a double on
// the way.
TEST(LineValueTableDocument, BinomialsAndLongNumbersOpenSaveAndReadBackTrue)
{
    using boost::math::lgamma;
    const ExactReal billion("1e9"), trillion("1e12");
    const ExactReal rest = billion - 999000000;
    const ExactReal log10 = (lgamma(billion + 1) - lgamma(ExactReal(999000001)) - lgamma(rest + 1)) / log(ExactReal(10));
    const struct {
        std::string formula;
        ExactReal truth;
    } lines[] = {
        {"choice(10^9,1)", billion},
        {"choice(10^12,2)", trillion * (trillion - 1) / 2},
        {"choice(2^53+1,1)-2^53", 1},
        {"choice(10^9,999000000)", pow(ExactReal(10), log10)},
        {"123456789012345678901234-123456789012345678901230", 4},
        {"1.0000000000000000000001-1", ExactReal("1e-22")},
    };
    const std::string kept = "Expr b=3.0000000000000000000000000001;";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("numbers.vlf"));
    {
        std::string text = "Vellumor 4;\r" + kept + "\r";
        for (const auto& line : lines)
            text += "Expr " + line.formula + ";\r";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(text));
    }
    auto expectValues = [&](MainWindowDriver& window) {
        ASSERT_EQ(window.Doc()->Lines.count, static_cast<int32_t>(std::size(lines)));
        for (size_t i = 0; i < std::size(lines); ++i) {
            const std::string shown = TableNarrow(window.ShownValue(static_cast<int32_t>(i), 60));
            SCOPED_TRACE(lines[i].formula);
            ASSERT_EQ(shown.rfind("= ", 0), 0u) << shown;
            EXPECT_EQ(JudgeHeldPart(shown.substr(2), lines[i].truth), "") << shown;
        }
    };
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path));
    ASSERT_EQ(window.messages.size(), 1u) << "the kept statement named";
    expectValues(window);
    // Every line is written from its tree, as read.
    const std::string written = window.Save(path).toStdString();
    EXPECT_NE(written.find(kept + "\r"), std::string::npos) << written;
    for (const auto& line : lines)
        EXPECT_NE(written.find("Expr " + line.formula), std::string::npos) << written;
    window.Stop();

    ASSERT_TRUE(window.Start(path));
    expectValues(window);
}

}  // namespace
