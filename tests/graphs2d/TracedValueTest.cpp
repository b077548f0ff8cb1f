// Every kind of 2D plot's trace readout shows the values of its traced point
// as a line's value is shown: each digit true, or the word that there is no
// value. The formulas are prepared as the graph factory prepares them
// (constants folded), and each row is a place where the doubles go wrong:
// cancellation, a pole the doubles give a huge value at, a value past the
// largest double. The truth is worked out here in 50-digit arithmetic from
// the traced point or parameter the readout shows.
#include "formula/PrepareTreeForGraphing.h"
#include "formula/SymbolCodes.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/A2DVectorPlot.h"
#include "graphs2d/AColorPlot.h"
#include "graphs2d/AContourPlot.h"
#include "graphs2d/ADensityPlot.h"
#include "graphs2d/AFunctionOf_XorY.h"
#include "graphs2d/AParametricCurve.h"
#include "platform/NumberText.h"
#include "support/CellPlotFixture.h"
#include "support/ShownDigits.h"

#include <functional>
#include <memory>
#include <string>

namespace {

using boost::multiprecision::cos;
using boost::multiprecision::exp;
using boost::multiprecision::pow;

// A readout row of a form the ball arithmetic does not know.
constexpr int kDigitsOrWord = -1;

enum class ReadoutPlot { YOfX, Parametric, PolarR, PolarTheta, PolarBoth, Density, Contour, Vector, Complex };

// What a readout line must show: a real number, a complex one (im not 0),
// or no value ("not a number").
struct ReadoutTruth {
    ExactReal re = 0, im = 0;
    bool none = false;
};

// The traced point (x, y) and parameter t as exact reals.
struct TracedAt {
    ExactReal x, y, t;
};

class TracedReadout : public CellPlotFixture {
protected:
    // A formula as the graph factory hands it over: prepared for graphing.
    CompiledFormula* Prepared(const char* text)
    {
        FormulaNode* tree = ReadFormula(text);
        PrepareTreeForGraphing(&doc, tree);
        return new CompiledFormula(tree, &doc);
    }

    std::unique_ptr<A2DGraph> Make(ReadoutPlot plot, const char* a, const char* b)
    {
        switch (plot) {
        case ReadoutPlot::YOfX:
            return std::make_unique<AFunctionOf_XorY>(Prepared(a), true, Colour(0xFF), EdgeSamples, &mapping);
        case ReadoutPlot::Parametric:
        case ReadoutPlot::PolarR:
        case ReadoutPlot::PolarTheta:
        case ReadoutPlot::PolarBoth: {
            const int32_t kind = plot == ReadoutPlot::Parametric ? TraceParametric
                : plot == ReadoutPlot::PolarR                    ? TracePolarRFromPoint
                : plot == ReadoutPlot::PolarTheta                ? TracePolarAngleFromPoint
                                                          : TracePolarBothFromPoint;
            return std::make_unique<AParametricCurve>(Prepared(a), Prepared(b), Colour(0xFF), 0.5, kind, &mapping,
                                                      &tMin, &tMax);
        }
        case ReadoutPlot::Density:
            return std::make_unique<ADensityPlot>(Prepared(a), 0, Colour(0xFF), &mapping);
        case ReadoutPlot::Contour:
            return std::make_unique<AContourPlot>(Prepared(a), 0, Colour(0xFF), &mapping);
        case ReadoutPlot::Vector:
            return std::make_unique<A2DVectorPlot>(Prepared(a), Prepared(b), 0.5, Colour(0xFF), false, &mapping);
        case ReadoutPlot::Complex: {
            auto component = [&](const char* text) {
                CompiledFormula* f = Prepared(text);
                f->RenameSymbol(CodeX, CodeU);
                f->RenameSymbol(CodeY, CodeV);
                return f;
            };
            return std::make_unique<AColorPlot>(component("x"), component("y"), component("0"), Prepared(a), false,
                                                Colour(0xFF), &mapping);
        }
        }
        return nullptr;
    }

    double tMin = 0, tMax = 1;
};

TEST_F(TracedReadout, EveryPlotsReadoutShowsOnlyProvenDigits)
{
    const ExactReal pi = kExactPi;
    auto real = [](ExactReal v) { return ReadoutTruth{v, 0, false}; };
    auto cancelled = [](const ExactReal& u) { return (1 - cos(u)) / (u * u); };
    // Near u = 1e-6 the doubles of (1 - cos u)/u^2 are wrong from the
    // fifth digit on.
    const double nearZero[2] = {1e-7, 2e-6};
    const struct {
        const char* name;
        ReadoutPlot plot;
        const char* a;
        const char* b;
        double range[2];  // the parameter's, for curves
        double x, y;      // where the hand traces
        int line;         // the readout line judged
        const char16_t* label;
        std::function<ReadoutTruth(const TracedAt&)> truth;
        // The fewest digits that must be shown; 0: all asked for;
        // kDigitsOrWord: any true digits, or the word that none was proven.
        int least = 0;
    } rows[] = {
        {"y = f(x) at its pole", ReadoutPlot::YOfX, "1/sin(pi*u)", nullptr, {0, 1}, 1, 0, 1, u"y: ",
         [](const TracedAt&) { return ReadoutTruth{0, 0, true}; }},
        {"y = f(x) past the doubles", ReadoutPlot::YOfX, "exp(1000*u)", nullptr, {0, 1}, 1, 0, 1, u"y: ",
         [&](const TracedAt& p) { return real(exp(1000 * p.x)); }},
        {"parametric y", ReadoutPlot::Parametric, "u", "(1-cos(u))/u^2", {nearZero[0], nearZero[1]}, 1e-6, 0.5, 1, u"y: ",
         [&](const TracedAt& p) { return real(cancelled(p.t)); }},
        {"polar r = f(theta): r", ReadoutPlot::PolarR, "((1-cos(u))/u^2)*cos(u)", "((1-cos(u))/u^2)*sin(u)",
         {nearZero[0], nearZero[1]}, 0.5, 0, 2, u"r: ", [&](const TracedAt& p) { return real(cancelled(p.t)); }},
        {"polar r = f(theta): theta", ReadoutPlot::PolarR, "((1-cos(u))/u^2)*cos(u)", "((1-cos(u))/u^2)*sin(u)",
         {nearZero[0], nearZero[1]}, 0.5, 0, 3, u"\u03B8:", [&](const TracedAt& p) { return real(p.t); }},
        {"polar theta = f(r): theta", ReadoutPlot::PolarTheta, "u*cos((1-cos(u))/u^2)", "u*sin((1-cos(u))/u^2)",
         {nearZero[0], nearZero[1]}, 0, 0, 3, u"\u03B8:", [&](const TracedAt& p) { return real(cancelled(p.t)); }},
        {"polar theta = f(r): a negative angle", ReadoutPlot::PolarTheta, "u*cos(-pi/3)", "u*sin(-pi/3)", {0.5, 1}, 0.4,
         -0.7, 3, u"\u03B8:", [&](const TracedAt&) { return real(5 * pi / 3); }},
        {"polar (R, Theta): r", ReadoutPlot::PolarBoth, "((1-cos(u))/u^2)*cos(pi/2+u)", "((1-cos(u))/u^2)*sin(pi/2+u)",
         {nearZero[0], nearZero[1]}, 0, 0.5, 2, u"r: ", [&](const TracedAt& p) { return real(cancelled(p.t)); }},
        {"polar (R, Theta): theta", ReadoutPlot::PolarBoth, "((1-cos(u))/u^2)*cos(pi/2+u)", "((1-cos(u))/u^2)*sin(pi/2+u)",
         {nearZero[0], nearZero[1]}, 0, 0.5, 3, u"\u03B8:", [&](const TracedAt& p) { return real(pi / 2 + p.t); }},
        {"density", ReadoutPlot::Density, "(1-cos(x))/x^2+y", nullptr, {0, 1}, 1e-6, 0.25, 2, u"value: ",
         [&](const TracedAt& p) { return real(cancelled(p.x) + p.y); }},
        // A clamp of the cancelling form: the component shows the digits its
        // ball backs, not the doubles' 0.500044.
        {"vector field of a form not proven", ReadoutPlot::Vector, "#4181(x,0,1)*(1-cos(y))/y^2", "y", {0, 1}, 1,
         1e-6, 2, u"x component: ", [&](const TracedAt& p) { return real(cancelled(p.y)); }, 1},
        // The same form on every other plot: true digits, or the word that
        // none was proven, never the doubles'. (At x = 2e-6: at 1e-6 the
        // value lies 4e-14 from a tie at 6 digits, where the digits shown
        // are true to a unit of the last but need not be the rounded ones.)
        {"y = f(x) of a form not proven", ReadoutPlot::YOfX, "#4181(1+u,0,2)*(1-cos(u))/u^2", nullptr, {0, 1}, 2e-6, 0,
         1, u"y: ", [&](const TracedAt& p) { return real((1 + p.x) * cancelled(p.x)); }, kDigitsOrWord},
        {"parametric y of a form not proven", ReadoutPlot::Parametric, "u", "#4181(1+u,0,2)*(1-cos(u))/u^2",
         {nearZero[0], nearZero[1]}, 1e-6, 0.5, 1, u"y: ",
         [&](const TracedAt& p) { return real((1 + p.t) * cancelled(p.t)); }, kDigitsOrWord},
        {"polar r of a form not proven", ReadoutPlot::PolarR, "#4181(1+u,0,2)*((1-cos(u))/u^2)*cos(u)",
         "#4181(1+u,0,2)*((1-cos(u))/u^2)*sin(u)", {nearZero[0], nearZero[1]}, 0.5, 0, 2, u"r: ",
         [&](const TracedAt& p) { return real((1 + p.t) * cancelled(p.t)); }, kDigitsOrWord},
        {"polar theta of a form not proven", ReadoutPlot::PolarTheta, "u*cos(#4181(1+u,0,2))",
         "u*sin(#4181(1+u,0,2))", {0.5, 1}, -0.1335, 0.738, 3, u"\u03B8:", [&](const TracedAt& p) { return real(1 + p.t); },
         kDigitsOrWord},
        {"density of a form not proven", ReadoutPlot::Density, "#4181(1+x,0,2)*(1-cos(y))/y^2", nullptr, {0, 1}, 0.5,
         1e-6, 2, u"value: ", [&](const TracedAt& p) { return real((1 + p.x) * cancelled(p.y)); }, kDigitsOrWord},
        {"complex map of a form not proven", ReadoutPlot::Complex, "#4181(1+x,0,2)*(1-cos(y))/y^2+i", nullptr, {0, 1},
         0.5, 1e-6, 2, u"value: ",
         [&](const TracedAt& p) { return ReadoutTruth{(1 + p.x) * cancelled(p.y), 1, false}; }, kDigitsOrWord},
        // A contour point shows the level it was found on, exactly.
        {"contour", ReadoutPlot::Contour, "x^2+y^2", nullptr, {0, 1}, 0.6, 0.82, 2, u"value: ",
         [&](const TracedAt& p) { return real(p.t); }},
        {"vector field at a pole", ReadoutPlot::Vector, "1/sin(pi*x)", "exp(1000*x)", {0, 1}, 1, 0.5, 2, u"x component: ",
         [](const TracedAt&) { return ReadoutTruth{0, 0, true}; }},
        {"vector field past the doubles", ReadoutPlot::Vector, "1/sin(pi*x)", "exp(1000*x)", {0, 1}, 1, 0.5, 3,
         u"y component: ", [&](const TracedAt& p) { return real(exp(1000 * p.x)); }},
        {"complex map past the doubles", ReadoutPlot::Complex, "exp(1000*x)*(1+i*y)", nullptr, {0, 1}, 1, 0.5, 2,
         u"value: ", [&](const TracedAt& p) { return ReadoutTruth{exp(1000 * p.x), exp(1000 * p.x) * p.y, false}; }},
        {"complex map at a pole", ReadoutPlot::Complex, "1/sin(pi*x)+i*y", nullptr, {0, 1}, 1, 0.5, 2, u"value: ",
         [](const TracedAt&) { return ReadoutTruth{0, 0, true}; }},
    };
    const int32_t shown = DisplayDigits;
    for (const auto& row : rows) {
        tMin = row.range[0];
        tMax = row.range[1];
        std::unique_ptr<A2DGraph> graph = Make(row.plot, row.a, row.b);
        auto* contour = dynamic_cast<AContourPlot*>(graph.get());
        ASSERT_TRUE(WaitUntil([&] { return contour ? contour->SweepFinished() : graph->IsComplete(); })) << row.name;
        if (auto* curve = dynamic_cast<AParametricCurve*>(graph.get())) {
            ASSERT_TRUE(curve->HitTest(row.x, row.y)) << row.name;
        }
        for (int32_t digits : {6, 14}) {
            doc.SignificantDigits = static_cast<int16_t>(digits);
            DisplayDigits = digits;
            const TraceInfo trace = graph->Trace(row.x, row.y);
            ASSERT_NE(trace.kind, TraceNothing) << row.name;
            char16_t lines[kReadoutLines][kReadoutLineUnits] = {};
            ASSERT_GT(TraceReadoutLines(trace, lines), row.line) << row.name;
            const std::u16string line = lines[row.line];
            const std::u16string label = row.label;
            std::string text;
            for (char16_t c : line)
                text.push_back(c < 128 ? static_cast<char>(c) : '?');
            const std::string where = std::string(row.name) + " at " + std::to_string(digits) + " digits: " + text;
            ASSERT_EQ(line.rfind(label, 0), 0u) << where;
            const std::string value = text.substr(label.size());
            const ReadoutTruth truth = row.truth(TracedAt{ExactReal(trace.x), ExactReal(trace.y), ExactReal(trace.t)});
            if (truth.none) {
                EXPECT_EQ(value, "not a number") << where;
                continue;
            }
            if (row.least == kDigitsOrWord && value == "not proven")
                continue;
            EXPECT_EQ(JudgeValueText(value, truth.re, truth.im,
                                     [&](const std::string& part, const ExactReal& exact) {
                                         return JudgeDigits(part, exact, row.least > 0 ? row.least : row.least == kDigitsOrWord ? 1 : digits, digits);
                                     }),
                      "")
                << where;
        }
    }
    DisplayDigits = shown;
}

// A plotted formula's constants reach the proof as typed: a decimal from
// its text, a fraction or power a double does not hold kept whole, never a
// double rounded from them (which the proof would take for exact), nor a
// double whose shortest decimal is another number (2^-60). The curve
// y = c x at x = 1 shows c; every digit shown must be true at 17 digits, all
// 17 where c is a number the exact arithmetic knows.
TEST_F(TracedReadout, AFoldedConstantIsProvenAsTyped)
{
    const ExactReal two(2), three(3);
    const struct {
        const char* constant;
        ExactReal truth;
        bool allDigits;
    } rows[] = {
        {"0.1", ExactReal("0.1"), true},
        {"10^-17", ExactReal("1e-17"), true},
        {"1/3", 1 / three, true},
        {"0.1+0.2", ExactReal("0.3"), true},
        {"2^-60", pow(two, -60), true},
        {"-2^70", -pow(two, 70), true},
        {"3^40", pow(three, 40), true},
        // Irrational: folded to a double for plotting; what is shown of it is
        // true.
        {"sin(1)", boost::multiprecision::sin(ExactReal(1)), false},
        {"pi/3", kExactPi / 3, false},
    };
    const int32_t shown = DisplayDigits;
    DisplayDigits = 17;
    doc.SignificantDigits = 17;
    for (const auto& row : rows) {
        const std::string formula = std::string("(") + row.constant + ")*u";
        std::unique_ptr<A2DGraph> graph = Make(ReadoutPlot::YOfX, formula.c_str(), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return graph->IsComplete(); })) << formula;
        const TraceInfo trace = graph->Trace(1, 0);
        ASSERT_EQ(trace.kind, TracePoint) << formula;
        char16_t lines[kReadoutLines][kReadoutLineUnits] = {};
        TraceReadoutLines(trace, lines);
        const std::u16string line = lines[1];
        const std::string text(line.begin(), line.end());
        ASSERT_EQ(text.rfind("y: ", 0), 0u) << text;
        EXPECT_EQ(JudgeDigits(text.substr(3), row.truth, row.allDigits ? 17 : 1, 17), "") << formula << ": " << text;
    }
    DisplayDigits = shown;
}

}  // namespace
