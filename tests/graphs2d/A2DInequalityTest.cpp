#include "graphs2d/A2DInequality.h"

#include "CoreUtilities/GraphWorkerPool.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "evaluation/CompiledFormula.h"
#include "formula/FormulaEngine.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphs2d/ViewMapping.h"
#include "numerics/IntervalLibrary.h"
#include "support/FakeGraphServices.h"
#include "support/FormulaReader.h"
#include "support/PortFixture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr RgbColor kInk = 0x0000FF;

struct PixelBox {
    double x0, x1, y0, y1;
};

class Inequality : public PortFixture {
protected:
    static void SetUpTestSuite() { StartWorkerThreads(); }

    void SetUp() override
    {
        ASSERT_TRUE(InitFormulaEngine());
        View(64, 48, 32, 24, 12);
    }

    void View(int width, int height, double originX, double originY, double scale, int lineWidth = 1)
    {
        ShortRect r;
        SetShortRect(r, 0, 0, height, width);
        mapping.Set(r, originX, originY, scale, -scale, 1, lineWidth);
        mapping.doc = &doc;
    }

    CompiledFormula* Compiled(const char* text)
    {
        auto* f = new CompiledFormula(ReadFormula(text), &doc);
        CompileFormula(f);
        return f;
    }

    // The plot of a relation, complete unless asked not to wait.
    std::unique_ptr<A2DInequality> Plot(const char* relation, bool isEquation, int32_t mode = ClassifiedBoundary,
                                        int32_t parts = 0, const char* boundary = nullptr, bool wait = true)
    {
        auto* colour = new AGraphColor(nullptr, &doc);
        colour->rgb = kInk;
        auto plot = std::make_unique<A2DInequality>(new CompiledFormula(ReadFormula(relation), &doc),
                                                    boundary ? new CompiledFormula(ReadFormula(boundary), &doc)
                                                             : nullptr,
                                                    colour, mode, isEquation, &mapping, parts);
        if (wait) {
            EXPECT_TRUE(WaitUntil([&] { return plot->IsComplete(); }, 30)) << relation;
        }
        return plot;
    }

    PixelBox BoxOf(int row, int column) const
    {
        const ViewMapping& m = mapping;
        return PixelBox{(column - m.originX - 0.5) * m.unitsPerPixelX, (column + 1 - m.originX - 0.5) * m.unitsPerPixelX,
                        -(row + 1 - m.originY - 0.5) * m.unitsPerPixelY, -(row - m.originY - 0.5) * m.unitsPerPixelY};
    }

    // Every level as one string per row.
    static std::vector<std::string> Levels(const A2DInequality& plot)
    {
        const ShortRect& r = plot.MaskRect();
        std::vector<std::string> rows;
        for (int row = r.top; row < r.bottom; ++row) {
            std::string line;
            for (int column = r.left; column < r.right; ++column)
                line += static_cast<char>('0' + plot.LevelAt(row, column));
            rows.push_back(line);
        }
        return rows;
    }

    FakeGraphServices services;
    DocState doc;
    ViewMapping mapping;
};

bool Is(const Interval& v, double value)
{
    return v.lo == value && v.hi == value;
}

bool AnyPieceMayHold(CompiledFormula* f, const std::vector<PixelBox>& pieces, bool isEquation, int depth);

std::vector<PixelBox> Quarters(const PixelBox& b)
{
    const double xm = 0.5 * (b.x0 + b.x1), ym = 0.5 * (b.y0 + b.y1);
    return {{b.x0, xm, b.y0, ym}, {xm, b.x1, ym, b.y1}, {b.x0, xm, ym, b.y1}, {xm, b.x1, b.y0, ym}};
}

// The relation may hold in the box (1) or not (0), or the box is undefined
// (-1): its interval is true, or undecided for an inequality, or undecided
// for an equation on one of its quarters, depth halvings down.
int PieceMayHold(CompiledFormula* f, const PixelBox& b, bool isEquation, int depth)
{
    const Interval v = f->EvaluateOverBoxXY(b.x0, b.x1, b.y0, b.y1);
    if (std::isnan(v.hi))
        return -1;
    if (v.hi != 1)
        return 0;
    return v.lo == 1 || !isEquation || depth == 0 || AnyPieceMayHold(f, Quarters(b), isEquation, depth - 1);
}

// Some piece may hold the relation; undefined pieces are searched by their
// quarters where a piece beside them is defined.
bool AnyPieceMayHold(CompiledFormula* f, const std::vector<PixelBox>& pieces, bool isEquation, int depth)
{
    std::vector<PixelBox> undefined;
    for (const PixelBox& piece : pieces) {
        const int answer = PieceMayHold(f, piece, isEquation, depth);
        if (answer == 1)
            return true;
        if (answer < 0)
            undefined.push_back(piece);
    }
    if (undefined.size() == pieces.size() || depth == 0)
        return false;
    for (const PixelBox& piece : undefined) {
        if (AnyPieceMayHold(f, Quarters(piece), isEquation, depth - 1))
            return true;
    }
    return false;
}

// Some piece of a 5 x 5 grid over the box may hold the relation, six
// halvings down.
bool AnyPieceMayHold(CompiledFormula* f, const PixelBox& b, bool isEquation = true)
{
    std::vector<PixelBox> pieces;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            const double x0 = b.x0 + (b.x1 - b.x0) * i / 5, x1 = i == 4 ? b.x1 : b.x0 + (b.x1 - b.x0) * (i + 1) / 5;
            const double y0 = b.y0 + (b.y1 - b.y0) * j / 5, y1 = j == 4 ? b.y1 : b.y0 + (b.y1 - b.y0) * (j + 1) / 5;
            pieces.push_back({x0, x1, y0, y1});
        }
    }
    return AnyPieceMayHold(f, pieces, isEquation, 6);
}

// Some part of the box may take the truth value: an undecided box is
// searched by its quarters depth times; one undefined in part may.
bool MayTake(CompiledFormula* f, const PixelBox& b, double truth, int depth)
{
    PartialDomainScope::TakeNotes();
    const Interval v = f->EvaluateOverBoxXY(b.x0, b.x1, b.y0, b.y1);
    if (std::isnan(v.hi))
        return !(PartialDomainScope::TakeNotes() & NoteWhollyUndefined);
    if (!(v.lo <= truth && truth <= v.hi))
        return false;
    if (v.lo == v.hi || depth == 0)
        return true;
    for (const PixelBox& q : Quarters(b)) {
        if (MayTake(f, q, truth, depth - 1))
            return true;
    }
    return false;
}

// The level of one pixel decided on its own box alone, by brute force; a box
// partly outside the relation's domain is decided on the part inside, and
// an inequality shaded there takes the partial level.
int ReferenceLevel(CompiledFormula* f, const PixelBox& b, bool isEquation, int mode)
{
    PartialDomainScope domains;
    const Interval v = f->EvaluateOverBoxXY(b.x0, b.x1, b.y0, b.y1);
    const bool partlyDefined = domains.TakePartlyDefined();
    const int part = isEquation || mode == CornerSample ? 3 : 1;
    if (Is(v, 0))
        return 0;
    if (Is(v, 1))
        return partlyDefined ? part : 3;
    if (std::isnan(v.hi))
        return AnyPieceMayHold(f, b, isEquation) ? part : 0;
    if (isEquation)
        return AnyPieceMayHold(f, b) ? 3 : 0;
    const double corner = f->EvaluateAtXY(b.x0, b.y1);
    if (mode == CornerSample && partlyDefined)
        return AnyPieceMayHold(f, b, false) ? 3 : 0;
    if (mode == CornerSample)
        return corner == 1 ? 3 : 0;
    if (mode == LightBoundary)
        return 1;
    for (double other : {f->EvaluateAtXY(b.x1, b.y0), f->EvaluateAtXY(b.x1, b.y1), f->EvaluateAtXY(b.x0, b.y0)}) {
        if (other != corner)
            return 1;
    }
    // The corners agree: light when a sub-box, an undecided one halved
    // twice more, may take the other value.
    const double other = corner == 1 ? 0 : 1;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            const double x0 = b.x0 + (b.x1 - b.x0) * i / 5, x1 = i == 4 ? b.x1 : b.x0 + (b.x1 - b.x0) * (i + 1) / 5;
            const double y0 = b.y0 + (b.y1 - b.y0) * j / 5, y1 = j == 4 ? b.y1 : b.y0 + (b.y1 - b.y0) * (j + 1) / 5;
            if (MayTake(f, {x0, x1, y0, y1}, other, 2))
                return 1;
        }
    }
    return corner == 1 ? 3 : 0;
}

// The subdivided mask equals the pixel-by-pixel reference in every mode: so
// no pixel whose box is certainly false is shaded and none certainly true
// is left out, whatever rectangles the parts decided at once.
TEST_F(Inequality, MaskMatchesPixelByPixelIntervalReference)
{
    struct Case {
        const char* relation;
        bool isEquation;
        double scale;
    };
    const Case cases[] = {
        {"x^2+y^2<4", false, 12},
        {"y<x", false, 12},
        {"sin(x*y)>0", false, 6},
        {"y^2=x^3-x", true, 12},
        {"x^2+y^2=4", true, 12},
        {"y<sqrt(x)", false, 12},
        {"y<ln(x)", false, 12},
        {"y<asin(x)", false, 24},
        {"x*y>1", false, 12},
    };
    for (const Case& c : cases) {
        View(64, 48, 32, 24, c.scale);
        CompiledFormula* f = Compiled(c.relation);
        for (int mode : {CornerSample, LightBoundary, ClassifiedBoundary}) {
            auto plot = Plot(c.relation, c.isEquation, mode);
            int certainlyTrue = 0, certainlyFalse = 0;
            for (int row = 0; row < 48; ++row) {
                for (int column = 0; column < 64; ++column) {
                    const PixelBox b = BoxOf(row, column);
                    const Interval v = f->EvaluateOverBoxXY(b.x0, b.x1, b.y0, b.y1);
                    const int level = plot->LevelAt(row, column);
                    if (Is(v, 1)) {
                        ++certainlyTrue;
                        ASSERT_EQ(level, 3) << c.relation << " certainly true at " << row << "," << column;
                    }
                    if (Is(v, 0)) {
                        ++certainlyFalse;
                        ASSERT_EQ(level, 0) << c.relation << " certainly false at " << row << "," << column;
                    }
                    ASSERT_EQ(level, ReferenceLevel(f, b, c.isEquation, mode))
                        << c.relation << " mode " << mode << " at " << row << "," << column;
                }
            }
            // The views hold both kinds of pixel, so the checks above bite.
            EXPECT_GT(certainlyFalse, 0) << c.relation;
            if (!c.isEquation) {
                EXPECT_GT(certainlyTrue, 0) << c.relation;
            }
            EXPECT_EQ(plot->GetStatus(), MessageNone) << c.relation;
        }
        delete f;
    }
}

// At the edge of the relation's domain a pixel whose box is partly
// undefined still holds true points: none of them is left blank, and where
// the mode has a partial level such a pixel takes it, since only part of it
// holds the relation. A general power of a base that may be negative is
// undefined on the whole box; its defined parts decide.
TEST_F(Inequality, PixelsAtTheEdgeOfTheDomainHoldTheirTruePoints)
{
    const struct {
        const char* relation;
        double scale;
    } cases[] = {
        {"y<sqrt(x)", 24}, {"y<ln(x)", 2}, {"sqrt(x)+sqrt(y)<1", 24}, {"y<asin(x)", 24}, {"y<acos(x)", 24},
        {"y>sqrt(-x)", 12}, {"y<x^0.5", 24},
    };
    constexpr int kSamples = 8;
    for (const auto& [relation, scale] : cases) {
        View(64, 48, 32, 24, scale);
        CompiledFormula* f = Compiled(relation);
        for (int mode : {CornerSample, ClassifiedBoundary}) {
            auto plot = Plot(relation, false, mode);
            int edgePixels = 0;
            for (int row = 0; row < 48; ++row) {
                for (int column = 0; column < 64; ++column) {
                    const PixelBox b = BoxOf(row, column);
                    if (!std::isnan(f->EvaluateOverBoxXY(b.x0, b.x1, b.y0, b.y1).hi))
                        continue;  // only boxes the plain interval value calls undefined
                    bool holds = false;
                    for (int i = 0; i <= kSamples && !holds; ++i) {
                        for (int j = 0; j <= kSamples && !holds; ++j)
                            holds = f->EvaluateAtXY(b.x0 + (b.x1 - b.x0) * i / kSamples,
                                                    b.y0 + (b.y1 - b.y0) * j / kSamples) == 1;
                    }
                    if (!holds)
                        continue;
                    ++edgePixels;
                    EXPECT_NE(plot->LevelAt(row, column), 0)
                        << relation << " mode " << mode << " leaves " << row << "," << column << " blank";
                    if (mode == ClassifiedBoundary) {
                        EXPECT_EQ(plot->LevelAt(row, column), MaskLight)
                            << relation << " shades " << row << "," << column << " in full";
                    }
                }
            }
            EXPECT_GT(edgePixels, 0) << relation;
        }
        delete f;
    }
}

// A pixel where the relation is undefined costs about one evaluation: its
// sub-boxes are searched for defined parts only at the edge of the domain,
// beside a defined pixel, not all over a region where nothing is defined.
TEST_F(Inequality, UndefinedPixelsCostAboutOneEvaluation)
{
    const struct {
        const char* relation;
        bool isEquation;
        // Evaluations per pixel of the view at most: the pixels, the
        // rectangles and a ring around the view.
        double most;
    } cases[] = {
        {"y<sqrt(-1-x^2)", false, 1.2},
        {"y<ln(-x^2-1)", false, 1.2},
        {"y<(-1-x^2)^0.5", false, 1.2},
        {"y=sqrt(-1-x^2)", true, 1.2},
        // Half the view undefined, the other half decided by rectangles.
        {"y<sqrt(x)", false, 1.2},
        // The same, with the pixels on the y axis undefined as wholes: those
        // are searched, some 25 evaluations each.
        {"y<x^0.5", false, 2},
    };
    constexpr int kPixels = 64 * 48;
    for (const auto& c : cases) {
        for (int mode : {CornerSample, ClassifiedBoundary}) {
            auto plot = Plot(c.relation, c.isEquation, mode, 1);
            EXPECT_LE(static_cast<double>(plot->BoxEvaluations()) / kPixels, c.most)
                << c.relation << " mode " << mode << ": " << plot->BoxEvaluations() << " evaluations";
        }
    }
}

// Every pixel a point of the curve lies in is drawn.
TEST_F(Inequality, ImplicitCurvesLeaveNoPixelOfTheCurveBlank)
{
    auto expectDrawn = [&](A2DInequality& plot, double x, double y, const char* name) {
        const int column = mapping.XToPixel(x), row = mapping.YToPixel(y);
        if (column < 0 || column >= 64 || row < 0 || row >= 48)
            return;
        ASSERT_EQ(plot.LevelAt(row, column), 3) << name << " misses (" << x << ", " << y << ")";
    };
    auto circle = Plot("x^2+y^2=4", true);
    for (int k = 0; k < 4000; ++k) {
        const double t = 2 * M_PI * k / 4000;
        expectDrawn(*circle, 2 * std::cos(t), 2 * std::sin(t), "circle");
    }
    // The pixel at the origin also holds points where x^0.5 is undefined.
    auto root = Plot("y=x^0.5", true);
    for (int k = 0; k <= 4000; ++k)
        expectDrawn(*root, 4.0 * k / 4000, std::sqrt(4.0 * k / 4000), "root");
    auto cubic = Plot("y^2=x^3-x", true);
    for (int k = 0; k <= 4000; ++k) {
        const double x = -1 + 4.0 * k / 4000;
        const double y2 = x * x * x - x;
        if (y2 < 0)
            continue;
        expectDrawn(*cubic, x, std::sqrt(y2), "cubic");
        expectDrawn(*cubic, x, -std::sqrt(y2), "cubic");
    }
}

// Where two branches of x^y = y^x cross at (e, e), the intervals of the
// two powers cannot cancel, and over boxes a fifth of a pixel wide they
// leave undecided a blob some 25 pixels across. The drawing keeps to the
// branches: the line y = x and the curve x = t^(1/(t-1)), y = t^(t/(t-1)),
// every pixel of which is still drawn.
TEST_F(Inequality, CrossingBranchesOfPowersStayThin)
{
    constexpr double kE = 2.718281828459045;
    constexpr double kScale = 64;
    View(96, 96, 48 - kE * kScale, 48 + kE * kScale, kScale);
    auto plot = Plot("x^y=y^x", true);
    auto expectDrawn = [&](double x, double y) {
        const int column = mapping.XToPixel(x), row = mapping.YToPixel(y);
        if (column >= 0 && column < 96 && row >= 0 && row < 96) {
            EXPECT_EQ(plot->LevelAt(row, column), 3) << "misses (" << x << ", " << y << ")";
        }
    };
    for (int k = 0; k <= 2000; ++k) {
        const double x = kE - 0.75 + 1.5 * k / 2000;
        expectDrawn(x, x);
        const double t = 0.25 + 8.0 * k / 2000;
        if (std::fabs(t - 1) > 1e-3)
            expectDrawn(std::pow(t, 1 / (t - 1)), std::pow(t, t / (t - 1)));
    }
    int shaded = 0;
    for (int row = 36; row < 61; ++row) {
        for (int column = 36; column < 61; ++column)
            shaded += plot->LevelAt(row, column) != 0;
    }
    EXPECT_LT(shaded, 625 * 3 / 10) << "pixels shaded around the crossing";
}

// Relations built on step functions, against where their solutions lie by
// the mathematics: a pixel is shaded exactly where its box holds one, none
// across a jump. Pixel boxes come from the view's stored origin and scale
// by the test's own arithmetic; the origins keep jumps and steps off the
// pixel edges.
TEST_F(Inequality, StepFunctionsDrawNothingAcrossTheirJumps)
{
    // The box [x0, x1] x [y0, y1] holds a solution.
    using Holds = std::function<bool(double, double, double, double)>;
    // Whole numbers k with y in [y0, y1] where the step of value k, over
    // x in (lo(k), hi(k)], meets [x0, x1].
    auto steps = [](double stepWidth, double shift, double margin) {
        return [=](double x0, double x1, double y0, double y1) {
            for (double k = std::ceil(y0 - margin); k <= std::floor(y1 + margin); ++k) {
                const double lo = (k - 1 - shift) * stepWidth, hi = (k - shift) * stepWidth;
                if (std::max(y0, k - margin) <= std::min(y1, k + margin) && lo < x1 && hi >= x0)
                    return true;
            }
            return false;
        };
    };
    // x - floor(x) = y: the fractional part over [x0, x1] meets [y0, y1].
    auto fraction = [](double x0, double x1, double y0, double y1) {
        for (double n = std::floor(x0); n <= x1; ++n) {
            const double lo = std::max(x0, n) - n, hi = std::min(x1, n + 1) - n;
            if (lo <= y1 && y0 <= hi && y0 < 1)
                return true;
        }
        return false;
    };
    // y within margin of sgn(x): -1 left of 0, 1 right of it, and 0 only
    // on the line x = 0.
    auto signs = [](double margin) {
        return [=](double x0, double x1, double y0, double y1) {
            auto meets = [&](double k) { return std::max(y0, k - margin) <= std::min(y1, k + margin); };
            return (x0 < 0 && meets(-1)) || (x0 <= 0 && 0 <= x1 && meets(0)) || (x1 > 0 && meets(1));
        };
    };
    // y within margin of a branch that is low left of at and high from it.
    auto pieces = [](double at, double low, double high, double margin) {
        return [=](double x0, double x1, double y0, double y1) {
            auto meets = [&](double k) { return std::max(y0, k - margin) <= std::min(y1, k + margin); };
            return (x0 < at && meets(low)) || (x1 >= at && meets(high));
        };
    };
    const struct {
        const char* relation;
        bool isEquation;
        Holds holds;
    } cases[] = {
        {"y-branch(if(0,x<1),1)=0", true, pieces(1, 0, 1, 0)},
        {"branch(if(-1,x<0.5),1)=y", true, pieces(0.5, -1, 1, 0)},
        {"abs(branch(if(-1,x<0.5),1)-y)<0.1", false, pieces(0.5, -1, 1, 0.1)},
        {"ceil(2*x)-y=0", true, steps(0.5, 0, 0)},
        {"sgn(x)=y", true, signs(0)},
        {"abs(sgn(x)-y)<0.1", false, signs(0.1)},
        {"floor(x)=y", true, steps(1, -1, 0)},
        {"x-floor(x)-y=0", true, fraction},
        {"mod(x,1)=y", true, fraction},
        {"abs(ceil(2*x)-y)<0.1", false, steps(0.5, 0, 0.1)},
    };
    std::printf("%-22s %8s %9s %8s\n", "relation", "missing", "spurious", "shaded");
    for (const auto& c : cases) {
        View(64, 48, 32.37, 24.29, 12);
        auto plot = Plot(c.relation, c.isEquation);
        int missing = 0, spurious = 0, shaded = 0;
        for (int row = 0; row < 48; ++row) {
            for (int column = 0; column < 64; ++column) {
                const double s = 1 / mapping.scaleX;
                const double x0 = (column - mapping.originX - 0.5) * s, x1 = x0 + s;
                const double y1 = -(row - mapping.originY - 0.5) * s, y0 = y1 - s;
                const bool holds = c.holds(x0, x1, y0, y1);
                const bool drawn = plot->LevelAt(row, column) != 0;
                missing += holds && !drawn;
                spurious += drawn && !holds;
                shaded += drawn;
            }
        }
        std::printf("%-22s %8d %9d %8d\n", c.relation, missing, spurious, shaded);
        EXPECT_EQ(missing, 0) << c.relation;
        EXPECT_EQ(spurious, 0) << c.relation;
        EXPECT_GT(shaded, 0) << c.relation;
    }
}

// A boundary pixel whose corners agree is decided by its parts where
// interval arithmetic can: sin(x)^2 + cos(x)^2 > 1 + y holds exactly where
// y < 0, but over a pixel the two squares' intervals are loose. Every pixel
// the boundary y = 0 does not pass through (the nearest rows lie a fifth of
// a pixel from it) is shaded as the relation says, and none wrongly.
TEST_F(Inequality, BoundaryPixelsThatIntervalsDecideAreDecided)
{
    View(64, 48, 32.37, 24.29, 12);
    auto plot = Plot("sin(x)^2+cos(x)^2>1+y", false, ClassifiedBoundary);
    int undecided = 0, wrong = 0, light = 0;
    const double s = 1 / mapping.scaleX;
    for (int row = 0; row < 48; ++row) {
        const double y1 = -(row - mapping.originY - 0.5) * s, y0 = y1 - s;
        for (int column = 0; column < 64; ++column) {
            const int level = plot->LevelAt(row, column);
            light += level == MaskLight;
            wrong += (level == MaskFull && !(y1 < 0)) || (level == MaskClear && !(y0 >= 0));
            undecided += level == MaskLight && !(y0 <= 0 && 0 <= y1);
        }
    }
    std::printf("light %d, undecided off the boundary %d, wrong %d\n", light, undecided, wrong);
    EXPECT_GT(light, 0);
    EXPECT_EQ(undecided, 0);
    EXPECT_EQ(wrong, 0);
}

// An undefined region is decided as a defined one is, by its rectangles:
// it costs no more than twice what a defined region of the same shape does.
TEST_F(Inequality, UndefinedRegionsCostNoMoreThanDefinedOnes)
{
    const struct {
        const char* undefined;
        const char* defined;
    } cases[] = {
        {"y<sqrt(-1-x^2)", "y<-1000-x^2"},
        {"y<ln(-1-x^2)", "y<-1000-x^2"},
        // The undefined half against a defined mirror image of the other.
        {"y<sqrt(x)", "y<sqrt(abs(x))"},
    };
    for (const auto& c : cases) {
        for (int mode : {CornerSample, ClassifiedBoundary}) {
            auto undefined = Plot(c.undefined, false, mode, 1);
            auto defined = Plot(c.defined, false, mode, 1);
            EXPECT_LE(undefined->BoxEvaluations(), 2 * defined->BoxEvaluations())
                << c.undefined << " against " << c.defined << " mode " << mode;
        }
    }
}

TEST_F(Inequality, StatusesOnceComplete)
{
    struct Case {
        const char* relation;
        bool isEquation;
        int32_t status;
    };
    const Case cases[] = {
        {"x^2+y^2<-1", false, MessageFalseEverywhere},
        {"x>1000", false, MessageFalseInRegion},
        {"x^2+y^2=-1", true, MessageNotSatisfiedAnywhere},
        {"x=1000", true, MessageNotSatisfiedInRegion},
        {"x^2+y^2<4", false, MessageNone},
        {"x^2+y^2=4", true, MessageNone},
    };
    for (const Case& c : cases) {
        auto plot = Plot(c.relation, c.isEquation);
        EXPECT_EQ(plot->GetStatus(), c.status) << c.relation;
    }
}

TEST(InequalitySplit, HalvesLargeRectanglesAcrossTheirLongerSide)
{
    struct Case {
        int w, h;
        bool splits;
        ShortRect first, second;
    };
    // Rectangles from (top 10, left 20).
    const Case cases[] = {
        {11, 3, true, {10, 20, 13, 25}, {10, 25, 13, 31}},
        {10, 10, false, {}, {}},
        {1, 10, false, {}, {}},
        {3, 11, true, {10, 20, 15, 23}, {15, 20, 21, 23}},
        {11, 11, true, {10, 20, 15, 31}, {15, 20, 21, 31}},
        {1, 40, true, {10, 20, 30, 21}, {30, 20, 50, 21}},
        {40, 1, true, {10, 20, 11, 40}, {10, 40, 11, 60}},
    };
    for (const Case& c : cases) {
        ShortRect r{10, 20, static_cast<int16_t>(10 + c.h), static_cast<int16_t>(20 + c.w)};
        ShortRect first{}, second{};
        ASSERT_EQ(SplitPixelRect(r, &first, &second), c.splits) << c.w << "x" << c.h;
        if (!c.splits)
            continue;
        EXPECT_TRUE(EqualShortRects(first, c.first)) << c.w << "x" << c.h;
        EXPECT_TRUE(EqualShortRects(second, c.second)) << c.w << "x" << c.h;
    }
    EXPECT_EQ(MaskRowBytes(0), 4);
    EXPECT_EQ(MaskRowBytes(15), 4);
    EXPECT_EQ(MaskRowBytes(16), 8);
    EXPECT_EQ(MaskRowBytes(64), 20);
}

// Stops in the middle of the work lose nothing: after any number of them the
// mask is the one an uninterrupted run gives, whatever the number of parts.
TEST_F(Inequality, StopsMidRunThenRestartGiveTheUninterruptedMask)
{
    View(400, 300, 200, 150, 4);
    const char* relation = "sin(x*y)>cos(x+y)";
    auto whole = Plot(relation, false, LightBoundary, 1);
    const auto expected = Levels(*whole);
    for (int32_t parts : {1, 3}) {
        auto plot = Plot(relation, false, LightBoundary, parts, nullptr, false);
        int stopsMidRun = 0;
        for (int round = 0; round < 20 && !plot->IsComplete(); ++round) {
            // The first stop comes before the parts are under way.
            const int64_t before = plot->BoxEvaluations();
            if (round > 0) {
                ASSERT_TRUE(WaitUntil([&] { return plot->BoxEvaluations() > before + 30 || plot->IsComplete(); }))
                    << parts << " " << round;
            }
            plot->Stop();
            // A stop just after the last rectangle's pixels were done finds
            // nothing pending before the parts have said they are done: only
            // a stop that kept work counts as one in the middle.
            if (!plot->IsComplete() && plot->Pending().count > 0)
                ++stopsMidRun;
            // The view's restart when nothing moved.
            if (round % 2)
                plot->ViewScrolled(0, 0);
            else
                plot->ViewResized();
        }
        ASSERT_TRUE(WaitUntil([&] { return plot->IsComplete(); }, 30));
        EXPECT_GT(stopsMidRun, 0) << parts;
        EXPECT_EQ(Levels(*plot), expected) << parts;
    }
}

// A pan keeps the shifted mask and computes the exposed strips only; a
// resize keeps the bottom-left corner's pixels.
TEST_F(Inequality, PanAndResizeComputeOnlyWhatIsExposed)
{
    View(120, 100, 60, 50, 10);
    const char* relation = "sin(x*y)>0";
    auto plot = Plot(relation, false, ClassifiedBoundary, 2);
    const int64_t full = plot->BoxEvaluations();

    plot->Stop();
    View(120, 100, 60 + 12, 50 - 7, 10);
    plot->ViewScrolled(12, -7);
    ASSERT_TRUE(WaitUntil([&] { return plot->IsComplete(); }));
    const int64_t afterPan = plot->BoxEvaluations() - full;
    EXPECT_LT(afterPan, full / 3);
    auto fresh = Plot(relation, false, ClassifiedBoundary, 2);
    EXPECT_EQ(Levels(*plot), Levels(*fresh));

    // Taller and wider: the bottom-left pixel keeps its world point.
    plot->Stop();
    const int64_t beforeResize = plot->BoxEvaluations();
    View(130, 110, 60 + 12, 50 - 7 + 10, 10);
    plot->ViewResized();
    ASSERT_TRUE(WaitUntil([&] { return plot->IsComplete(); }));
    EXPECT_LT(plot->BoxEvaluations() - beforeResize, full / 3);
    auto freshLarger = Plot(relation, false, ClassifiedBoundary, 2);
    EXPECT_EQ(Levels(*plot), Levels(*freshLarger));

    // A pan beyond the view recomputes everything.
    plot->Stop();
    View(130, 110, 60 + 12 + 500, 50 - 7 + 10, 10);
    plot->ViewScrolled(500, 0);
    ASSERT_TRUE(WaitUntil([&] { return plot->IsComplete(); }));
    auto farFresh = Plot(relation, false, ClassifiedBoundary, 2);
    EXPECT_EQ(Levels(*plot), Levels(*farFresh));
}

TEST_F(Inequality, ViewWithoutRowsHasNoMaskAndNeverCompletes)
{
    View(64, 0, 32, 0, 12);
    auto plot = Plot("x^2+y^2<4", false, ClassifiedBoundary, 0, "x^2+y^2-4", false);
    EXPECT_EQ(plot->Mask(), nullptr);
    EXPECT_EQ(plot->ComputeChunk(0), GraphJobNothingToDo);
    EXPECT_FALSE(WaitUntil([&] { return plot->IsComplete(); }, 0.2));
    EXPECT_EQ(plot->GetStatus(), MessageNone);
    EXPECT_FALSE(plot->HitTest(0, 0));
    EXPECT_EQ(plot->Trace(0, 0).kind, TraceNothing);
    MakePort(64, 1);
    plot->Draw();
}

// A slider value seen before shows its stored mask without computing.
TEST_F(Inequality, SliderValuesSeenBeforeRecallTheirMask)
{
    doc.SliderVariable = 'n';
    doc.SliderValue = 1;
    MakePort(64, 48);
    auto plot = Plot("x^2+y^2<n", false);
    auto slide = [&](double value) {
        doc.SliderValue = value;
        plot->VariableChanged('n');
        EXPECT_TRUE(WaitUntil([&] { return plot->IsComplete(); }));
        plot->Draw();
        return Levels(*plot);
    };
    const auto two = slide(2);
    const auto three = slide(3);
    EXPECT_NE(two, three);
    EXPECT_EQ(plot->Cache().Count(), 2);
    const int64_t before = plot->BoxEvaluations();
    EXPECT_EQ(slide(2), two);
    // Only each part's look at the whole plane.
    EXPECT_LE(plot->BoxEvaluations() - before, 64);
    // Another variable of the relation is no slider step: everything again.
    plot->Restart();
    EXPECT_EQ(plot->Cache().Count(), 0);
}

TEST_F(Inequality, DrawShadesTheMaskInTheColour)
{
    MakePort(64, 48);
    auto plot = Plot("x^2+y^2<4", false, LightBoundary);
    plot->Draw();
    EXPECT_EQ(Colour(32, 24), kInk);
    EXPECT_EQ(Colour(1, 1), 0xFFFFFFu);
    // The undecided boundary is tinted lightly, between ink and paper.
    const int column = mapping.XToPixel(2.0), row = mapping.YToPixel(0.0);
    ASSERT_EQ(plot->LevelAt(row, column), 1);
    EXPECT_NE(Colour(column, row), kInk);
    EXPECT_NE(Colour(column, row), 0xFFFFFFu);
    // A plotting-mode change recomputes the mask in the new mode.
    plot->SetOption(OptionPlottingMode, ClassifiedBoundary);
    ASSERT_TRUE(WaitUntil([&] { return plot->IsComplete(); }));
    EXPECT_EQ(plot->Mode(), ClassifiedBoundary);
    plot->SetOption(OptionPlottingMode, 7);
    EXPECT_EQ(plot->Mode(), ClassifiedBoundary);
}

// An equation's curve is drawn from its mask widened by the line width
// (down and right, the higher level kept) after every change to the mask or
// the width, however often the same mask was drawn before.
TEST_F(Inequality, AnEquationsWideCurveFollowsEveryChangeOfItsMask)
{
    doc.SliderVariable = 'n';
    for (const int width : {1, 2, 3}) {
        SCOPED_TRACE(width);
        doc.SliderValue = 2;
        View(64, 48, 32, 24, 12, width);
        MakePort(64, 48);
        auto plot = Plot("x^2+y^2=n", true);
        // Draws twice on a clean port: each pixel shows the highest level
        // in the width x width block above and to its left.
        auto drawsWidened = [&](int lineWidth) {
            const auto levels = Levels(*plot);
            for (int drawing = 0; drawing < 2; ++drawing) {
                Fill(0xFFFFFF);
                plot->Draw();
                int wrong = 0;
                for (int row = 0; row < 48; ++row) {
                    for (int column = 0; column < 64; ++column) {
                        int level = 0;
                        for (int r = std::max(0, row - lineWidth + 1); r <= row; ++r)
                            for (int c = std::max(0, column - lineWidth + 1); c <= column; ++c)
                                level = std::max(level, levels[r][c] - '0');
                        const uint32_t seen = Colour(column, row);
                        const bool right = level == MaskFull    ? seen == kInk
                                           : level == MaskClear ? seen == 0xFFFFFFu
                                                                : seen != kInk && seen != 0xFFFFFFu;
                        if (!right && wrong++ == 0)
                            ADD_FAILURE() << "drawing " << drawing << ": pixel " << row << ", " << column
                                          << " level " << level << " shows " << std::hex << seen;
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
            return levels;
        };
        const auto two = drawsWidened(width);
        auto step = [&](double value) {
            doc.SliderValue = value;
            plot->VariableChanged('n');
            ASSERT_TRUE(WaitUntil([&] { return plot->IsComplete(); }));
        };
        step(5);
        EXPECT_NE(drawsWidened(width), two);
        // Back to a value seen before: its mask is recalled, not computed.
        step(2);
        EXPECT_EQ(drawsWidened(width), two);
        View(64, 48, 27, 21, 12, width);
        plot->ViewScrolled(-5, -3);
        ASSERT_TRUE(WaitUntil([&] { return plot->IsComplete(); }));
        drawsWidened(width);
        // Another scale changes the line width alone.
        View(64, 48, 27, 21, 12, width + 1);
        drawsWidened(width + 1);
    }
}

TEST_F(Inequality, TraceAndHitsFollowTheBoundary)
{
    auto plot = Plot("x^2+y^2=4", true, ClassifiedBoundary, 0, "x^2+y^2-4");
    const TraceInfo t = plot->Trace(2.3, 0.4);
    ASSERT_EQ(t.kind, TracePoint);
    EXPECT_NEAR(std::hypot(t.x, t.y), 2, 1e-9);
    EXPECT_NEAR(std::atan2(t.y, t.x), std::atan2(0.4, 2.3), 0.1);
    EXPECT_TRUE(plot->HitTest(2.02, 0.01));
    EXPECT_FALSE(plot->HitTest(0, 0));
    EXPECT_EQ(plot->NearestPoint(2.01, 0.0, 0.2, 0, 0).found, 1);
    // Without a boundary formula there is nothing to trace.
    auto bare = Plot("x^2+y^2=4", true);
    EXPECT_EQ(bare->Trace(2.3, 0.4).kind, TraceNothing);
    EXPECT_FALSE(bare->HitTest(2, 0));
}

}  // namespace

namespace {

// Stops and resizes while the parts run, as a window's layout does at
// start-up, lose no work.
TEST_F(Inequality, ResizesWhileRunningLoseNoWork)
{
    const char* relation = "sin(x*y)>0";
    View(300, 200, 150, 100, 12);
    auto plot = Plot(relation, false, ClassifiedBoundary, 3, nullptr, false);
    for (int round = 0; round < 12; ++round) {
        plot->Stop();
        // The bottom-left pixel keeps its world point.
        const int width = 300 + 17 * (round % 4), height = 200 + 11 * (round % 3);
        View(width, height, 150, 100 + (height - 200), 12);
        plot->ViewResized();
        std::this_thread::sleep_for(std::chrono::microseconds(300 * (round % 5)));
    }
    ASSERT_TRUE(WaitUntil([&] { return plot->IsComplete(); }, 30));
    auto fresh = Plot(relation, false, ClassifiedBoundary, 3);
    EXPECT_EQ(Levels(*plot), Levels(*fresh));
}

// A view that changes its drawing mapping without telling its plots (as
// when it starts supersampling) gets a mask of the new mapping once drawn,
// not the old one stretched or dropped.
TEST_F(Inequality, DrawingMappingChangedBehindThePlotIsComputedAfresh)
{
    const char* relation = "x^2+y^2<4";
    auto plot = Plot(relation, false);
    View(128, 96, 64, 48, 24);
    MakePort(128, 96);
    plot->Draw();
    ASSERT_TRUE(WaitUntil([&] { return plot->IsComplete(); }));
    EXPECT_TRUE(EqualShortRects(plot->MaskRect(), mapping.rect));
    auto fresh = Plot(relation, false);
    EXPECT_EQ(Levels(*plot), Levels(*fresh));
    plot->Draw();
    EXPECT_EQ(Colour(64, 48), kInk);
}

}  // namespace

namespace {

// An equation that holds on the whole view, as its point values say
// everywhere, fills the whole view, however little its intervals decide.
TEST_F(Inequality, RelationsThatHoldEverywhereFillTheView)
{
    const struct {
        const char* text;
        bool isEquation;
    } cases[] = {{"x-x=0", true}, {"x+y=y+x", true}, {"2*x-x=x", true}};
    for (const auto& c : cases) {
        auto plot = Plot(c.text, c.isEquation);
        const std::vector<std::string> levels = Levels(*plot);
        for (size_t row = 0; row < levels.size(); ++row)
            EXPECT_EQ(levels[row], std::string(levels[row].size(), '3')) << c.text << " row " << row;
    }
}

}  // namespace
