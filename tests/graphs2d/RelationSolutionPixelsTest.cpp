// Implicit equations drawn by the relation plot, pixel by pixel against
// where their solutions lie by the mathematics: each solution set is
// traced here from its own formula in long double (a curve y = g(x) or a
// parametric branch), densely enough that consecutive points lie within a
// fifth of a pixel, and never through the program's evaluation. A pixel
// holding a traced point well inside it must be drawn; a drawn pixel must
// lie within one pixel of a traced point.
#include "graphs2d/A2DInequality.h"

#include "CoreUtilities/GraphWorkerPool.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "document/ProvenValueText.h"
#include "evaluation/CompiledFormula.h"
#include "formula/CopyTree.h"
#include "formula/FormulaEngine.h"
#include "formula/PrepareTreeForGraphing.h"
#include "graphmodel/AGraphColor.h"
#include "graphs2d/ViewMapping.h"
#include "support/FakeGraphServices.h"
#include "support/FormulaReader.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Real = long double;
constexpr Real kPi = 3.141592653589793238462643383279502884L;

// A view of the test's own: pixel column c covers x in
// [(c - ox - 1/2) / s, (c + 1 - ox - 1/2) / s), row r covers y in
// ((oy - r - 1/2) / s, (oy - r + 1/2) / s].
struct View {
    int width, height;
    Real centreX, centreY, scale;
    // Origins chosen so that the centre lies at the middle of the view, a
    // little off any pixel edge.
    Real OriginX() const { return width / 2.0L + 0.37L - centreX * scale; }
    Real OriginY() const { return height / 2.0L - 0.29L + centreY * scale; }
    Real Column(Real x) const { return x * scale + OriginX() + 0.5L; }
    Real Row(Real y) const { return -y * scale + OriginY() + 0.5L; }
};

// The pixels a traced solution set passes through: those holding a point
// at least a hundredth of a pixel inside (must be drawn) and those within
// one pixel of any point (may be drawn).
class SolutionPixels {
public:
    explicit SolutionPixels(const View& v)
        : view(v), must(static_cast<size_t>(v.width) * v.height), may(must.size())
    {
    }

    void Add(Real x, Real y)
    {
        if (!std::isfinite(static_cast<double>(x)) || !std::isfinite(static_cast<double>(y)))
            return;
        const Real c = view.Column(x), r = view.Row(y);
        if (c < -2 || r < -2 || c > view.width + 2 || r > view.height + 2)
            return;
        const int column = static_cast<int>(std::floor(c)), row = static_cast<int>(std::floor(r));
        const Real fc = c - column, fr = r - row;
        if (fc > 0.01L && fc < 0.99L && fr > 0.01L && fr < 0.99L)
            Mark(must, row, column);
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc)
                Mark(may, row + dr, column + dc);
        }
        ++points;
    }

    // The branch y = g(x) over [x0, x1]: steps halved until consecutive
    // points lie within a fifth of a pixel, or broken where g leaves
    // through a pole or its domain.
    void AddGraph(const std::function<Real(Real)>& g, Real x0, Real x1)
    {
        AddCurve([&](Real t, Real* x, Real* y) {
            *x = t;
            *y = g(t);
        }, x0, x1);
    }

    // The branch (x(t), y(t)) over [t0, t1].
    void AddCurve(const std::function<void(Real, Real*, Real*)>& at, Real t0, Real t1)
    {
        const Real step0 = (t1 - t0) / 4096;
        Real t = t0, x, y;
        at(t, &x, &y);
        Add(x, y);
        Real step = step0;
        while (t < t1) {
            const Real next = std::min(t + step, t1);
            Real nx, ny;
            at(next, &nx, &ny);
            const Real d = std::fmax(std::fabs(nx - x), std::fabs(ny - y)) * view.scale;
            // Steps between points both off the view on the same side
            // may be long.
            const bool away = Away(x, y, nx, ny);
            // Never below a few units of t's last place, where t + step
            // would not move.
            if (!away && !(d <= 0.2L) && step > std::max((t1 - t0) * 1e-15L, std::fabs(t) * 0x1p-60L)) {
                step /= 2;
                continue;
            }
            t = next;
            x = nx;
            y = ny;
            Add(x, y);
            if ((away || d < 0.05L) && step < step0)
                step *= 2;
        }
    }

    // Both points lie beyond the same edge of the view (with a margin).
    bool Away(Real x, Real y, Real nx, Real ny) const
    {
        const Real c = view.Column(x), r = view.Row(y), nc = view.Column(nx), nr = view.Row(ny);
        auto both = [](Real a, Real b, Real lo, Real hi) { return (a < lo && b < lo) || (a > hi && b > hi); };
        return both(c, nc, -4, view.width + 4) || both(r, nr, -4, view.height + 4);
    }

    bool Must(int row, int column) const { return must[Index(row, column)]; }
    bool May(int row, int column) const { return may[Index(row, column)]; }
    long Points() const { return points; }

private:
    size_t Index(int row, int column) const { return static_cast<size_t>(row) * view.width + column; }
    void Mark(std::vector<bool>& set, int row, int column)
    {
        if (row >= 0 && column >= 0 && row < view.height && column < view.width)
            set[Index(row, column)] = true;
    }

    View view;
    std::vector<bool> must, may;
    long points = 0;
};

struct Tally {
    int missed = 0, stray = 0, drawn = 0, light = 0;
};

class RelationSolutions : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWorkerThreads(); }
    void SetUp() override { ASSERT_TRUE(InitFormulaEngine()); }

    std::unique_ptr<A2DInequality> Plot(const char* relation, const View& v, int parts = 1, double seconds = 60,
                                        bool isEquation = true, RelationPart part = RelationPart::Whole)
    {
        return Plot(ReadFormula(relation), relation, v, parts, seconds, isEquation, part);
    }

    // The same for a tree read and prepared by the caller.
    std::unique_ptr<A2DInequality> Plot(FormulaNode* tree, const char* relation, const View& v, int parts,
                                        double seconds, bool isEquation, RelationPart part)
    {
        ShortRect r;
        SetShortRect(r, 0, 0, v.height, v.width);
        mapping.Set(r, static_cast<double>(v.OriginX()), static_cast<double>(v.OriginY()),
                    static_cast<double>(v.scale), -static_cast<double>(v.scale), 1);
        mapping.doc = &doc;
        auto plot = std::make_unique<A2DInequality>(new CompiledFormula(tree, &doc), nullptr,
                                                    new AGraphColor(nullptr, &doc), ClassifiedBoundary, isEquation,
                                                    &mapping, parts, part);
        EXPECT_TRUE(WaitUntil([&] { return plot->IsComplete(); }, seconds)) << relation;
        return plot;
    }

    static Tally Compare(const A2DInequality& plot, const View& v, const SolutionPixels& solutions,
                         const char* name)
    {
        Tally t;
        std::string picture;
        for (int row = 0; row < v.height; ++row) {
            for (int column = 0; column < v.width; ++column) {
                const int level = plot.LevelAt(row, column);
                const bool drawn = level != 0;
                t.drawn += drawn;
                t.light += level == MaskLight;
                t.missed += solutions.Must(row, column) && !drawn;
                t.stray += drawn && !solutions.May(row, column);
                picture += drawn ? (solutions.May(row, column) ? '#' : 'X')
                                 : (solutions.Must(row, column) ? 'o' : '.');
            }
            picture += '\n';
        }
        if (std::getenv("RELATION_PICTURES"))
            std::printf("%s\n%s\n", name, picture.c_str());
        return t;
    }

    FakeGraphServices services;
    DocState doc;
    ViewMapping mapping;
};

// Equations with poles of tan, cot, sec or csc in a product, a sum or a
// composition, in either variable: the sign change across a pole is no
// solution, so no line is drawn along it, and every pixel of the curves is.
TEST_F(RelationSolutions, PolesOfTheSidesDrawNoLines)
{
    const View view{160, 120, 0.3L, 0.2L, 16};
    const Real xl = -6, xr = 6;
    const struct {
        const char* relation;
        std::function<void(SolutionPixels&)> trace;
    } cases[] = {
        // y = atan(1/x) + k pi.
        {"x*tan(y)=1",
         [&](SolutionPixels& s) {
             for (int k = -3; k <= 3; ++k) {
                 s.AddGraph([k](Real x) { return std::atan(1 / x) + k * kPi; }, xl, -1e-9L);
                 s.AddGraph([k](Real x) { return std::atan(1 / x) + k * kPi; }, 1e-9L, xr);
             }
         }},
        // y = atan(1 - tan x) + k pi, x off the poles of tan.
        {"tan(x)+tan(y)=1",
         [&](SolutionPixels& s) {
             for (int n = -3; n <= 2; ++n) {
                 for (int k = -3; k <= 3; ++k)
                     s.AddGraph([k](Real x) { return std::atan(1 - std::tan(x)) + k * kPi; }, (n - 0.5L) * kPi,
                                (n + 0.5L) * kPi);
             }
         }},
        // x y = atan(x) + k pi.
        {"tan(x*y)=x",
         [&](SolutionPixels& s) {
             for (int k = -40; k <= 40; ++k) {
                 s.AddGraph([k](Real x) { return (std::atan(x) + k * kPi) / x; }, xl, -1e-9L);
                 s.AddGraph([k](Real x) { return (std::atan(x) + k * kPi) / x; }, 1e-9L, xr);
             }
             // And x = 0, where both sides are 0.
             s.AddCurve(
                 [](Real t, Real* x, Real* y) {
                     *x = 0;
                     *y = t;
                 },
                 -4, 4);
         }},
        // y = cos x, where sec is defined.
        {"y*sec(x)=1",
         [&](SolutionPixels& s) {
             for (int n = -3; n <= 2; ++n)
                 s.AddGraph([](Real x) { return std::cos(x); }, (n - 0.5L) * kPi, (n + 0.5L) * kPi);
         }},
        // x = sin y off the poles of csc: x csc(y) = 1.
        {"x*csc(y)=1",
         [&](SolutionPixels& s) {
             for (int n = -2; n <= 1; ++n)
                 s.AddCurve(
                     [](Real t, Real* x, Real* y) {
                         *x = std::sin(t);
                         *y = t;
                     },
                     n * kPi, (n + 1) * kPi);
         }},
        // cot(x) = y - x: y = x + cot x between the poles.
        {"cot(x)=y-x",
         [&](SolutionPixels& s) {
             for (int n = -2; n <= 1; ++n)
                 s.AddGraph([](Real x) { return x + std::cos(x) / std::sin(x); }, n * kPi, (n + 1) * kPi);
         }},
    };
    for (const auto& c : cases) {
        SolutionPixels solutions(view);
        const auto traced = std::chrono::steady_clock::now();
        c.trace(solutions);
        std::printf("traced in %.3f s\n", SecondsSince(traced));
        const auto start = std::chrono::steady_clock::now();
        auto plot = Plot(c.relation, view);
        const double seconds = SecondsSince(start);
        const Tally t = Compare(*plot, view, solutions, c.relation);
        std::printf("%-18s drawn %5d missed %4d stray %4d %8.3f s\n", c.relation, t.drawn, t.missed, t.stray,
                    seconds);
        EXPECT_EQ(t.missed, 0) << c.relation;
        EXPECT_EQ(t.stray, 0) << c.relation;
    }
}

// Two branches of a relation with x and y in exponents cross where the
// difference of its sides has a smooth saddle: the branches stay thin and
// whole at every zoom, in about the time other relations take.
TEST_F(RelationSolutions, CrossingBranchesStayThinAtEveryZoom)
{
    const Real e = std::exp(1.0L);
    // The root of y ln y = c on the side of 1/e opposite x, for x in (0, 1).
    auto otherRoot = [](Real x) {
        const Real c = x * std::log(x), m = 1 / std::exp(1.0L);
        Real lo = x < m ? m : 0, hi = x < m ? 1 : m;
        for (int i = 0; i < 200; ++i) {
            const Real mid = (lo + hi) / 2;
            // y ln y falls below 1/e and rises above it.
            const bool below = mid * std::log(mid) < c;
            if ((below && x < m) || (!below && x >= m))
                lo = mid;
            else
                hi = mid;
        }
        return (lo + hi) / 2;
    };
    const struct {
        const char* relation;
        Real cx, cy;
        std::function<void(SolutionPixels&, Real, Real)> trace;
    } cases[] = {
        // y = x, and x = t^(1/(t-1)), y = t^(t/(t-1)).
        {"x^y=y^x", e, e,
         [](SolutionPixels& s, Real lo, Real hi) {
             s.AddGraph([](Real x) { return x; }, lo, hi);
             for (Real sign : {-1.0L, 1.0L}) {
                 s.AddCurve(
                     [sign](Real u, Real* x, Real* y) {
                         // t = 1 + sign u, kept off 1.
                         const Real t = 1 + sign * u;
                         *x = std::pow(t, 1 / (t - 1));
                         *y = std::pow(t, t / (t - 1));
                     },
                     1e-12L, sign < 0 ? 0.999L : 20);
             }
         }},
        // y = x, and the other root of y ln y = x ln x.
        {"x^x=y^y", 1 / e, 1 / e,
         [&](SolutionPixels& s, Real lo, Real hi) {
             // A power of a negative base to a power that is not whole is
             // undefined.
             s.AddGraph([](Real x) { return x; }, std::max(lo, 0.0L), hi);
             s.AddGraph(otherRoot, std::max(lo, 1e-6L), std::min(hi, 1 - 1e-9L));
         }},
    };
    for (const auto& c : cases) {
        for (Real scale : {100.0L, 1e4L, 1e6L}) {
            const View view{160, 120, c.cx, c.cy, scale};
            SolutionPixels solutions(view);
            c.trace(solutions, c.cx - 100 / scale, c.cx + 100 / scale);
            const auto start = std::chrono::steady_clock::now();
            auto plot = Plot(c.relation, view);
            const double seconds = SecondsSince(start);
            const std::string name = std::string(c.relation) + " at " + std::to_string(static_cast<double>(scale));
            const Tally t = Compare(*plot, view, solutions, name.c_str());
            std::printf("%-22s drawn %5d missed %4d stray %4d light %4d %8.3f s %.1f evaluations/pixel\n",
                        name.c_str(), t.drawn, t.missed, t.stray, t.light, seconds,
                        static_cast<double>(plot->BoxEvaluations()) / (view.width * view.height));
            EXPECT_EQ(t.missed, 0) << name;
            EXPECT_EQ(t.stray, 0) << name;
        }
    }
}

// Branches crossing where a step term (one that does not jump in the view)
// keeps the sides from being differentiable everywhere: the slopes decide
// wherever no step jumps. Where nothing narrows the sides' intervals (a
// maximum, which has no slopes here), a pixel the search cannot decide
// within the part's budget is marked undecided, not filled: the view
// settles in seconds and every pixel of the branches is drawn.
TEST_F(RelationSolutions, UndecidablePixelsAreMarkedUndecided)
{
    const Real e = std::exp(1.0L);
    const View view{160, 120, e, e, 1e4L};
    SolutionPixels solutions(view);
    solutions.AddGraph([](Real x) { return x; }, e - 0.01L, e + 0.01L);
    for (Real sign : {-1.0L, 1.0L}) {
        solutions.AddCurve(
            [sign](Real u, Real* x, Real* y) {
                const Real t = 1 + sign * u;
                *x = std::pow(t, 1 / (t - 1));
                *y = std::pow(t, t / (t - 1));
            },
            1e-12L, sign < 0 ? 0.999L : 20);
    }
    // Both added terms are 0 all over the view.
    for (const char* relation : {"x^y=y^x+floor(x/1000)", "x^y=y^x+max(0,x-9)"}) {
        const auto start = std::chrono::steady_clock::now();
        auto plot = Plot(relation, view, 1, 60);
        const double seconds = SecondsSince(start);
        int filledAway = 0, missed = 0, light = 0;
        for (int row = 0; row < view.height; ++row) {
            for (int column = 0; column < view.width; ++column) {
                const int level = plot->LevelAt(row, column);
                filledAway += level == MaskFull && !solutions.May(row, column);
                missed += level == MaskClear && solutions.Must(row, column);
                light += level == MaskLight;
            }
        }
        std::printf("%-24s settled in %.2f s: %d filled away from the branches, %d missed, %d undecided\n", relation,
                    seconds, filledAway, missed, light);
        EXPECT_EQ(missed, 0) << relation;
        if (std::string(relation).find("floor") != std::string::npos) {
            EXPECT_EQ(filledAway, 0) << relation;
            EXPECT_EQ(light, 0) << relation;
        }
    }
}

// A quotient whose terms cancel at a point, written as a relation in
// either variable: its solutions are the cancelled form's curve, the point
// itself left out, so the pixels drawn are those of that curve at every
// zoom, with the point at the view's centre or off it, no line along the
// point's column or row and nothing left undecided. Quotients that do not
// cancel there (a pole, a jump, a pole left over) stay apart: nothing is
// drawn along the point's line.
TEST_F(RelationSolutions, RemovablePointsOfQuotientsLeaveTheCurveWhole)
{
    const struct {
        const char* relation;
        // The solutions, one variable of the other, by the cancelled form
        // where the point is removable.
        std::function<Real(Real)> curve;
        Real at;
        bool removable, xOfY;
    } cases[] = {
        {"(x^2-1)/(x-1)-y=0", [](Real t) { return t + 1; }, 1, true, false},
        {"y+1=(x^3-8)/(x-2)", [](Real t) { return t * t + 2 * t + 3; }, 2, true, false},
        {"sin(x)/x-y=0", [](Real t) { return t == 0 ? 1 : std::sin(t) / t; }, 0, true, false},
        {"(exp(x)-1)/x-y=0", [](Real t) { return t == 0 ? 1 : std::expm1(t) / t; }, 0, true, false},
        {"x/x=y", [](Real) { return 1.0L; }, 0, true, false},
        {"(y^2-1)/(y-1)-x=0", [](Real t) { return t + 1; }, 1, true, true},
        // Terms that cancel along a slanted line, not a column or a row.
        {"(x^2-y^2)/(x-y)=1", [](Real t) { return 1 - t; }, 0.5L, true, false},
        {"1/x-y=0", [](Real t) { return 1 / t; }, 0, false, false},
        {"(x^2+1)/(x-1)-y=0", [](Real t) { return (t * t + 1) / (t - 1); }, 1, false, false},
        {"x/abs(x)-y=0", [](Real t) { return t < 0 ? -1.0L : 1.0L; }, 0, false, false},
        {"(x^2-1)/(x-1)^2-y=0", [](Real t) { return (t + 1) / (t - 1); }, 1, false, false},
    };
    for (const auto& c : cases) {
        for (Real zoom : {1.0L, 1e2L, 1e4L, 1e6L}) {
            // Beside a pole a million times in, the branch runs down the
            // view within a long double's last place of x: it cannot be
            // traced by x.
            if (!c.removable && zoom > 1e4L)
                continue;
            const Real scale = 64 * zoom;
            // At the centre, and 23 pixels off it each way; where the
            // curve has no value at the point, 10 pixels beside it.
            for (Real off : {0.0L, 23.3L}) {
                const Real along = c.at + off / scale;
                const Real across = c.removable ? c.curve(c.at) - off / scale : c.curve(c.at + 10 / scale);
                const View view{101, 61, c.xOfY ? across : along, c.xOfY ? along : across, scale};
                SolutionPixels solutions(view);
                const Real from = along - 80 / scale, to = along + 80 / scale;
                auto trace = [&](Real t0, Real t1) {
                    solutions.AddCurve(
                        [&](Real t, Real* x, Real* y) {
                            *(c.xOfY ? y : x) = t;
                            *(c.xOfY ? x : y) = c.curve(t);
                        },
                        t0, t1);
                };
                if (c.removable) {
                    trace(from, to);
                } else {
                    trace(from, c.at - 1e-300L);
                    trace(c.at + 1e-300L, to);
                }
                auto plot = Plot(c.relation, view);
                char name[96];
                std::snprintf(name, sizeof name, "%s at zoom %g, %g pixels off", c.relation,
                              static_cast<double>(zoom), static_cast<double>(off));
                const Tally t = Compare(*plot, view, solutions, name);
                std::printf("%-50s drawn %4d missed %3d stray %3d light %4d\n", name, t.drawn, t.missed, t.stray,
                            t.light);
                EXPECT_EQ(t.missed, 0) << name;
                EXPECT_EQ(t.stray, 0) << name;
                EXPECT_EQ(t.light, 0) << name;
            }
        }
    }
}

// Relations whose two sides the doubles round alike, everywhere or where
// they differ by less than a last place: each is decided as its exact
// arithmetic decides it, the solution set worked out here by hand (none,
// the whole plane, or the line x = 0), never left undecided.
TEST_F(RelationSolutions, SidesTheDoublesRoundAlikeAreDecidedExactly)
{
    enum Holds { Nowhere, Everywhere, OnXZero, RightOfXZero, OnYZero };
    const struct {
        const char* relation;
        bool isEquation;
        Holds holds;
        RelationPart part = RelationPart::Whole;
    } cases[] = {
        // 10^16 + 1, 2^53 + 1 and x + 10^-20 have no double of their own.
        {"10^16+1=10^16", true, Nowhere},
        {"2^53+1=2^53", true, Nowhere},
        {"x+10^-20=x", true, Nowhere},
        {"y+10^16+1=y+10^16", true, Nowhere},
        {"x+10^-20>x", false, Everywhere},
        {"y+10^16+1<y+10^16", false, Nowhere},
        // x (1 + 10^-17) - x = 10^-17 x: 0 on x = 0 alone.
        {"x*(1+10^-17)=x", true, OnXZero},
        {"x*(1+10^-17)>x", false, RightOfXZero},
        // The decimals 0.1 + 0.2 and 0.3 are equal; their doubles are not.
        {"0.1+0.2=0.3", true, Everywhere},
        {"0.1+0.2<0.3", false, Nowhere},
        {"x-x>=0", false, Everywhere},
        {"x-x>0", false, Nowhere},
        {"x-x=0", true, Everywhere},
        {"x+y=y+x", true, Everywhere},
        // x - x >= 0 and 0.1 + 0.2 >= 0.3 drawn as a strict region and a
        // boundary line: sides equal over an area are region, no line.
        {"x-x>0", false, Everywhere, RelationPart::NonStrictRegion},
        {"x-x=0", true, Nowhere, RelationPart::NonStrictLine},
        {"0.1+0.2>0.3", false, Everywhere, RelationPart::NonStrictRegion},
        {"0.1+0.2=0.3", true, Nowhere, RelationPart::NonStrictLine},
        // x (1 + 10^-17) >= x: the line x = 0 stays a line.
        {"x*(1+10^-17)=x", true, OnXZero, RelationPart::NonStrictLine},
        // Irrational constants against the decimals their doubles round to:
        // pi - 3.141592653589793 is about 1.2e-16, 2 - 2.0000000000000004
        // is -4e-16, and the doubles of each side are equal.
        {"pi=3.141592653589793", true, Nowhere},
        {"pi>3.141592653589793", false, Everywhere},
        {"y*pi=y*3.141592653589793", true, OnYZero},
        {"sqrt(2)^2=2.0000000000000004", true, Nowhere},
        // Exactly true, though the doubles leave a last place between the
        // sides: sqrt(2)^2 is 2 and sin(pi) is 0.
        {"sqrt(2)^2=2", true, Everywhere},
        {"sqrt(2)^2>=2", false, Everywhere},
        {"sin(pi)*y=0", true, Everywhere},
        {"x*sqrt(2)^2=2*x", true, Everywhere},
        // Truths of exp and log, and of roots, the exact arithmetic finds
        // at once; e^(ln 2) is 2, 4e-16 short of the decimal.
        {"e^(ln(2))=2", true, Everywhere},
        {"e^(ln(2))=2.0000000000000004", true, Nowhere},
        {"ln(e^3)=3", true, Everywhere},
        {"sqrt(8)=2*sqrt(2)", true, Everywhere},
        {"x*e^(ln(2))=2*x", true, Everywhere},
        {"y*e^(ln(2))>=2*y", false, Everywhere},
    };
    const View view{160, 120, 0.3L, 0.2L, 16};
    // As read, and as the window hands it over: prepared for graphing,
    // its constants folded.
    for (const bool prepared : {false, true}) {
    for (const auto& c : cases) {
        SolutionPixels solutions(view);
        if (c.holds == OnXZero || c.holds == OnYZero) {
            const bool vertical = c.holds == OnXZero;
            solutions.AddCurve(
                [vertical](Real t, Real* x, Real* y) {
                    *x = vertical ? 0 : t;
                    *y = vertical ? t : 0;
                },
                -8, 8);
        }
        const auto start = std::chrono::steady_clock::now();
        FormulaNode* tree = ReadFormula(c.relation);
        if (prepared)
            PrepareTreeForGraphing(&doc, tree);
        auto plot = Plot(tree, c.relation, view, 0, 60, c.isEquation, c.part);
        const double seconds = SecondsSince(start);
        int wrong = 0, light = 0;
        Tally t;
        if (c.holds == OnXZero || c.holds == OnYZero) {
            t = Compare(*plot, view, solutions, c.relation);
            wrong = t.missed + t.stray;
            light = t.light;
        } else {
            for (int row = 0; row < view.height; ++row) {
                for (int column = 0; column < view.width; ++column) {
                    const int level = plot->LevelAt(row, column);
                    const Real x0 = (column - view.OriginX() - 0.5L) / view.scale, x1 = x0 + 1 / view.scale;
                    // The column holding x = 0 holds both.
                    if (c.holds == RightOfXZero && x0 <= 0 && x1 >= 0)
                        continue;
                    const bool holds = c.holds == Everywhere || (c.holds == RightOfXZero && x0 > 0);
                    wrong += level != (holds ? MaskFull : MaskClear);
                    light += level == MaskLight;
                }
            }
        }
        std::printf("%-20s %-8s wrong %5d undecided %5d %8.3f s\n", c.relation, prepared ? "prepared" : "read",
                    wrong, light, seconds);
        EXPECT_EQ(wrong, 0) << c.relation << (prepared ? " prepared" : " read");
        EXPECT_EQ(light, 0) << c.relation << (prepared ? " prepared" : " read");
    }
    }
}

// A relation of neither x nor y is one truth for the whole view, the truth
// its line shows: decided once, before any box, and every box takes it, in
// a view of the window's default size; where the line cannot decide, the
// whole view is undecided. Each relation's truth, where the mathematics
// knows it, is written here: the line's must agree where it decides.
// sinh(asinh(2)) is 2, which the ball arithmetic may not prove; pi exceeds
// its double by about 1.2e-16. The integral's closing decimal is
// sin(1) - Ci(1) = 0.50406706190692837... cut short, which the ball
// arithmetic cannot tell apart from the integral over its budget.
TEST_F(RelationSolutions, AConstantRelationIsOneTruthForTheWholeView)
{
    enum Holds { No, Yes, Open };
    const struct {
        const char* relation;
        Holds holds;
    } cases[] = {
        {"e^(ln(2))=2", Yes},
        {"ln(e^3)>=3", Yes},
        {"ln(e^3)>3", No},
        {"pi>3", Yes},
        {"pi<3", No},
        {"e^(ln(2))=2.0000000000000004", No},
        {"pi=3.141592653589793", No},
        {"sinh(asinh(2))=2", Yes},
        {"sinh(asinh(2))>=2", Yes},
        {"integral(sin(1/t),t,0,1)=0.504067061906928", Open},
    };
    const View view{1092, 720, 0.3L, 0.2L, 64};
    for (const auto& c : cases) {
        FormulaNode* statement = ReadFormula(c.relation);
        const Verdict line = StatementVerdict(statement, nullptr, &doc);
        FreeTree(statement);
        if (c.holds != Open && line != Verdict::Undecided) {
            EXPECT_EQ(line == Verdict::True, c.holds == Yes) << c.relation << ": the line decides it wrongly";
        }
        const int expected = line == Verdict::True ? MaskFull : line == Verdict::False ? MaskClear : MaskLight;
        const auto start = std::chrono::steady_clock::now();
        auto plot = Plot(ReadFormula(c.relation), c.relation, view, 4, 30, std::strchr(c.relation, '>') == nullptr &&
                                                                                 std::strchr(c.relation, '<') == nullptr,
                         RelationPart::Whole);
        const double seconds = SecondsSince(start);
        int wrong = 0;
        for (int row = 0; row < view.height; ++row) {
            for (int column = 0; column < view.width; ++column)
                wrong += plot->LevelAt(row, column) != expected;
        }
        std::printf("%-45s line %d wrong %6d evaluations %8lld %7.3f s\n", c.relation, static_cast<int>(line), wrong,
                    static_cast<long long>(plot->BoxEvaluations()), seconds);
        EXPECT_EQ(wrong, 0) << c.relation;
        // A few for each of the four parts: the value over the plane and
        // one pixel's.
        EXPECT_LT(plot->BoxEvaluations(), 100) << c.relation;
    }
}

// A statement's inexact constants are folded to doubles before it is
// graphed: 1 + sin(10^-17) becomes 1, which the ball arithmetic must not
// take for the constant. x (1 + sin(10^-17)) > x holds for x > 0 alone; no
// pixel may be decided against that, though the folded doubles leave it
// undecided.
TEST_F(RelationSolutions, FoldedConstantsAreNotTakenAsExact)
{
    const View view{160, 120, 0.3L, 0.2L, 16};
    const char* relation = "x*(1+sin(10^-17))>x";
    FormulaNode* tree = ReadFormula(relation);
    FoldConstantSubtrees(tree, &doc);
    auto plot = Plot(tree, relation, view, 0, 60, false, RelationPart::Whole);
    int against = 0;
    for (int row = 0; row < view.height; ++row) {
        for (int column = 0; column < view.width; ++column) {
            const Real x0 = (column - view.OriginX() - 0.5L) / view.scale, x1 = x0 + 1 / view.scale;
            const int level = plot->LevelAt(row, column);
            against += (x0 > 0 && level == MaskClear) || (x1 < 0 && level == MaskFull);
        }
    }
    EXPECT_EQ(against, 0);
}

// Products of pole functions of x and of y, and poles of a factor common
// to both sides: a pixel where poles cross, or on such a pole, is drawn
// only where the curve passes through it, as traced here.
TEST_F(RelationSolutions, PixelsAtPolesHoldOnlyWhereTheCurveDoes)
{
    const View view{160, 120, 0.3L, 0.2L, 16};
    const Real xl = -6, xr = 6;
    // The graph of g over [xl, xr] but for the points in cuts.
    auto between = [&](SolutionPixels& s, const std::function<Real(Real)>& g, std::vector<Real> cuts) {
        cuts.insert(cuts.begin(), xl);
        cuts.push_back(xr);
        for (size_t i = 0; i + 1 < cuts.size(); ++i)
            s.AddGraph(g, cuts[i] + 1e-9L, cuts[i + 1] - 1e-9L);
    };
    const struct {
        const char* relation;
        std::function<void(SolutionPixels&)> trace;
        // A pole along a row is searched pixel by pixel in one part's band:
        // in this small view that band alone would spend its budget there.
        int parts = 0;
    } cases[] = {
        // tan y = cot x: y = pi/2 - x + k pi, but where tan x is 0 or
        // infinite.
        {"tan(x)*tan(y)=1",
         [&](SolutionPixels& s) {
             std::vector<Real> cuts;
             for (int n = -8; n <= 8; ++n)
                 cuts.push_back(n * kPi / 2);
             for (int k = -6; k <= 6; ++k)
                 between(s, [k](Real x) { return kPi / 2 - x + k * kPi; }, cuts);
         }},
        // tan x = tan y: y = x + k pi, through every crossing of poles.
        {"tan(x)*cot(y)=1",
         [&](SolutionPixels& s) {
             std::vector<Real> cuts;
             for (int n = -8; n <= 8; ++n)
                 cuts.push_back(n * kPi / 2);
             for (int k = -6; k <= 6; ++k)
                 between(s, [k](Real x) { return x + k * kPi; }, cuts);
         }},
        // Common factors: y = x + 1 but at x = +-1, where a side is
        // undefined; x = y + 2 but at y = +-2. No pixel on the pole is
        // drawn but where the line crosses it.
        {"y/(x^2-1)=1/(x-1)", [&](SolutionPixels& s) { between(s, [](Real x) { return x + 1; }, {-1, 1}); }},
        {"y/(x^2-1)=1/(x+1)", [&](SolutionPixels& s) { between(s, [](Real x) { return x - 1; }, {-1, 1}); }},
        {"x/(y^2-4)=1/(y-2)",
         [&](SolutionPixels& s) {
             for (const auto& [t0, t1] : {std::pair{-6.0L, -2.0L}, {-2.0L, 2.0L}, {2.0L, 6.0L}})
                 s.AddCurve(
                     [](Real t, Real* x, Real* y) {
                         *x = t + 2;
                         *y = t;
                     },
                     t0 + 1e-9L, t1 - 1e-9L);
         },
         1},
        {"sec(x)*sec(y)=2",
         [&](SolutionPixels& s) {
             // cos y = 1/(2 cos x) where |cos x| >= 1/2.
             for (int n = -2; n <= 2; ++n) {
                 for (int k = -2; k <= 2; ++k) {
                     for (Real sign : {-1.0L, 1.0L})
                         s.AddGraph([=](Real x) { return sign * std::acos(1 / (2 * std::cos(x))) + 2 * k * kPi; },
                                    n * kPi - kPi / 3, n * kPi + kPi / 3);
                 }
             }
         }},
    };
    for (const auto& c : cases) {
        SolutionPixels solutions(view);
        c.trace(solutions);
        auto plot = Plot(c.relation, view, c.parts);
        const Tally t = Compare(*plot, view, solutions, c.relation);
        std::printf("%-20s drawn %5d missed %4d stray %4d light %4d\n", c.relation, t.drawn, t.missed, t.stray,
                    t.light);
        EXPECT_EQ(t.missed, 0) << c.relation;
        EXPECT_EQ(t.stray, 0) << c.relation;
    }
}

// Regions thinner than a pixel: a pixel is shaded in full only where the
// whole of it holds, left blank only where none of it does, and shaded light
// (undecided) only where it holds in part, each by the pixel box's exact
// range of the relation's two sides worked out here.
TEST_F(RelationSolutions, ThinRegionsDecideTheirBoundaryPixels)
{
    // The range of sin over [a, b].
    auto sinRange = [](Real a, Real b, Real* lo, Real* hi) {
        *lo = std::fmin(std::sin(a), std::sin(b));
        *hi = std::fmax(std::sin(a), std::sin(b));
        for (Real k = std::ceil((a - kPi / 2) / kPi); k * kPi + kPi / 2 <= b; ++k) {
            const Real v = std::sin(k * kPi + kPi / 2);
            *lo = std::fmin(*lo, v);
            *hi = std::fmax(*hi, v);
        }
    };
    using Range = std::function<void(Real, Real, Real, Real, Real*, Real*)>;
    // The range of y - sin(x) over a box.
    const Range bandAroundSin = [&](Real x0, Real x1, Real y0, Real y1, Real* lo, Real* hi) {
        Real s0, s1;
        sinRange(x0, x1, &s0, &s1);
        *lo = y0 - s1;
        *hi = y1 - s0;
    };
    // The range of x^2 + y^2 - r2 over a box.
    auto ringOfSquare = [](Real r2) -> Range {
        return [r2](Real x0, Real x1, Real y0, Real y1, Real* lo, Real* hi) {
            auto nearest = [](Real a, Real b) { return a > 0 ? a : b < 0 ? -b : 0; };
            const Real nx = nearest(x0, x1), ny = nearest(y0, y1);
            const Real fx = std::fmax(std::fabs(x0), std::fabs(x1)), fy = std::fmax(std::fabs(y0), std::fabs(y1));
            *lo = nx * nx + ny * ny - r2;
            *hi = fx * fx + fy * fy - r2;
        };
    };
    const struct {
        const char* relation;
        // The range of the quantity that must lie in (-w, w) over a box.
        Range range;
        Real w;
    } cases[] = {
        {"abs(x^2+y^2-4)<0.01",
         ringOfSquare(4),
         0.01L},
        {"abs(y-sin(x))<0.005",
         bandAroundSin,
         0.005L},
        // A band a tenth of a pixel wide, and a ring thinner still.
        {"abs(y-sin(x))<0.001",
         bandAroundSin,
         0.001L},
        {"abs(x^2+y^2-1.00005)<0.00005",
         ringOfSquare(1.00005L),
         0.00005L},
        // Two terms of x that interval arithmetic cannot cancel.
        {"abs(x^3-3*x-y)<0.02",
         [](Real x0, Real x1, Real y0, Real y1, Real* lo, Real* hi) {
             auto g = [](Real x) { return x * x * x - 3 * x; };
             Real g0 = std::fmin(g(x0), g(x1)), g1 = std::fmax(g(x0), g(x1));
             for (Real c : {-1.0L, 1.0L}) {
                 if (x0 <= c && c <= x1) {
                     g0 = std::fmin(g0, g(c));
                     g1 = std::fmax(g1, g(c));
                 }
             }
             *lo = g0 - y1;
             *hi = g1 - y0;
         },
         0.02L},
    };
    const View view{200, 150, 0.1L, 0.05L, 24};
    for (const auto& c : cases) {
        auto plot = Plot(c.relation, view, 1, 60, false);
        int wrongFull = 0, wrongClear = 0, wrongLight = 0, light = 0;
        for (int row = 0; row < view.height; ++row) {
            for (int column = 0; column < view.width; ++column) {
                const Real x0 = (column - view.OriginX() - 0.5L) / view.scale, x1 = x0 + 1 / view.scale;
                const Real y1 = (view.OriginY() - row + 0.5L) / view.scale, y0 = y1 - 1 / view.scale;
                Real lo, hi;
                c.range(x0, x1, y0, y1, &lo, &hi);
                const bool all = -c.w < lo && hi < c.w, none = hi <= -c.w || lo >= c.w;
                const int level = plot->LevelAt(row, column);
                wrongFull += level == MaskFull && !all;
                wrongClear += level == MaskClear && !none;
                wrongLight += level == MaskLight && (all || none);
                light += level == MaskLight;
            }
        }
        std::printf("%-22s light %5d: full but not all %d, clear but not none %d, light but decided %d\n",
                    c.relation, light, wrongFull, wrongClear, wrongLight);
        EXPECT_GT(light, 0) << c.relation;
        EXPECT_EQ(wrongFull, 0) << c.relation;
        EXPECT_EQ(wrongClear, 0) << c.relation;
        EXPECT_EQ(wrongLight, 0) << c.relation;
    }
}

}  // namespace
