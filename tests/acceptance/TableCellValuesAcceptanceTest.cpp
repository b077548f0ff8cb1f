// The cells of a formula column hold only true digits, typed into the real
// window at Precision 14: a column x of typed decimals (large, tiny, past
// the doubles' digits) and one formula column per case, each cell against
// its true value worked out outside the program (sympy in exact arithmetic,
// the typed decimals as exact fractions, written here to 20 digits). The
// cases lose every digit of a double to cancellation, read a decimal cell
// as the decimal, take a function of a huge typed argument, stand at a
// domain's edge or divide by an exact 0 (a pole: no number). Conditions,
// standing alone, in an if and in a sum, count or mean over the rows, are
// decided on the exact values where the doubles round the other way.
// Aggregates read their own rows whatever their columns are named (x too),
// with or without a condition, over 4 typed rows and 300 pasted ones.
#include "support/DocumentPrecision.h"
#include "support/MainWindowDriver.h"
#include "support/ShownDigits.h"
#include "support/TableCells.h"

#include "document/DataTable.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "platform/MessageText.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kCellPrecision = 14;
constexpr int kRows = 5;
// The column x as typed, row by row.
const char kColumnX[] = "{CS-t}x\n100000000\n0.000000000000001\n1e300\n0.1\n-3";

// A column x of whole numbers and short decimals, where a condition's
// sides meet exactly and the doubles miss by a rounding either way.
const char kColumnMeeting[] = "{CS-t}x\n1\n0.1\n0.5\n-3\n2";

// A column x of numbers with a text, an empty cell and a text the doubles
// read in part (3x as 3) among them; and a column of texts (the first cell
// says so), one of them empty and one that looks like a number.
const char kColumnGaps[] = "{CS-t}x\n2\nabc\n\n3x\n0.5";
const char kColumnTexts[] = "{CS-t}x\nt\nu\n\nt\n7";

struct ColumnCase {
    const char* heading;        // typed into the new column's heading
    const char* truth[kRows];   // the true value of each row's cell, or kNoValue
    const char* column = kColumnX;
};

// A cell whose value is undefined, at a pole.
const char kNoValue[] = "undefined";

const ColumnCase kColumnCases[] = {
    {"sqrt(x^2{R}+1)-x",
     {"4.9999999999999998750e-9", "0.999999999999999", "5e-301", "0.90498756211208902702", "6.1622776601683793320"}},
    {"x+1-1", {"100000000", "1e-15", "1e300", "0.1", "-3"}},
    {"x*3-0.3", {"299999999.7", "-0.299999999999997", "3e300", "0", "-9.3"}},
    {"(1-cos(x))/x^2{R}",
     {"1.3633850893556905539e-16", "0.5", "1.1682144443742450729e-600", "0.49958347219742339044",
      "0.22111027740004949525"}},
    {"sin(x)",
     {"0.93163902710972600803", "1e-15", "-0.98575042516037699661", "0.099833416646828152307",
      "-0.14112000805986722210"}},
    // A domain's edge: sin(pi) is 0 exactly (the doubles' 1.2e-16 would
    // show its root 1.1e-8), whatever decimal x is.
    {"sqrt(sin(x*pi/x",
     {"0", "0", "0", "0", "0"}},
    {"x^2{R}/(x^2{R}+1){R}-1",
     {"-9.9999999999999990000e-17", "-1", "-1e-600", "-0.99009900990099009901", "-0.1"}},
    // Behind that exact 0 a pole: the doubles' quotient is about 10^8.
    {"1/sqrt(sin(x*pi/x", {kNoValue, kNoValue, kNoValue, kNoValue, kNoValue}},
    // A condition is 1 where it holds and 0 where not, decided on the
    // exact values: at x = 1 the doubles hold 0.1+0.2 > 0.3, sin(pi) > 0
    // (1.2e-16) and tan(pi/4) < 1 (0.9999999999999999). At the pole
    // tan(pi/2) the condition has no value, as on a line.
    {"x+0.2>0.3", {"1", "0", "1", "0", "1"}, kColumnMeeting},
    {"sin(pi*x)>0", {"0", "1", "1", "0", "0"}, kColumnMeeting},
    {"tan(pi*x/4{R})<1", {"0", "1", "1", "0", kNoValue}, kColumnMeeting},
    // An if without a piece that holds has no value.
    {"x if sin(pi*x)>0", {kNoValue, "0.1", "0.5", kNoValue, kNoValue}, kColumnMeeting},
    // A sum, count or mean over the rows where its conditions hold decides
    // them so too: the doubles count x = 0.1 in x+0.2 > 0.3, add x = 1
    // where sin(pi x) > 0, leave out x = 1 where cos(pi x/3) <= 0.5
    // (0.5000000000000001) and x = 2 where sin(pi x) >= 0 (-2.4e-16).
    {"Count(x,x+0.2>0.3", {"3", "3", "3", "3", "3"}, kColumnMeeting},
    {"Sum(x,sin(pi*x)>0", {"0.6", "0.6", "0.6", "0.6", "0.6"}, kColumnMeeting},
    {"Mean(x,cos(pi*x/3{R})<=0.5", {"0", "0", "0", "0", "0"}, kColumnMeeting},
    {"Sum(x^2{R},x>0,sin(pi*x)>=0", {"5.26", "5.26", "5.26", "5.26", "5.26"}, kColumnMeeting},
    // A cell without a number has no value in a cell that reads it; a
    // comparison with it holds false, as one with any side without a
    // value; an aggregate's row that reads it counts nowhere (the doubles
    // added 3x as 3).
    {"x*3-1", {"5", kNoValue, kNoValue, kNoValue, "0.5"}, kColumnGaps},
    {"x+0.2>0.3", {"1", "0", "0", "0", "1"}, kColumnGaps},
    {"Sum(x", {"2.5", "2.5", "2.5", "2.5", "2.5"}, kColumnGaps},
    // A text is no number (the doubles showed the number that names it);
    // compared with a text it is equal or not, an empty cell neither.
    {"x+1", {kNoValue, kNoValue, kNoValue, kNoValue, kNoValue}, kColumnTexts},
    {"Sum(1,x=\"t{R}", {"2", "2", "2", "2", "2"}, kColumnTexts},
    {"Count(1,x=\"7{R}", {"1", "1", "1", "1", "1"}, kColumnTexts},
};

const DataTable* FirstTable(DocState* doc)
{
    for (const DocLine& line : doc->Lines)
        if (line.kind == DocLineTable && line.table)
            return line.table;
    return nullptr;
}

}  // namespace

TEST(TableCellValues, EveryDigitAFormulaColumnShowsIsTrue)
{
    for (const ColumnCase& c : kColumnCases) {
        SCOPED_TRACE(c.heading);
        MainWindowDriver window;
        ASSERT_TRUE(window.Start());
        window.TypeEquation(QString::fromLatin1(c.column));
        // Back to the first data row, then a formula column after x.
        for (int i = 1; i < kRows; ++i)
            KeysToFocus(window, "{U}");
        ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Table"), QStringLiteral("Add Formula")));
        KeysToFocus(window, c.heading);
        KeysToFocus(window, "{T}");
        // Precision chosen last: the cells already shown take its digits.
        ASSERT_TRUE(SetDocumentPrecision(window, kCellPrecision));
        DocState* doc = window.Doc();
        const bool filled = window.RunUntil([&] {
            const DataTable* table = FirstTable(doc);
            if (!table || table->columns.count != 2 || doc->SignificantDigits != kCellPrecision)
                return false;
            {
                MutexLock hold(table->cellLock);
                if (table->columns[1]->needsCompute)
                    return false;
            }
            for (int32_t row = 1; row <= kRows; ++row)
                if (CellText(doc, row, 1).empty())
                    return false;
            return true;
        }, 60);
        ASSERT_TRUE(filled);
        for (int32_t row = 1; row <= kRows; ++row) {
            const std::string shown = CellText(doc, row, 1);
            std::printf("%-22s x = %-18s %s\n", c.heading, CellText(doc, row, 0).c_str(), shown.c_str());
            if (c.truth[row - 1] == kNoValue) {
                EXPECT_EQ(shown, QString::fromStdU16String(GetMessageText(34)).toStdString()) << "row " << row;
                continue;
            }
            EXPECT_EQ(JudgeDigits(shown, ExactReal(c.truth[row - 1]), kCellPrecision, kCellPrecision), "")
                << "row " << row << " shows " << shown;
        }
    }
}

namespace {

// An aggregate column's heading and its true value in the first and the
// last row.
struct AggregateCase {
    const char* heading;
    ExactReal first;
    ExactReal last;
};

// Over x = 1 ... 4 and q = 5 ... 8, typed: the doubles read x as the
// row's own value inside Mean(x), Sum(x), Sum(x*q), Sum(x, q=6) (1 to 4,
// 4 to 16, 26 to 104, 1 to 4) and showed StdDev(x) 0.
std::vector<AggregateCase> FourRowCases()
{
    const ExactReal deviation = sqrt(ExactReal(5)) / 2;
    return {
        {"Mean(x", 2.5, 2.5},
        {"Sum(x", 10, 10},
        {"Sum(x*q", 70, 70},
        {"Sum(x,q=6", 2, 2},
        {"StdDev(x", deviation, deviation},
        {"StdDev(q", deviation, deviation},
        {"Mean(q,x>=2", 7, 7},
        {"max(q", 8, 8},
        {"x-Mean(x", -1.5, 1.5},
    };
}

// Over x = q = 0.1, 0.2 ... 30, pasted: more rows than aggregates were
// once written out for, where the doubles decided q + 0.2 > 0.3 true at
// q = 0.1 and read x as the row's value.
std::vector<AggregateCase> ManyRowCases()
{
    return {
        {"Sum(x,x>0.3", ExactReal("4514.4"), ExactReal("4514.4")},
        {"Count(q,q+0.2>0.3", 299, 299},
        {"Mean(x", ExactReal("15.05"), ExactReal("15.05")},
        {"StdDev(q", sqrt(ExactReal(89999) / 1200), sqrt(ExactReal(89999) / 1200)},
        {"Sum(x*q", ExactReal("90450.5"), ExactReal("90450.5")},
        {"Mean(q,x=0.3", ExactReal("0.3"), ExactReal("0.3")},
        {"x-Mean(x", ExactReal("-14.95"), ExactReal("14.95")},
    };
}

// x = 0.1, 0.2 ... as a spreadsheet's column is copied.
QString TenthsColumn(int rows)
{
    QString text;
    for (int i = 1; i <= rows; ++i)
        text += QString::number(i / 10) + u'.' + QString::number(i % 10) + QStringLiteral("\r\n");
    return text;
}

}  // namespace

TEST(TableCellValues, AggregatesReadTheirOwnRowsForEveryColumnName)
{
    for (const int rows : {4, 300}) {
        SCOPED_TRACE(rows);
        const std::vector<AggregateCase> cases = rows == 4 ? FourRowCases() : ManyRowCases();
        MainWindowDriver window;
        ASSERT_TRUE(window.Start());
        if (rows == 4) {
            window.TypeEquation(QStringLiteral("{CS-t}x\n1\n2\n3\n4>q\n5\n6\n7\n8"));
        } else {
            window.TypeEquation(QStringLiteral("{CS-t}x\n"));
            window.Paste(TenthsColumn(rows));
            window.TypeCells(QStringLiteral(">q\n"));
            window.Paste(TenthsColumn(rows));
        }
        DocState* doc = window.Doc();
        const DataTable* table = FirstTable(doc);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->columns.count, 2);
        ASSERT_EQ(table->RowCount(), rows + 1);
        std::vector<int32_t> columns;
        for (const AggregateCase& c : cases) {
            columns.push_back(AddFormulaColumn(window, c.heading));
            ASSERT_GE(columns.back(), 0) << c.heading;
        }
        ASSERT_TRUE(SetDocumentPrecision(window, kCellPrecision));
        ASSERT_TRUE(WaitForFormulaColumns(window, kCellPrecision, rows, 120));
        // A line reading a column at a row reads that row's decimal (the
        // doubles' enclosure showed [0, 4.01]).
        QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
        window.Type(QStringLiteral("{END}{C-RET}"));
        window.Paste(QStringLiteral("q_3*10^17-3*10^16"));
        const std::string atRow = QString::fromStdU16String(window.ShownValue(doc->currentLine, 60)).toStdString();
        const ExactReal q3 = rows == 4 ? ExactReal(7) : ExactReal("0.3");
        ASSERT_EQ(atRow.rfind("= ", 0), 0u) << atRow;
        EXPECT_EQ(JudgeDigits(atRow.substr(2), q3 * ExactReal("1e17") - ExactReal("3e16"), kCellPrecision,
                              kCellPrecision), "")
            << atRow;
        for (size_t i = 0; i < cases.size(); ++i) {
            for (const int row : {1, rows}) {
                const std::string shown = CellText(doc, row, columns[i]);
                std::printf("%-4d %-20s row %-4d %s\n", rows, cases[i].heading, row, shown.c_str());
                EXPECT_EQ(JudgeDigits(shown, row == 1 ? cases[i].first : cases[i].last, kCellPrecision,
                                      kCellPrecision), "")
                    << cases[i].heading << " row " << row << " shows " << shown;
            }
        }
    }
}

// A comparison of texts is a truth in a cell's arithmetic as it is in a
// condition: a column whose heading compares inside a product, read from a
// document, was left blank. The editor lifts a typed = out of brackets, so
// such a heading comes from a file or another program.
TEST(TableCellValues, AComparisonOfTextsInsideArithmeticIsATruth)
{
    const struct {
        const char* heading;
        const char* truth[kRows];  // over the texts t, u, (empty), t, 7
    } cases[] = {
        {"(x=\"t\")*2", {"2", "0", "0", "2", "0"}},
        {"3-notequal(x,\"7\")", {"2", "2", "3", "2", "3"}},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        const QString path = folder.filePath(QStringLiteral("texts.vlf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("Vellumor 4;\rTable\r\tx\tt\tu\t\tt\t7\r\t=") + c.heading + "\t\t\t\t\t\rEndOfTable;\r");
        file.close();
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(path));
        ASSERT_TRUE(SetDocumentPrecision(window, kCellPrecision));
        ASSERT_TRUE(WaitForFormulaColumns(window, kCellPrecision, kRows, 60));
        for (int32_t row = 1; row <= kRows; ++row)
            EXPECT_EQ(CellText(window.Doc(), row, 1), c.truth[row - 1]) << "row " << row;
    }
}

// Aggregates over 10,000 rows opened from a document are proven, alone and
// beside the row's own cells: the cells said "not proven" once the rows'
// column names passed a limit meant for columns that read each other, after
// the doubles had computed the aggregate again in every row.
TEST(TableCellValues, AggregatesOverTenThousandRowsAreProven)
{
    constexpr int kManyRows = 10000;
    // x = 0.1, 0.2 ... 1000, q = 1 ... 10000, w "t" in odd rows, "u" in even ones.
    std::string x = "\tx", q = "\tq", w = "\tw", blanks;
    for (int i = 1; i <= kManyRows; ++i) {
        x += "\t" + std::to_string(i / 10) + "." + std::to_string(i % 10);
        q += "\t" + std::to_string(i);
        w += i % 2 ? "\tt" : "\tu";
        blanks += "\t";
    }
    const ExactReal deviation = sqrt(ExactReal(99999999) / 12);
    const struct {
        const char* heading;
        ExactReal first, last;  // in rows 1 and 10,000
    } cases[] = {
        {"Sum(x)", ExactReal("5000500"), ExactReal("5000500")},
        {"Mean(q,x>0.3)", 5002, 5002},
        {"StdDev(q)", deviation, deviation},
        {"Count(q,w=\"t\")", 5000, 5000},
        {"Sum(x*q,Or(w=\"u\",q<3))", ExactReal("16671667000.1"), ExactReal("16671667000.1")},
        {"x-Mean(x)", ExactReal("-499.95"), ExactReal("499.95")},
        {"q/Sum(q)", ExactReal(1) / 50005000, ExactReal(10000) / 50005000},
        {"q-Mean(q,x>0.3)", -5001, 4998},
        {"(q-Mean(q))/StdDev(q)", (1 - ExactReal("5000.5")) / deviation, (10000 - ExactReal("5000.5")) / deviation},
    };
    std::string table = "Vellumor 4;SignificantDigits 14;Table\r" + x + "\r" + q + "\r" + w + "\r";
    for (const auto& c : cases)
        table += std::string("\t=") + c.heading + blanks + "\r";
    table += "EndOfTable;\r";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("rows.vlf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(table));
    file.close();
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path));
    ASSERT_TRUE(WaitForFormulaColumns(window, kCellPrecision, kManyRows, 300));
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (const int row : {1, kManyRows}) {
            const std::string shown = CellText(window.Doc(), row, 3 + static_cast<int32_t>(i));
            std::printf("%-26s row %-6d %s\n", cases[i].heading, row, shown.c_str());
            EXPECT_EQ(JudgeDigits(shown, row == 1 ? cases[i].first : cases[i].last, kCellPrecision, kCellPrecision), "")
                << cases[i].heading << " row " << row << " shows " << shown;
        }
    }
}
