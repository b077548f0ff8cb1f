// Each formula of a set, typed into the real window at Precision 14, shows
// the same true digits by every road a number takes to the screen: a typed
// line, the same formula pasted as text, a line after Calculate, a table's
// formula cell (reading its row's x), and aggregate cells over a column
// named x (with an equation as its condition), over one named q, and over
// q where a text column w says "t" (and not "u"), in a table of
// 4 rows and one of 300 (past the size where aggregates once fell back to
// the doubles). One formula reads a letter whose value was typed into the
// variables panel as a decimal longer than its double's shortest. Each
// shown text is judged against the true value worked out here at 50
// digits; the formulas lose digits to cancellation in doubles (1 - cos
// 0.001 keeps 9 of 14, 10^16 + 1 - 10^16 none) or are exactly 0 where the
// doubles are not.
#include "support/DocumentPrecision.h"
#include "support/FileDialogAnswer.h"
#include "support/LinearText.h"
#include "support/MainWindowDriver.h"
#include "support/ShownDigits.h"
#include "support/TableCells.h"
#include "support/TestFiles.h"

#include "document/DataTable.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "editor/TableHeadingNote.h"
#include "formula/NameRegistry.h"
#include "formula/NamedSymbolTable.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kPathPrecision = 14;

struct PathFormula {
    const char* keys;  // as typed into a line or a heading
    const char* text;  // as linear text, pasted
    ExactReal truth;
};

// The letter of the variables panel and the decimal typed for it: its
// double's shortest decimal is 0.1, and the double itself is 0.1 +
// 5.55e-18, so 10c - 1 is 1e-16 from the decimal, 0 from the shortest and
// 5.55e-17 from the double.
const char kPanelDecimal[] = "0.10000000000000001";

std::vector<PathFormula> PathFormulas()
{
    return {
        {"sqrt(2)-1.4142135623", "sqrt(2)-1.4142135623", sqrt(ExactReal(2)) - ExactReal("1.4142135623")},
        {"0.1+0.2-0.3", "0.1+0.2-0.3", 0},
        {"1-cos(0.001)", "1-cos(0.001)", 1 - cos(ExactReal("0.001"))},
        {"10^16{R}+1-10^16{R}", "10^16+1-10^16", 1},
        {"10*c-1", "10*c-1", 10 * ExactReal(kPanelDecimal) - 1},
        {"2/1e3{R}{R}-0.002", "2/1e3-0.002", 0},
    };
}

// The headings whose cells show the formula's value, F standing for its
// keys: a cell reading its row's x, a sum over the rows where x = 0.1 (the
// first only) and a mean over every row of q.
struct CellPath {
    const char* name;
    const char* before;
    const char* after;
};
const CellPath kCellPaths[] = {
    {"formula cell", "", "+x-x"},
    {"aggregate over x", "Sum(", "+x-x,x=0.1"},
    {"aggregate over q", "Mean(", "+q-q"},
    {"aggregate over texts", "Mean(", "+q-q,w=\"t{R}"},
};

// A column of cells as a spreadsheet's column is copied.
QString ColumnText(const std::vector<std::string>& cells)
{
    std::string text;
    for (const std::string& cell : cells)
        text += cell + "\r\n";
    return QString::fromStdString(text);
}

// A new line holding the keys; its index.
int32_t PathLine(MainWindowDriver& window, const QString& keys)
{
    window.Type(QStringLiteral("{C-RET}") + keys);
    return window.Doc()->currentLine;
}

// The keys typed into the variables panel's cell of the letter, its text
// selected by a double click; false when the panel does not list it or the
// value it took is not the decimal's.
bool TypePanelValue(MainWindowDriver& window, char letter, const char* decimal)
{
    DocState* doc = window.Doc();
    int32_t cell = -1;
    const bool listed = window.RunUntil([&] {
        MutexLock hold(doc->VariablesLock);
        for (int32_t i = 0; doc->Variables && i < doc->Variables->count; ++i)
            if ((*doc->Variables)[i].key == letter)
                cell = i;
        return cell >= 0 && doc->panels.valueCells[cell].rect.right > doc->panels.valueCells[cell].rect.left;
    });
    if (!listed)
        return false;
    const ShortRect& rect = doc->panels.valueCells[cell].rect;
    QTest::mouseDClick(window.EquationWindow(), Qt::LeftButton, {},
                       QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
    window.Pass();
    if (doc->EditMode != EditValueCell)
        return false;
    window.Type(QString::fromLatin1(decimal));
    return doc->GetVariableValue(static_cast<uint32_t>(letter)) == std::strtod(decimal, nullptr);
}

std::string ShownLineValue(MainWindowDriver& window, int32_t line)
{
    const std::u16string shown = window.ShownValue(line, 60);
    const std::string text = QString::fromStdU16String(shown).toStdString();
    return text.rfind("= ", 0) == 0 ? text.substr(2) : "(no value: '" + text + "')";
}

}  // namespace

TEST(ShownValuePaths, EveryPathShowsTheSameTrueDigits)
{
    const std::vector<PathFormula> formulas = PathFormulas();
    for (const int rows : {4, 300}) {
        SCOPED_TRACE(rows);
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(QString(), 1000, 700));
        DocState* doc = window.Doc();
        // x = 0.1, 0.2, ... and q = 1, 2, ... pasted under their headings,
        // and w, "t" in the odd rows and "u" in the even ones.
        std::vector<std::string> xs, qs, ws;
        for (int i = 1; i <= rows; ++i) {
            xs.push_back(std::to_string(i / 10) + "." + std::to_string(i % 10));
            qs.push_back(std::to_string(i));
            ws.push_back(i % 2 ? "t" : "u");
        }
        QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
        window.Type(QStringLiteral("{CS-t}"));
        window.TypeCells(QStringLiteral("x\n"));
        window.Paste(ColumnText(xs));
        window.TypeCells(QStringLiteral(">q\n"));
        window.Paste(ColumnText(qs));
        window.TypeCells(QStringLiteral(">w\n"));
        window.Paste(ColumnText(ws));
        const DataTable* table = FirstTableOf(doc);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->columns.count, 3);
        ASSERT_EQ(table->RowCount(), rows + 1);
        ASSERT_EQ(CellText(doc, 1, 0), "0.1");
        ASSERT_EQ(CellText(doc, rows, 1), std::to_string(rows));
        ASSERT_EQ(CellText(doc, 1, 2), "t");
        ASSERT_EQ(CellText(doc, 2, 2), "u");

        std::vector<std::vector<int32_t>> cellColumns(formulas.size());
        for (size_t f = 0; f < formulas.size(); ++f) {
            for (const CellPath& path : kCellPaths) {
                cellColumns[f].push_back(
                    AddFormulaColumn(window, std::string(path.before) + formulas[f].keys + path.after));
                ASSERT_GE(cellColumns[f].back(), 0) << path.name;
            }
        }

        // c listed in the variables panel by a curve, its decimal typed
        // into its cell.
        QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
        window.Type(QStringLiteral("{END}{C-RET}y=c*x"));
        ASSERT_TRUE(window.Draw());
        ASSERT_TRUE(TypePanelValue(window, 'c', kPanelDecimal));

        // The lines: typed, pasted as text, and typed then calculated.
        QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
        window.Type(QStringLiteral("{END}"));
        struct LinePath {
            const char* name;
            std::vector<int32_t> lines;
        } linePaths[] = {{"typed line", {}}, {"pasted text", {}}, {"Calculate", {}}};
        for (const PathFormula& formula : formulas) {
            linePaths[0].lines.push_back(PathLine(window, QString::fromLatin1(formula.keys)));
            linePaths[1].lines.push_back(PathLine(window, QString()));
            window.Paste(QString::fromLatin1(formula.text));
            linePaths[2].lines.push_back(PathLine(window, QString::fromLatin1(formula.keys) + "{C-a}"));
            ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Math"), QStringLiteral("Calculate")));
            window.Pass();
            // Calculate wrote a number in the formula's place (sn(m, e) for
            // m 10^e); a letter of the variables panel stays a letter.
            const std::string calculated = EditorText(doc->Lines[linePaths[2].lines.back()].formula);
            for (const char* operation : {"sqrt", "cos", "+", "^"})
                EXPECT_EQ(calculated.find(operation), std::string::npos) << calculated;
        }
        ASSERT_TRUE(SetDocumentPrecision(window, kPathPrecision));
        ASSERT_TRUE(WaitForFormulaColumns(window, kPathPrecision, rows, 120));

        for (size_t f = 0; f < formulas.size(); ++f) {
            SCOPED_TRACE(formulas[f].text);
            std::vector<std::pair<std::string, std::string>> shown;
            for (const LinePath& path : linePaths)
                shown.emplace_back(path.name, ShownLineValue(window, path.lines[f]));
            for (size_t p = 0; p < std::size(kCellPaths); ++p) {
                // Every row shows the value; the first and the last are read.
                for (const int32_t row : {1, rows})
                    shown.emplace_back(std::string(kCellPaths[p].name) + " row " + std::to_string(row),
                                       CellText(doc, row, cellColumns[f][p]));
            }
            for (const auto& [path, text] : shown) {
                std::printf("%-4d %-16s %-26s %s\n", rows, formulas[f].text, path.c_str(), text.c_str());
                EXPECT_EQ(JudgeDigits(text, formulas[f].truth, kPathPrecision, kPathPrecision), "")
                    << path << " shows " << text;
                EXPECT_EQ(text, shown[0].second) << path << " differs from the typed line";
            }
        }
    }
}

// A document opened with its graphs shows, on its lines and in its table's
// cells, the value the variables panel remembers for a letter, read as the
// decimal the file holds, and writes that decimal back when saved: the
// values were computed before the graphs that list the letter were built,
// and showed c * c - 3 as -2 (c taken as 1) beside the curve
// y = 1.7320508075688772 x; a decimal longer than its double's shortest was
// read and written as that shortest.
TEST(ShownValuePaths, AValueTheVariablesPanelRemembersIsShownWhenOpened)
{
    const struct {
        const char* decimal;
        const char* formula;
        ExactReal truth;
    } cases[] = {
        {"1.7320508075688772", "c*c-3", ExactReal("1.7320508075688772") * ExactReal("1.7320508075688772") - 3},
        {kPanelDecimal, "10*c-1", 10 * ExactReal(kPanelDecimal) - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decimal);
        const std::string parameter = std::string("Parameter c =") + c.decimal + ";";
        QTemporaryDir folder;
        const QString path = WriteTestFile(
            folder.path(), "remembered.vlf",
            QByteArray::fromStdString("Vellumor 4;DrawGraph 1;SignificantDigits 14;" + parameter + "Expr y=c*x;Expr " +
                                      c.formula + ";Table\r\tx\t1\t2\r\t=" + c.formula +
                                      "+x-x\t\t\rEndOfTable;\r"));
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(path));
        ASSERT_TRUE(window.WaitForGraphs());
        DocState* doc = window.Doc();
        ASSERT_EQ(doc->GetVariableValue('c'), std::strtod(c.decimal, nullptr));
        const std::string line = ShownLineValue(window, 1);
        EXPECT_EQ(JudgeDigits(line, c.truth, kPathPrecision, kPathPrecision), "") << "the line shows " << line;
        ASSERT_TRUE(WaitForFormulaColumns(window, kPathPrecision, 2, 120));
        for (const int32_t row : {1, 2}) {
            const std::string cell = CellText(doc, row, 1);
            EXPECT_EQ(JudgeDigits(cell, c.truth, kPathPrecision, kPathPrecision), "")
                << "row " << row << " shows " << cell;
        }
        const QString savedPath = folder.filePath(QStringLiteral("saved.vlf"));
        AnswerFileDialog(savedPath);
        ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("File"), QStringLiteral("Save As...")));
        ASSERT_TRUE(window.RunUntil([&] { return QFile::exists(savedPath) && !QApplication::activeModalWidget(); }));
        const QByteArray saved = TestFileBytes(savedPath);
        EXPECT_TRUE(saved.contains(QByteArray::fromStdString("Parameter c = " + std::string(c.decimal) + ";")))
            << saved.toStdString();
    }
}

// Text with e-notation, after a slash and a caret, inside brackets and with
// signed exponents, is one formula by every reader: typed by keys, pasted
// from another program, and read from a document as a dropped file or the
// command line opens it. The paste read 2/1e3 as (2/1)·e·3 and
// 1e400/10^399 as (1e400/10)^399.
TEST(ShownValuePaths, ENotationIsReadAlikeByEveryReader)
{
    const struct {
        const char* text;
        ExactReal truth;
        const char* keys = nullptr;  // typed; null: the text
        const char* file = nullptr;  // as a document holds it; null: the text
    } cases[] = {
        {"2/1e3", ExactReal("0.002")},
        {"1e10/1e5", 100000},
        {"1/2e3", ExactReal("0.0005")},
        {"3*1e-5/1e-5", 3},
        {"1e400/10^399", 10},
        {"2^1e1", 1024},
        {"(1/2.5E+2)*5", ExactReal("0.02")},
        {"1/2e-3+1", 501, "1/2e-3{R}{R}+1"},
        {"2E3*(1+1)", 4000},
        {"-2.5e-400*1e400", ExactReal("-2.5")},
        // A denominator takes the power of its number or bracket.
        {"1/10^3+1", ExactReal("1.001"), "1/10^3{R}{R}+1"},
        {"1/(1+1)^2", ExactReal("0.25")},
        {"\u221a4e2+1", 21, "\u221a4e2{R}{R}+1", "sqrt(4e2)+1"},
    };
    QTemporaryDir folder;
    std::string file = "Vellumor 4;SignificantDigits 14;";
    for (const auto& c : cases)
        file += std::string("Expr ") + (c.file ? c.file : c.text) + ";";
    const QString path = WriteTestFile(folder.path(), "enotation.vlf", QByteArray::fromStdString(file));
    std::vector<std::string> opened;
    {
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(path));
        for (size_t i = 0; i < std::size(cases); ++i)
            opened.push_back(ShownLineValue(window, static_cast<int32_t>(i)));
    }
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    ASSERT_TRUE(SetDocumentPrecision(window, kPathPrecision));
    QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        window.messages.clear();
        const int32_t typed = PathLine(window, QString::fromUtf8(cases[i].keys ? cases[i].keys : cases[i].text));
        const int32_t pasted = PathLine(window, QString());
        window.Paste(QString::fromUtf8(cases[i].text));
        EXPECT_TRUE(window.messages.empty());
        const std::string text = EditorText(window.Doc()->Lines[pasted].formula);
        EXPECT_EQ(text, EditorText(window.Doc()->Lines[typed].formula));
        const std::pair<const char*, std::string> shown[] = {
            {"typed", ShownLineValue(window, typed)},
            {"pasted", ShownLineValue(window, pasted)},
            {"opened", opened[i]},
        };
        for (const auto& [reader, value] : shown) {
            std::printf("%-14s %-7s %-22s %s\n", cases[i].text, reader, text.c_str(), value.c_str());
            EXPECT_EQ(JudgeDigits(value, cases[i].truth, 1, kPathPrecision), "") << reader << " shows " << value;
        }
    }
}

// Columns named as constants are (pi, e) or as the polar angle (theta) are
// read as their columns in every formula, aggregate and condition, in a
// table typed into the window and in one opened from a document: Sum(pi)
// showed 0, e+pi added pi's constant to e's cells, and StdDev(theta) left
// its cells blank. A condition over an empty cell follows the one rule: an
// Or with one side true holds, whatever the empty side (Or(s = "u", q > 7)
// dropped the row whose s is empty).
TEST(ShownValuePaths, ColumnsNamedAsConstantsReadTheirColumns)
{
    // e = 1, 2, 3; pi = 4, 5, 6; theta = 7, 8, 9; s = "u", (empty), "t";
    // q = 1, 8, 2; x = 1, 2, 3.
    const struct {
        const char* heading;  // as the document holds it
        ExactReal truth[3];
        const char* keys = nullptr;  // typed into a heading; null: the heading, its closing brackets left to the editor
    } cases[] = {
        {"Sum(pi)", {15, 15, 15}},
        {"Sum(e)", {6, 6, 6}},
        {"e+pi", {5, 7, 9}},
        {"Mean(pi*e)", {ExactReal(32) / 3, ExactReal(32) / 3, ExactReal(32) / 3}},
        {"StdDev(theta)", {sqrt(ExactReal(2) / 3), sqrt(ExactReal(2) / 3), sqrt(ExactReal(2) / 3)}},
        {"theta-e", {6, 6, 6}},
        {"Sum(x,Or(s=\"u\",q>7))", {3, 3, 3}, "Sum(x,Or(s=\"u{R},q>7"},
        {"Count(x,And(pi>4,theta<9))", {1, 1, 1}},
        {"Sum(x,e+pi>6)", {5, 5, 5}},
    };
    QTemporaryDir folder;
    std::string table = "Vellumor 4;SignificantDigits 14;Table\r\te\t1\t2\t3\r\tpi\t4\t5\t6\r\ttheta\t7\t8\t9\r"
                        "\ts\tu\t\tt\r\tq\t1\t8\t2\r\tx\t1\t2\t3\r";
    for (const auto& c : cases)
        table += std::string("\t=") + c.heading + "\t\t\t\r";
    table += "EndOfTable;\r";
    const QString path = WriteTestFile(folder.path(), "columns.vlf", QByteArray::fromStdString(table));
    constexpr int32_t kDataColumns = 6;
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "opened");
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(typed ? QString() : path, 1000, 700));
        std::vector<int32_t> columns;
        if (typed) {
            window.TypeEquation(QStringLiteral("{CS-t}e\n1\n2\n3>pi\n4\n5\n6>theta\n7\n8\n9>s\nu\n\nt>q\n1\n8\n2>x\n1\n2\n3"));
            for (const auto& c : cases) {
                std::string keys = c.keys ? c.keys : c.heading;
                while (keys.back() == ')')
                    keys.pop_back();
                columns.push_back(AddFormulaColumn(window, keys));
            }
        } else {
            for (size_t i = 0; i < std::size(cases); ++i)
                columns.push_back(kDataColumns + static_cast<int32_t>(i));
        }
        const DataTable* table = FirstTableOf(window.Doc());
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->columns.count, kDataColumns + static_cast<int32_t>(std::size(cases)));
        ASSERT_TRUE(SetDocumentPrecision(window, kPathPrecision));
        // A column left blank fails below, by name.
        EXPECT_TRUE(WaitForFormulaColumns(window, kPathPrecision, 3, 30));
        for (size_t i = 0; i < std::size(cases); ++i) {
            for (int32_t row = 1; row <= 3; ++row) {
                const std::string shown = CellText(window.Doc(), row, columns[i]);
                std::printf("%-7s %-28s row %d %s\n", typed ? "typed" : "opened", cases[i].heading, row, shown.c_str());
                EXPECT_EQ(JudgeDigits(shown, cases[i].truth[row - 1], 1, kPathPrecision), "")
                    << cases[i].heading << " row " << row << " shows '" << shown << "'";
                // The doubles a plot of the column reads agree.
                MutexLock hold(table->cellLock);
                const DataTableColumn* column = table->columns[columns[i]];
                ASSERT_LT(row, column->valueCount);
                const double truth = static_cast<double>(cases[i].truth[row - 1]);
                EXPECT_NEAR(column->values[row], truth, 1e-12 * std::fabs(truth)) << cases[i].heading << " row " << row;
            }
        }
    }
}

// A sum or product of ten million terms, or of terms to infinity, whose
// value exists is shown or "not proven", never "not a number"; a sum whose
// exact value is a fraction longer than a number's text is shown exactly,
// and Calculate keeps it as typed rather than write 16 of its digits (x +
// 0.1111111111111111 - 1/9 lost the 1/9 the sum cancels).
TEST(ShownValuePaths, LongSumsShowTheirValuesOrSayNotProven)
{
    using boost::multiprecision::exp;
    using boost::multiprecision::sinh;
    const ExactReal n = 10000000;
    const struct {
        const char* text;
        ExactReal truth;
    } cases[] = {
        {"sum(1/k^2,k=1,10^7)", kExactPi * kExactPi / 6 - (1 / n - 1 / (2 * n * n) + 1 / (6 * n * n * n))},
        {"product(1+1/k^2,k=1,10^7)", sinh(kExactPi) / kExactPi * exp(-(1 / n - 1 / (2 * n * n)))},
        {"sum(1/k^2,k=1,inf)", kExactPi * kExactPi / 6},
        {"sum(10^(-k),k=1,30)-1/9", -1 / (9 * ExactReal("1e30"))},
    };
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    ASSERT_TRUE(SetDocumentPrecision(window, kPathPrecision));
    QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const int32_t line = PathLine(window, QString());
        window.Paste(QString::fromLatin1(c.text));
        const std::string shown = ShownLineValue(window, line);
        std::printf("%-28s %s\n", c.text, shown.c_str());
        if (shown.find("not proven") == std::string::npos)
            EXPECT_EQ(JudgeDigits(shown, c.truth, kPathPrecision, kPathPrecision), "") << shown;
    }
    const int32_t line = PathLine(window, QString());
    window.Paste(QStringLiteral("x+sum(10^(-k),k=1,30)-1/9"));
    window.Type(QStringLiteral("{C-a}"));
    ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Math"), QStringLiteral("Calculate")));
    window.Pass();
    const std::string calculated = EditorText(window.Doc()->Lines[line].formula);
    EXPECT_EQ(calculated.find("0.111"), std::string::npos) << calculated;
    EXPECT_NE(calculated.find("sum("), std::string::npos) << calculated;
}

// Every name a heading can give (each letter, and each named symbol of the
// formulas' table, by its name) reads its column in an aggregate and in a
// cell of its row, or the table says under it that formulas cannot use it:
// ldots, which marks a cell without a number, showed Sum(ldots) 0.
TEST(ShownValuePaths, EveryNameAColumnCanTakeReadsItsColumn)
{
    std::vector<std::string> names;
    for (char letter = 'a'; letter <= 'z'; ++letter)
        names.emplace_back(1, letter);
    for (const NamedSymbolEntry& symbol : NamedSymbolTable)
        names.push_back(QString::fromStdU16String(symbol.name).toStdString());
    std::string table = "Vellumor 4;SignificantDigits 14;Table\r";
    for (const std::string& name : names)
        table += "\t" + name + "\t1\t2\t3\r";
    for (const std::string& name : names)
        table += "\t=Sum(" + name + ")\t\t\t\r\t=" + name + "*10\t\t\t\r";
    table += "EndOfTable;\r";
    QTemporaryDir folder;
    const QString path = WriteTestFile(folder.path(), "names.vlf", QByteArray::fromStdString(table));
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path, 1000, 700));
    ASSERT_TRUE(SetDocumentPrecision(window, kPathPrecision));
    const int32_t count = static_cast<int32_t>(names.size());
    std::string reserved;
    for (int32_t i = 0; i < count; ++i) {
        if (IsReservedColumnName(QString::fromStdString(names[i]).toStdU16String().c_str())) {
            reserved = names[i];
            continue;
        }
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(window.RunUntil([&] { return CellText(window.Doc(), 3, count + 2 * i + 1) != ""; }, 30));
        EXPECT_EQ(CellText(window.Doc(), 1, count + 2 * i), "6");
        for (int32_t row = 1; row <= 3; ++row)
            EXPECT_EQ(CellText(window.Doc(), row, count + 2 * i + 1), std::to_string(10 * row)) << "row " << row;
    }
    ASSERT_EQ(reserved, "ldots");
    const std::u16string note = TableHeadingNote(window.Doc()->Lines[0]);
    EXPECT_NE(note.find(u"\"ldots\""), std::u16string::npos) << QString::fromStdU16String(note).toStdString();
}
