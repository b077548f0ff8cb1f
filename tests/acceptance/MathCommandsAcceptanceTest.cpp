// The Math menu's commands, templates and the key palette, driven through the
// real window: a formula typed with keys, a command chosen from the menu (or
// its key where it has no menu item), then the formula the pane holds. Each
// command's result has the form the commands are built to give and keeps the
// original's value: at random points the test's own evaluation of the result
// equals the value of what was typed, worked out here from its closed form
// (an equation's result holds where the typed equation holds, and not a step
// off it). Derivatives are checked against central differences of the typed
// function in long double. Each template, filled with numbers, shows the
// value the test computes; each palette button inserts the symbol or template
// the test expects of it.
#include "support/LinearText.h"
#include "support/MainWindowDriver.h"
#include "support/ShownDigits.h"
#include "support/TreeEvaluator.h"

#include "app/CKeyPalette.h"
#include "app/CMainFrame.h"
#include "app/ProgramButtons.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "editor/CaretGeometry.h"
#include "editor/EditorStateLife.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeWalk.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <boost/multiprecision/cpp_int.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace math_commands_acceptance {

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

using Point = TestPoint;

double At(const Point& p, char name)
{
    const auto found = p.find(static_cast<uint32_t>(name));
    return found == p.end() ? NAN : found->second;
}

// How a command is given: a Math menu item, or a key where none has one.
struct Command {
    const char* menuItem;  // null: by the key
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const Command kSimplify{"Simplify", {}, {}};
const Command kExpand{"Expand", {}, {}};
const Command kCalculate{"Calculate", {}, {}};
const Command kTransform{"Transform", {}, {}};
const Command kIsolate{"Isolate Term", {}, {}};
// Term moves: along the operands, across the equals sign, into and out of
// an exponent or a denominator.
const Command kMoveRight{nullptr, Qt::Key_Right, kCtrl};
const Command kAcrossRight{nullptr, Qt::Key_Right, kCtrlShift};
const Command kAcrossLeft{nullptr, Qt::Key_Left, kCtrlShift};
const Command kMoveUp{nullptr, Qt::Key_Up, kCtrlShift};

// A command on a typed formula. select is typed after the formula ({S-L}
// Shift+Left); empty selects the whole formula. The result's form is
// the linear text the pane's formula must have. For an equation, solve sets
// in a point the variable the typed equation determines, so that it holds
// there; for an expression, value is the typed expression's value.
struct CommandCase {
    const char* name;
    Command command;
    const char* keys;
    const char* select;
    const char* form;
    std::function<void(Point&)> solve;
    std::function<double(const Point&)> value;
};

const std::vector<CommandCase>& CommandCases()
{
    static const std::vector<CommandCase> cases = {
        // Simplify: like terms and like factors gathered.
        {"SimplifyLikeTerms", kSimplify, "y=2x+3x-x", "", "y=4*x", [](Point& p) { p['y'] = 4 * At(p, 'x'); }, {}},
        {"SimplifyTermsOfBothSigns", kSimplify, "y=a-3x+x-2a", "", "y=-(2*x)-a",
         [](Point& p) { p['y'] = -2 * At(p, 'x') - At(p, 'a'); }, {}},
        // Like terms of squared sines gathered; what is left, a sine's and a
        // cosine's squares, adds to one wherever it is evaluated.
        {"SimplifySquaresOfSineAndCosine", kSimplify, "y=2sin(x)^2{R}+cos(x)^2{R}-sin(x)^2", "",
         "y=cos(x)^2+sin(x)^2",
         [](Point& p) { p['y'] = 1; }, {}},
        // A term under a minus sign counts negatively, whether it comes
        // before its like term or after it.
        {"SimplifyANegatedTermFirst", kSimplify, "y=-sin(x)^2{R}+2sin(x)^2{R}+cos(x)^2", "", "y=sin(x)^2+cos(x)^2",
         [](Point& p) { p['y'] = 1; }, {}},
        {"SimplifyNegatedTermsAmongOthers", kSimplify, "y=a-x+2a-x", "", "y=3*a-(2*x)",
         [](Point& p) { p['y'] = 3 * At(p, 'a') - 2 * At(p, 'x'); }, {}},
        {"SimplifyANegatedLeadingTerm", kSimplify, "y=-x+3x", "", "y=2*x", [](Point& p) { p['y'] = 2 * At(p, 'x'); },
         {}},
        {"SimplifyLikeFactors", kSimplify, "y=x*x^2{R}*a*x", "", "y=a*x^4",
         [](Point& p) { p['y'] = std::pow(At(p, 'x'), 4) * At(p, 'a'); }, {}},
        // Expand: a square, a product of sums, a negative factor's signs.
        {"ExpandSquare", kExpand, "y=(x+1)^2", "", "y=x^2+2*x+1",
         [](Point& p) { p['y'] = (At(p, 'x') + 1) * (At(p, 'x') + 1); }, {}},
        {"ExpandProductOfSums", kExpand, "y=(a+b{R}(x-2{R}", "", "y=a*x-(2*a)+b*x-(2*b)",
         [](Point& p) { p['y'] = (At(p, 'a') + At(p, 'b')) * (At(p, 'x') - 2); }, {}},
        {"ExpandCube", kExpand, "y=(x-a{R}^3", "", "y=x^3-(3*a*x^2)+3*x*a^2-a^3",
         [](Point& p) { p['y'] = std::pow(At(p, 'x') - At(p, 'a'), 3); }, {}},
        // Three factors multiplied out term by term, like powers gathered.
        {"ExpandThreeFactors", kExpand, "y=(x+1{R}(x-2{R}(x+a", "", "y=x^3+a*x^2-x^2-(a*x)-(2*x)-(2*a)",
         [](Point& p) { p['y'] = (At(p, 'x') + 1) * (At(p, 'x') - 2) * (At(p, 'x') + At(p, 'a')); }, {}},
        // Calculate: each subtree of numbers folded, a sum over its range
        // added up.
        {"CalculateNumbers", kCalculate, "y=x+2*3-1/4", "", "y=x+6-0.25",
         [](Point& p) { p['y'] = At(p, 'x') + 5.75; }, {}},
        {"CalculateASum", kCalculate, "{CS-s}k^2{R}{T}k{T}1{T}4", "", "30", {}, [](const Point&) { return 30.0; }},
        // Transform: a log of a power, a whole power as a product, a
        // factorial of a number.
        {"TransformLogOfAPower", kTransform, "ln(x^3", "", "3*ln(x)", {},
         [](const Point& p) { return std::log(std::pow(At(p, 'x'), 3)); }},
        {"TransformFactorial", kTransform, "6!", "", "720", {}, [](const Point&) { return 720.0; }},
        // Isolate: each operation between the term and the equals sign
        // undone on the other side.
        {"IsolateLinear", kIsolate, "3x-6=y", "{L}{L}{L}{L}{S-L}", "x=(y+6)/3",
         [](Point& p) { p['y'] = 3 * At(p, 'x') - 6; }, {}},
        {"IsolateExponent", kIsolate, "y=e^2x", "{S-L}", "x=ln(y)/2",
         [](Point& p) { p['y'] = std::exp(2 * At(p, 'x')); }, {}},
        // Undoing a root keeps the root's domain as a condition.
        {"IsolateRadicand", kIsolate, "a+y=sqrt(1+x", "{S-L}", "x=(if((a+y)^2-1,geq(a+y,0)))",
         [](Point& p) { p['y'] = std::sqrt(1 + At(p, 'x')) - At(p, 'a'); }, {}},
        {"IsolateDenominator", kIsolate, "y=a/(b+x", "{S-L}", "x=a/y-b",
         [](Point& p) { p['y'] = At(p, 'a') / (At(p, 'b') + At(p, 'x')); }, {}},
        // Term moves.
        {"MoveAlongTheSum", kMoveRight, "a+b=c", "{L}{L}{L}{L}{S-L}", "b+a=c",
         [](Point& p) { p['c'] = At(p, 'a') + At(p, 'b'); }, {}},
        {"MoveATermAcross", kAcrossRight, "a+b=c", "{L}{L}{S-L}", "a=-b+c",
         [](Point& p) { p['c'] = At(p, 'a') + At(p, 'b'); }, {}},
        // The factor's reciprocal goes beside the other side, not simplified.
        {"MoveAFactorAcross", kAcrossRight, "a*b=c", "{L}{L}{S-L}", "a=1/b*c",
         [](Point& p) { p['c'] = At(p, 'a') * At(p, 'b'); }, {}},
        {"MoveATermBack", kAcrossLeft, "a=b+c", "{L}{L}{S-L}", "a-b=c",
         [](Point& p) { p['a'] = At(p, 'b') + At(p, 'c'); }, {}},
        {"MoveADenominatorUp", kMoveUp, "y=a/b", "{S-L}", "y=a*b^(-1)",
         [](Point& p) { p['y'] = At(p, 'a') / At(p, 'b'); }, {}},
    };
    return cases;
}

class MathCommands : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.Start()); }

    QWidget* Pane() { return window.EquationWindow(); }

    // A new document holding one empty line, the caret in it. The main
    // window is made active first, as a click on it makes it, after a
    // palette button took the keys.
    void EmptyDocument()
    {
        window.Frame()->activateWindow();
        ASSERT_TRUE(window.RunUntil([&] { return QApplication::activeWindow() == window.Frame(); }));
        QTest::keyClick(Pane(), Qt::Key_Backspace, kCtrl);
        window.Pass();
        QTest::mouseClick(Pane(), Qt::LeftButton, {}, QPoint(70, 25));
        window.Pass();
    }

    // A new line holding the keys typed, then select typed; an empty select
    // selects the whole formula by Edit > Select All.
    void TypeAndSelect(const char* keys, const char* select)
    {
        EmptyDocument();
        window.Type(QString::fromUtf8(keys));
        if (*select)
            window.Type(QString::fromUtf8(select));
        else
            ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Select All")));
        window.Pass();
    }

    void Run(const Command& command)
    {
        if (command.menuItem) {
            ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Math"), QString::fromUtf8(command.menuItem)))
                << command.menuItem;
        } else {
            QTest::keyClick(Pane(), command.key, command.modifiers);
        }
        window.Pass();
    }

    const FormulaNode* Root(int32_t line = 0) { return GetEditorRoot(window.Doc()->Lines[line].formula); }
    std::string Text(int32_t line = 0) { return EditorText(window.Doc()->Lines[line].formula); }


    MainWindowDriver window;
};

// Random points for the variables of a formula, each in [0.5, 2.5] (where
// the logarithms and roots of the cases are real).
std::vector<Point> RandomPoints(const std::set<uint32_t>& variables, int count)
{
    std::mt19937 random(20261212);
    std::uniform_real_distribution<double> spread(0.5, 2.5);
    std::vector<Point> points;
    for (int i = 0; i < count; ++i) {
        Point p;
        for (uint32_t v : variables)
            p[v] = spread(random);
        for (char v : {'a', 'b', 'c', 'x', 'y'})
            if (!p.count(static_cast<uint32_t>(v)))
                p[static_cast<uint32_t>(v)] = spread(random);
        points.push_back(p);
    }
    return points;
}

bool Near(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

TEST_F(MathCommands, EachResultHasItsFormAndTheOriginalsValue)
{
    for (const CommandCase& c : CommandCases()) {
        SCOPED_TRACE(c.name);
        TypeAndSelect(c.keys, c.select);
        Run(c.command);
        EXPECT_EQ(Text(), c.form);
        const FormulaNode* root = Root();
        for (Point p : RandomPoints(FreeVariables(root), 5)) {
            if (c.value) {
                const Complex v = EvaluateTree(root, p);
                EXPECT_TRUE(Near(v.real(), c.value(p)) && v.imag() == 0) << Text() << " is " << v.real();
                continue;
            }
            ASSERT_EQ(root->kind, KindEquation) << Text();
            ASSERT_EQ(root->childCount, 2u);
            c.solve(p);
            const Complex left = EvaluateTree(root->children[0], p), right = EvaluateTree(root->children[1], p);
            EXPECT_TRUE(Near(left.real(), right.real())) << Text() << ": " << left.real() << " against "
                                                         << right.real() << " where the typed equation holds";
            // A step off the typed equation, the result no longer holds.
            Point off = p;
            for (auto& [code, v] : off)
                v += 0.37 * (code % 3 + 1);
            Point solved = off;
            c.solve(solved);
            bool typedHolds = true;
            for (const auto& [code, v] : off)
                typedHolds = typedHolds && Near(v, solved[code]);
            if (!typedHolds) {
                EXPECT_FALSE(Near(EvaluateTree(root->children[0], off).real(),
                                  EvaluateTree(root->children[1], off).real()))
                    << Text() << " holds where the typed equation does not";
            }
        }
    }
    EXPECT_TRUE(window.messages.empty());
}

// Simplify writes sine, cosine and tangent at a whole number of quarter
// turns n pi/2 as the number they are: 0, 1, 0, -1; 1, 0, -1, 0 and 0,
// pole, 0, pole as n mod 4 runs, over two whole turns each way (negative n
// typed with its minus sign, 1 and -1 as pi/2 and -pi/2). Tangent at a pole
// stays as written.
TEST_F(MathCommands, SimplifyWritesSineCosineAndTangentAtQuarterTurns)
{
    const char* const values[4][3] = {{"0", "1", "0"}, {"1", "0", ""}, {"0", "-1", "0"}, {"-1", "0", ""}};
    const char* const functions[3] = {"sin(", "cos(", "tan("};
    for (int n = -9; n <= 9; ++n) {
        const std::string multiple = n == 1 ? "" : n == -1 ? "-" : std::to_string(n);
        for (int f = 0; f < 3; ++f) {
            const std::string keys = std::string("y=") + functions[f] + multiple + "pi/2";
            SCOPED_TRACE(keys);
            TypeAndSelect(keys.c_str(), "");
            Run(kSimplify);
            const char* value = values[((n % 4) + 4) % 4][f];
            if (*value)
                EXPECT_EQ(Text(), std::string("y=") + value);
            else
                EXPECT_NE(Text().find("tan("), std::string::npos) << Text();
        }
    }
    EXPECT_TRUE(window.messages.empty());
}

// The number a written formula holds in its place, a decimal or
// sn(mantissa,exponent) as Calculate writes a tiny one, as a decimal text.
std::string WrittenNumber(const std::string& text)
{
    if (text.rfind("sn(", 0) == 0 && text.back() == ')') {
        const size_t comma = text.find(',');
        if (comma != std::string::npos)
            return text.substr(3, comma - 3) + "e" + text.substr(comma + 1, text.size() - comma - 2);
    }
    return text;
}

// Calculate writes the value the line shows, proven, never the rounded
// double of the double arithmetic: the written formula's form, its zeros
// exactly zero, and a number it writes in place of a value that the double
// arithmetic loses (1 - cos 10^-8 is 0 in doubles, atan 10^15 its last
// digits) true to every digit of the at least 15 written, against closed
// forms worked out here at 50 digits; a pole is refused whole with a
// message.
TEST_F(MathCommands, CalculateWritesTheProvenValue)
{
    const ExactReal none = -1;
    const struct {
        const char* keys;
        const char* form;  // the written formula; a number in place of '#'
        ExactReal number;
    } cases[] = {
        {"x*sin(pi)+1", "x*0+1", none},
        // 1 - cos h = 2 sin^2(h/2).
        {"x*(1-cos(10^-8{R}))", "x*#", 2 * pow(sin(ExactReal("5e-9")), 2)},
        {"x*(10^16{R}+1-10^16{R})", "x*1", none},
        {"x*e^i*pi{R}", "-x", none},
        {"x*171!/170!", "x*171", none},
        {"x/tan(pi/4{R})", "x/1", none},
        // atan 10^15 = pi/2 - atan 10^-15.
        {"x*atan(10^15{R})", "x*#", kExactPi / 2 - atan(ExactReal("1e-15"))},
        {"x*sqrt(-4)", "x*(2*i)", none},
        {"x+tan(pi/2{R})", "x+tan(pi/2)", none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        window.messages.clear();
        TypeAndSelect(c.keys, "");
        Run(kCalculate);
        const std::string text = Text();
        const std::string form = c.form;
        const size_t at = form.find('#');
        if (at == std::string::npos) {
            EXPECT_EQ(text, form);
        } else {
            ASSERT_EQ(text.substr(0, at), form.substr(0, at)) << text;
            const std::string number = WrittenNumber(text.substr(at));
            const std::optional<Decimal> read = ReadDecimal(number);
            ASSERT_TRUE(read.has_value()) << text;
            // Fifteen digits at least, or fewer that are the double nearest
            // the value (2 sin^2(5e-9) is the double of 5e-17), not its
            // 17 digits that say another number.
            const double nearest = static_cast<double>(c.number);
            EXPECT_TRUE(read->digits.size() >= 15u || std::strtod(number.c_str(), nullptr) == nearest)
                << text << " " << number;
            EXPECT_EQ(JudgeShownPart(number, c.number, 0), "") << text;
        }
        // Only the pole says why it was refused.
        const bool pole = std::string(c.keys).find("tan(pi/2") != std::string::npos;
        EXPECT_EQ(window.messages.size(), pole ? 1u : 0u) << text;
    }
}

// Calculate writes an exact value exactly, whatever its size: a fraction
// whose decimal does not end as its fraction (1/3 + 1/7 is 10/21, worked
// out here), a whole number or a decimal as long as a number's text holds
// as all its digits, a binomial as the coefficient (10^9, shown as 1 x 10^9);
// one longer than a number holds stays as typed rather than become 17
// rounded digits.
TEST_F(MathCommands, CalculateWritesExactValuesExactly)
{
    const struct {
        const char* keys;
        const char* written;
    } cases[] = {
        {"x*(1/3{R}+1/7{R})", "x*(10/21)"},
        {"x+1/3^40", "x+1/12157665459056928801"},
        {"x+2^70", "x+1180591620717411303424"},
        {"x+(0.1+0.2", "x+0.3"},
        {"x+{CS-k}1{T}10^9", "x+sn(1,9)"},
        {"x+2^100", "x+2^100"},
        {"x*1.0000000000000001^2", "x*1.0000000000000001^2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        window.messages.clear();
        TypeAndSelect(c.keys, "");
        Run(kCalculate);
        EXPECT_EQ(Text(), c.written);
        EXPECT_TRUE(window.messages.empty());
    }
}

// The exact number a text writes whole, a decimal or a quotient of two, if
// it is one.
std::optional<ExactReal> NumberText(const std::string& text)
{
    const size_t slash = text.find('/');
    if (slash != std::string::npos) {
        const std::optional<ExactReal> n = NumberText(text.substr(0, slash));
        const std::optional<ExactReal> d = NumberText(text.substr(slash + 1));
        return n && d && *d != 0 ? std::optional<ExactReal>(*n / *d) : std::nullopt;
    }
    const std::optional<Decimal> d = ReadDecimal(text);
    return d ? std::optional<ExactReal>(ValueOf(*d)) : std::nullopt;
}

// The numbers of a matrix's linear text, row by row; empty when the text is
// no matrix of that size.
std::vector<ExactReal> MatrixCells(const std::string& text, int rows, int columns)
{
    const std::string head = "matrix(" + std::to_string(rows) + "," + std::to_string(columns) + ",";
    if (text.rfind(head, 0) != 0 || text.back() != ')')
        return {};
    std::vector<ExactReal> cells;
    for (size_t at = head.size(); at < text.size();) {
        const size_t end = text.find_first_of(",)", at);
        const std::optional<ExactReal> cell = NumberText(text.substr(at, end - at));
        if (!cell)
            return {};
        cells.push_back(*cell);
        at = end + 1;
    }
    return static_cast<int>(cells.size()) == rows * columns ? cells : std::vector<ExactReal>{};
}

// Matrices of plain numbers lowered by Transform: a determinant, an inverse
// and a product become their exact numbers, computed here by hand (an
// inverse the doubles' elimination wrote, -1.9999999999999996 for -2 or
// 0.6000000000000001 for 3/5, fails). Rows in an odd order give the
// determinant its minus sign (one swap of a permutation matrix, the
// antidiagonal of three), an even order its plus sign.
// Simplify and Expand on typed numbers give numbers whose every digit is
// true, worked out here in whole-number arithmetic: in the pane, and in the
// saved file and the line read back from it, none cut to 17 digits (2^70 is
// 1180591620717411303424, not 1.1805916207174112 x 10^21), and a decimal not
// written out to 17 digits that say another number (0.3, 3/10, not
// 0.29999999999999999).
TEST_F(MathCommands, SimplifyAndExpandWriteNumbersWithTrueDigits)
{
    using boost::multiprecision::cpp_int;
    const cpp_int twoTo53 = cpp_int(1) << 53, hundredBillion = boost::multiprecision::pow(cpp_int(10), 11);
    const struct {
        const char* keys;
        Command command;
        std::string value;
    } cases[] = {
        {"y=2^70", kSimplify, (cpp_int(1) << 70).str()},
        {"y=2^53{R}+1", kSimplify, cpp_int(twoTo53 + 1).str()},
        {"y=(10^11{R}+1{R}^2", kExpand, cpp_int((hundredBillion + 1) * (hundredBillion + 1)).str()},
        {"y=0.1+0.2", kSimplify, "0.3"},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const std::string written = "y=" + c.value;
        TypeAndSelect(c.keys, "");
        Run(c.command);
        EXPECT_EQ(Text(), written);
        const QString path = folder.filePath(QStringLiteral("number.vlf"));
        const std::string saved = window.Save(path).toStdString();
        EXPECT_NE(saved.find("Expr " + written + ";"), std::string::npos) << saved;
        window.Stop();
        ASSERT_TRUE(window.Start(path));
        EXPECT_EQ(Text(), written);
    }
}

TEST_F(MathCommands, TransformComputesMatrixDeterminantsInversesAndProducts)
{
    using V = std::vector<ExactReal>;
    const ExactReal a[4] = {1, 2, 3, 4}, b[4] = {0, 1, 1, 0};
    const ExactReal det = a[0] * a[3] - a[1] * a[2];
    const V inverse = {a[3] / det, -a[1] / det, -a[2] / det, a[0] / det};
    const V product = {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
                       a[2] * b[1] + a[3] * b[3]};
    // [[2, 1], [1, 3]]: determinant 5, an inverse of fifths no double holds.
    const ExactReal fifth = ExactReal(1) / 5;
    const V inverseOfFifths = {3 * fifth, -fifth, -fifth, 2 * fifth};
    // [[2, 0, 1], [1, 3, 2], [1, 1, 2]] along its first row.
    const ExactReal det3 = 2 * (3 * 2 - 2 * 1) - 0 * (1 * 2 - 2 * 1) + 1 * (1 * 1 - 3 * 1);
    const struct {
        const char* keys;
        int rows, columns;
        V cells;
    } cases[] = {
        {"Det{CS-2}1{T}2{T}3{T}4", 1, 1, {det}},
        {"Det{CS-3}2{T}0{T}1{T}1{T}3{T}2{T}1{T}1{T}2", 1, 1, {det3}},
        {"{CS-2}1{T}2{T}3{T}4{R}^-1", 2, 2, inverse},
        {"{CS-2}2{T}1{T}1{T}3{R}^-1", 2, 2, inverseOfFifths},
        {"{CS-2}1{T}2{T}3{T}4{R}*{CS-2}0{T}1{T}1{T}0", 2, 2, product},
        // The rows of the identity with the first two swapped: -1.
        {"Det{CS-3}0{T}1{T}0{T}1{T}0{T}0{T}0{T}0{T}1", 1, 1, {-1}},
        // 2, 3, 5 on the antidiagonal: rows 1 and 3 swapped, -30.
        {"Det{CS-3}0{T}0{T}2{T}0{T}3{T}0{T}5{T}0{T}0", 1, 1, {-30}},
        // Its rows turned round once more (a cycle of three): +30.
        {"Det{CS-3}0{T}3{T}0{T}0{T}0{T}2{T}5{T}0{T}0", 1, 1, {30}},
        // The same two with an element the proof does not take (clamp), whose
        // determinant is worked out in floating point: the same signs.
        {"Det{CS-3}0{T}0{T}2{T}0{T}3{T}0{T}clamp(5,0,9{R}{T}0{T}0", 1, 1, {-30}},
        {"Det{CS-3}0{T}3{T}0{T}0{T}0{T}2{T}clamp(5,0,9{R}{T}0{T}0", 1, 1, {30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        TypeAndSelect(c.keys, "");
        Run(kTransform);
        const std::string text = Text();
        if (c.rows == 1) {
            const std::optional<ExactReal> shown = NumberText(text);
            ASSERT_TRUE(shown.has_value()) << text;
            EXPECT_EQ(*shown, c.cells[0]) << text << ", the determinant is " << c.cells[0];
            continue;
        }
        const V cells = MatrixCells(text, c.rows, c.columns);
        ASSERT_EQ(cells.size(), c.cells.size()) << text;
        for (size_t i = 0; i < cells.size(); ++i)
            EXPECT_EQ(cells[i], c.cells[i]) << text << " cell " << i << " is " << c.cells[i];
    }
    EXPECT_TRUE(window.messages.empty());
}

// d/dx (Ctrl+Shift+D) and the partial derivative (Ctrl+D) of typed
// functions, worked out by Simplify: the result has no derivative left and
// its value is the slope of the typed function, by central differences.
TEST_F(MathCommands, DerivativesAgreeWithNumericDifferentiation)
{
    using F = std::function<long double(long double x, const Point& p)>;
    const struct {
        const char* keys;
        F f;
    } cases[] = {
        {"y={CS-d}x^3", [](long double x, const Point&) { return x * x * x; }},
        {"y={CS-d}sin(x^2{R})", [](long double x, const Point&) { return std::sin(x * x); }},
        {"y={CS-d}x/(1+x^2", [](long double x, const Point&) { return x / (1 + x * x); }},
        {"y={CS-d}ln(2+cos(x{R}{R})", [](long double x, const Point&) { return std::log(2 + std::cos(x)); }},
        {"y={CS-d}x*e^x", [](long double x, const Point&) { return x * std::exp(x); }},
        {"y={CS-d}atan(x{R})", [](long double x, const Point&) { return std::atan(x); }},
        {"y={CS-d}sqrt(x", [](long double x, const Point&) { return std::sqrt(x); }},
        {"y={CS-d}2^x", [](long double x, const Point&) { return std::pow(2.0L, x); }},
        {"y={CS-d}x^x", [](long double x, const Point&) { return std::pow(x, x); }},
        {"y={CS-d}1/(2+cos(x", [](long double x, const Point&) { return 1 / (2 + std::cos(x)); }},
        // Pieces, away from their kinks.
        {"y={CS-d}max(x^2{R},x+1", [](long double x, const Point&) { return std::max(x * x, x + 1); }},
        {"y={CS-d}abs(x-2", [](long double x, const Point&) { return std::fabs(x - 2); }},
        {"z={C-d}(x^2{R}*a+a^3{R}*x", [](long double x, const Point& p) {
             const long double a = At(p, 'a');
             return x * x * a + a * a * a * x;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        TypeAndSelect(c.keys, "");
        Run(kSimplify);
        const std::string text = Text();
        EXPECT_EQ(text.find("optotal"), std::string::npos) << text;
        EXPECT_EQ(text.find("oppartial"), std::string::npos) << text;
        const FormulaNode* root = Root();
        ASSERT_EQ(root->kind, KindEquation) << text;
        for (const Point& p : RandomPoints(FreeVariables(root), 6)) {
            const long double x = At(p, 'x'), h = 1e-5L;
            const long double slope = (c.f(x + h, p) - c.f(x - h, p)) / (2 * h);
            const Complex shown = EvaluateTree(root->children[1], p);
            EXPECT_NEAR(shown.real(), static_cast<double>(slope), 1e-7 * std::max(1.0L, std::abs(slope)))
                << text << " at x = " << x;
        }
    }
    EXPECT_TRUE(window.messages.empty());
}

// Each template of the Math menu (and the product's key, which has no item)
// into a new line: the form the template gives, and, filled with numbers
// where it has a value, the value the line shows.
TEST_F(MathCommands, EachTemplateInsertsItsFormAndItsValueIsTrue)
{
    const ExactReal third = ExactReal(1) / 3;
    const struct {
        const char* item;  // null: Ctrl+Shift+P
        const char* before;
        const char* after;
        const char* form;
        std::optional<ExactReal> value;
    } cases[] = {
        {"Exponent", "2", "10", "2^10", ExactReal(1024)},
        {"Square Root", "", "2", "sqrt(2)", sqrt(ExactReal(2))},
        {"Subscript", "a", "1", "a_1", std::nullopt},
        {"2-Vector", "", "", "vector(x,y)", std::nullopt},
        {"3-Vector", "", "", "vector(x,y,z)", std::nullopt},
        {"2 x 2 Matrix", "", "", "matrix(2,2,1,0,0,1)", std::nullopt},
        {"3 x 3 Matrix", "", "", "matrix(3,3,1,0,0,0,1,0,0,0,1)", std::nullopt},
        // The definite integral over [0, 1] in x, the sum and the product over
        // k = 0 .. 5.
        {"Integral", "", "x^2", "integral(x^2,x,0,1)", third},
        {"Summation", "", "k", "sum(k,k=0,5)", ExactReal(15)},
        {nullptr, "", "k+1", "product((k+1),k=0,5)", ExactReal(720)},
        {"Total Derivative", "", "x^2", "function(optotal(x),x^2)", std::nullopt},
        {"Partial Derivative", "", "x^2", "function(oppartial(x),x^2)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item ? c.item : "product");
        EmptyDocument();
        window.Type(QString::fromUtf8(c.before));
        if (c.item) {
            ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Math"), QString::fromUtf8(c.item)));
        } else {
            QTest::keyClick(Pane(), Qt::Key_P, kCtrlShift);
        }
        window.Pass();
        window.Type(QString::fromUtf8(c.after));
        EXPECT_EQ(Text(), c.form);
        if (!c.value)
            continue;
        const std::u16string wide = window.ShownValue(0, 30);
        const std::string shown(wide.begin(), wide.end());
        ASSERT_EQ(shown.rfind("= ", 0), 0u) << shown;
        EXPECT_EQ(JudgeDigits(shown.substr(2), *c.value, 6, window.Doc()->SignificantDigits), "") << shown;
    }
    EXPECT_TRUE(window.messages.empty());
}

// Every button of the key palette, clicked in the real window on a new line:
// the symbol, function or template it inserts, with each toggle setting of
// the function keys; the command buttons on formulas they change.
TEST_F(MathCommands, EveryPaletteButtonInsertsItsOwnSymbol)
{
    ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Math"), QStringLiteral("Show Keypad")));
    CKeyPalette* palette = window.Frame()->KeyPalette();
    ASSERT_TRUE(window.RunUntil([&] { return palette->isVisible(); }));
    auto click = [&](int32_t index) {
        QTest::mouseClick(palette->Key(index), Qt::LeftButton);
        window.Pass();
    };
    // What each button gives on an empty line, by button number (1-31, the
    // toggles 13 and 14 aside); the function keys by toggle setting: plain,
    // inverse, hyperbolic, both.
    const struct {
        int number;
        const char* form[4];
    } buttons[] = {
        {1, {"x"}},
        {2, {"r"}},
        {3, {"e"}},
        {4, {"?!"}},
        {5, {"y"}},
        {6, {"theta"}},
        {7, {"pi"}},
        {8, {"abs(?)"}},
        {9, {"z"}},
        {10, {"phi"}},
        {11, {"n"}},
        {12, {"1/?"}},
        {15, {"?^2", "sqrt(?)", "?^2", "sqrt(?)"}},
        {16, {"?^3", "sqrt(?,3)", "?^3", "sqrt(?,3)"}},
        {17, {"?^?", "sqrt(?,?)", "?^?", "sqrt(?,?)"}},
        {18, {"e^?", "ln(?)", "e^?", "ln(?)"}},
        {19, {"2^?", "log(?,2)", "2^?", "log(?,2)"}},
        {20, {"10^?", "log(?)", "10^?", "log(?)"}},
        {21, {"sin(?)", "asin(?)", "sinh(?)", "asinh(?)"}},
        {22, {"cos(?)", "acos(?)", "cosh(?)", "acosh(?)"}},
        {23, {"tan(?)", "atan(?)", "tanh(?)", "atanh(?)"}},
        {24, {"csc(?)", "acsc(?)", "csch(?)", "acsch(?)"}},
        {25, {"sec(?)", "asec(?)", "sech(?)", "asech(?)"}},
        {26, {"cot(?)", "acot(?)", "coth(?)", "acoth(?)"}},
        {31, {"function(oppartial(x),?)"}},
    };
    for (int setting = 0; setting < 4; ++setting) {
        // The toggles: inverse is button 13, hyperbolic 14.
        if (((setting & 1) != 0) != palette->IsInverse())
            click(12);
        if (((setting & 2) != 0) != palette->IsHyperbolic())
            click(13);
        for (const auto& b : buttons) {
            if (setting > 0 && !b.form[1])
                continue;
            SCOPED_TRACE(testing::Message() << "button " << b.number << ", setting " << setting);
            EmptyDocument();
            click(b.number - 1);
            const char* expected = b.form[b.form[1] ? setting : 0];
            EXPECT_TRUE(window.RunUntil([&] { return Text() == expected; }, 5)) << Text() << ", not " << expected;
        }
    }
    click(12);
    click(13);
    ASSERT_FALSE(palette->IsInverse());
    ASSERT_FALSE(palette->IsHyperbolic());
    // The command buttons.
    const struct {
        int number;
        const char* keys;
        const char* select;
        const char* form;
    } commands[] = {
        {27, "y=2x+3x", "", "y=5*x"},
        {28, "y=(x+1)^2", "", "y=x^2+2*x+1"},
        {29, "y=2+3", "", "y=5"},
        {30, "2*x+3=7", "{L}{L}{L}{L}{S-L}", "x=2"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(testing::Message() << "button " << c.number);
        TypeAndSelect(c.keys, c.select);
        click(c.number - 1);
        EXPECT_TRUE(window.RunUntil([&] { return Text() == c.form; }, 5)) << Text() << ", not " << c.form;
    }
    EXPECT_TRUE(window.messages.empty());
}

}  // namespace math_commands_acceptance

namespace math_commands_acceptance {

// Isolate through nested even functions, and through sin and tan, which
// repeat, keeps each root apart: the line's result is read by the document
// as one statement per root family, and at each y tried their values are
// exactly the roots worked out by hand.
TEST_F(MathCommands, IsolateKeepsEachRootOfNestedEvenFunctions)
{
    const double kPi = std::acos(-1.0);
    const struct {
        const char* keys;
        const char* select;
        double y;
        size_t statements;
        // The roots at y in [-6, 6], ascending.
        std::vector<double> roots;
    } cases[] = {
        // ||x| - 2| = 0.5: |x| = 2.5 or 1.5.
        {"y=abs(abs(x{R}-2", "{L}{L}{L}{S-L}", 0.5, 4, {-2.5, -1.5, 1.5, 2.5}},
        // cosh(cos x) = cosh(0.5): cos x = +-0.5, so x = +-pi/3 or +-2pi/3
        // plus whole turns.
        {"y=cosh(cos(x", "{S-L}", std::cosh(0.5), 4,
         {-2 * kPi + kPi / 3, -2 * kPi + 2 * kPi / 3, -2 * kPi / 3, -kPi / 3, kPi / 3, 2 * kPi / 3,
          2 * kPi - 2 * kPi / 3, 2 * kPi - kPi / 3}},
        // sin x = 0.5: x = pi/6 or 5pi/6 plus whole turns.
        {"y=sin(x", "{S-L}", 0.5, 1, {-2 * kPi + kPi / 6, -2 * kPi + 5 * kPi / 6, kPi / 6, 5 * kPi / 6}},
        // tan x = 1: x = pi/4 plus half turns.
        {"y=tan(x", "{S-L}", 1, 1, {-7 * kPi / 4, -3 * kPi / 4, kPi / 4, 5 * kPi / 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        TypeAndSelect(c.keys, c.select);
        Run(kIsolate);
        ASSERT_EQ(Text().substr(0, 2), "x=");
        DocState* doc = window.Doc();
        ASSERT_TRUE(window.RunUntil([&] {
            return doc->analysisFinished && doc->Lines[0].statements &&
                doc->Lines[0].statements->count == static_cast<int32_t>(c.statements);
        })) << Text();
        std::vector<double> found;
        for (const FormulaNode* statement : *doc->Lines[0].statements) {
            ASSERT_EQ(statement->kind, KindEquation);
            const int periods = FreeVariables(statement).count('n') ? 3 : 0;
            for (int n = -periods; n <= periods; ++n) {
                const Complex x = EvaluateTree(statement->children[1], {{'y', c.y}, {'n', double(n)}});
                if (std::isnan(x.real()) || std::fabs(x.real()) > 6)
                    continue;
                EXPECT_EQ(x.imag(), 0) << LinearText(statement);
                found.push_back(x.real());
            }
        }
        std::sort(found.begin(), found.end());
        ASSERT_EQ(found.size(), c.roots.size()) << Text();
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR(found[i], c.roots[i], 1e-12) << Text();
    }
    EXPECT_TRUE(window.messages.empty());
}

// The boxes of every node of a formula in pre-order.
std::vector<FloatRect> NodeBoxes(const FormulaNode* root)
{
    std::vector<FloatRect> boxes;
    for (PreorderWalk walk(const_cast<FormulaNode*>(root)); walk.Node(); walk.Next()) {
        FloatRect box{0, 0, 0, 0};
        GetNodeBoxRect(walk.Node(), box);
        boxes.push_back(box);
    }
    return boxes;
}

// After each command the pane shows its result, not the formula before it:
// the boxes the pane drew from are those a fresh layout of the result gives.
TEST_F(MathCommands, EachResultIsLaidOutAfresh)
{
    for (const CommandCase& c : CommandCases()) {
        SCOPED_TRACE(c.name);
        TypeAndSelect(c.keys, c.select);
        Run(c.command);
        window.EquationWindow()->repaint();
        window.Pass();
        const std::vector<FloatRect> shown = NodeBoxes(Root());
        window.Doc()->Lines[0].formula->layoutValid = 0;
        window.EquationWindow()->RelayoutPane();
        const std::vector<FloatRect> fresh = NodeBoxes(Root());
        ASSERT_EQ(shown.size(), fresh.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(shown[i].left == fresh[i].left && shown[i].right == fresh[i].right &&
                        shown[i].top == fresh[i].top && shown[i].bottom == fresh[i].bottom)
                << Text() << ": node " << i << " drawn at " << shown[i].left << "," << shown[i].top << " - "
                << shown[i].right << "," << shown[i].bottom << ", laid out afresh at " << fresh[i].left << ","
                << fresh[i].top << " - " << fresh[i].right << "," << fresh[i].bottom;
        }
    }
}

}  // namespace math_commands_acceptance
