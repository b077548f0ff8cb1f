// Where the integrand changes form: the points where the argument of a
// function that is not analytic everywhere crosses the values where it is
// not (0 for |u|, whole numbers for floor, +-1 for asin ...).

#include "modules/BallChangePoints.h"

#include "modules/BallIntegrand.h"

#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"

#include <algorithm>
#include <cmath>

namespace {

// The value sets a watched quantity is checked against, as the switch in ChangePoints turns them
// into levels: Zero is {0}, One is {1}, PlusMinusOne is {-1, 1}, and Whole is every whole number
// between two neighbouring sample values.
enum class Levels : uint8_t { Zero, Whole, PlusMinusOne, One };

// One watched quantity: a alone when b is null, else a - b, or a / b when quotient is set (only
// mod sets it).
struct Watch {
    const FormulaNode* a;
    const FormulaNode* b;  // watched: a - b, or a / b
    Levels levels;
    bool quotient = false;
};

void AddWatch(std::vector<Watch>& watches, const FormulaNode* a, const FormulaNode* b, Levels levels, uint32_t code)
{
    // A quantity that does not use the integration variable is constant over the range and never
    // crosses a level, so it is not kept.
    if (UsesVariable(a, code) || (b && UsesVariable(b, code)))
        watches.push_back({a, b, levels});
}

void CollectWatches(const FormulaNode* node, uint32_t code, std::vector<Watch>& watches)
{
    // Stops gathering once more than 64 watches are held, which bounds the sampling and bisection
    // work that follows.
    if (!node || watches.size() > 64)
        return;
    const int32_t kind = node->kind;
    const FormulaNode* first = node->childCount > 0 ? node->children[0] : nullptr;
    switch (kind) {
    case KindAbs:
    case KindSgn:
    case KindSqrt:
    case KindLn:
    case KindLog:
    case KindAcot:
    case KindAcsch:
        AddWatch(watches, first, nullptr, Levels::Zero, code);
        break;
    case KindFloor:
    case KindCeil:
        AddWatch(watches, first, nullptr, Levels::Whole, code);
        break;
    case KindAsin:
    case KindAcos:
    case KindAtanh:
    case KindAcsc:
    case KindAsec:
    case KindAcoth:
        AddWatch(watches, first, nullptr, Levels::PlusMinusOne, code);
        // These three take the reciprocal of their argument, so a zero argument is a point where
        // they change form too.
        if (kind == KindAcsc || kind == KindAsec || kind == KindAcoth)
            AddWatch(watches, first, nullptr, Levels::Zero, code);
        break;
    case KindAcosh:
        AddWatch(watches, first, nullptr, Levels::One, code);
        break;
    case KindAsech:
        AddWatch(watches, first, nullptr, Levels::One, code);
        AddWatch(watches, first, nullptr, Levels::Zero, code);
        break;
    case KindFraction:
        if (node->childCount == 2)
            AddWatch(watches, node->children[1], nullptr, Levels::Zero, code);
        break;
    case KindPower:
        // Only the base is watched at 0; a base that is the constant e gives exp, which has no
        // such point.
        if (node->childCount == 2 && !(Stripped(first)->kind == KindVariable && Stripped(first)->payload.code == CodeE))
            AddWatch(watches, first, nullptr, Levels::Zero, code);
        break;
    case KindMin:
    case KindMax:
        // Min and max switch operand where the two operands are equal, that is where a - b crosses
        // 0.
        if (const FormulaNode* const* pair = PairOf(node))
            AddWatch(watches, pair[0], pair[1], Levels::Zero, code);
        break;
    case KindMod:
        // a - m floor(a/m) jumps where a/m passes a whole number.
        if (const FormulaNode* const* pair = PairOf(node)) {
            const size_t before = watches.size();
            AddWatch(watches, pair[0], pair[1], Levels::Whole, code);
            if (watches.size() > before)
                watches.back().quotient = true;
        }
        break;
    case KindLess:
    case KindLeq:
    case KindGreater:
    case KindGeq:
    case KindEquation:
    case KindNotEqual:
        // A condition's truth changes where its sides cross.
        for (uint32_t i = 0; i + 1 < node->childCount; ++i)
            AddWatch(watches, node->children[i], node->children[i + 1], Levels::Zero, code);
        break;
    case KindIntegral:
        // An inner integral finds its own points in its own variable.
        for (uint32_t i = 2; i < node->childCount; ++i)
            CollectWatches(node->children[i], code, watches);
        return;
    default:
        break;
    }
    // Arguments are searched as well, so a floor inside an abs gives watches for both.
    for (uint32_t i = 0; i < node->childCount; ++i)
        CollectWatches(node->children[i], code, watches);
}

bool WatchValue(Integrand& f, const Watch& w, const arf_t t, arb_t value, slong prec)
{
    // False when either side has no real value at t. A pair must also give a finite difference or
    // quotient; a single value's finiteness is left to the caller.
    if (!RealValueAt(f, w.a, t, value, prec))
        return false;
    if (!w.b)
        return true;
    RBall other;
    if (!RealValueAt(f, w.b, t, other, prec))
        return false;
    if (w.quotient)
        arb_div(value, value, other, prec);
    else
        arb_sub(value, value, other, prec);
    return arb_is_finite(value);
}

// The point in [lo, hi] where the watched value crosses level, found by
// bisection to about bits bits; the values at the ends lie on either side.
void Bisect(Integrand& f, const Watch& w, double level, arf_t lo, arf_t hi, int sideLo, slong bits, slong prec,
            std::vector<RBall*>& points)
{
    arf_t mid;
    arf_init(mid);
    RBall v, l;
    arb_set_d(l, level);
    for (slong i = 0; i < bits && !PastDeadline(f); ++i) {
        // The exact midpoint: (lo + hi) * 2^-1 with no rounding.
        arf_add(mid, lo, hi, ARF_PREC_EXACT, ARF_RND_DOWN);
        arf_mul_2exp_si(mid, mid, -1);
        if (!WatchValue(f, w, mid, v, prec))
            break;
        arb_sub(v, v, l, prec);
        // The watched value is exactly at the level, so the bracket collapses onto mid.
        if (arb_is_zero(v)) {
            arf_set(lo, mid);
            arf_set(hi, mid);
            break;
        }
        const int side = arb_is_positive(v) ? 1 : arb_is_negative(v) ? -1 : 0;
        // A ball that still holds the level cannot say which half to keep at this precision, so
        // bisection stops with the bracket it has.
        if (side == 0)
            break;
        // sideLo is the sign of (value - level) at lo; a midpoint on the same side becomes the new
        // lo. For example, with x - 0.3, level 0 and [0, 1], mid 0.5 is positive and becomes hi,
        // then mid 0.25 is negative and becomes lo, and so on towards 0.3.
        if (side == sideLo)
            arf_set(lo, mid);
        else
            arf_set(hi, mid);
    }
    arf_add(mid, lo, hi, ARF_PREC_EXACT, ARF_RND_DOWN);
    arf_mul_2exp_si(mid, mid, -1);
    // The bracket's midpoint is recorded even when the loop stopped early; the point has radius 0
    // and belongs to the caller.
    RBall* point = new RBall;
    arb_set_arf(*point, mid);
    points.push_back(point);
    arf_clear(mid);
}

// The sample points of [a, b]: evenly spread on a finite range; on a long
// one (the part of an infinite range before its tail) evenly near a and
// then at doubling distances.
std::vector<RBall*> SamplePoints(const arb_t a, const arb_t b, slong prec)
{
    std::vector<RBall*> samples;
    constexpr int kEven = 96;
    RBall width, step, end;
    arb_sub(width, b, a, prec);
    arb_set(end, b);
    // A range counts as long when it is positive and wider than 2^6 = 64; its even part then
    // covers only [a, a + 16].
    const bool longRange = arb_gt(width, RBall().v) && arf_cmpabs_2exp_si(arb_midref(width), 6) > 0;
    if (longRange) {
        arb_set_ui(end, 16);
        arb_add(end, end, a, prec);
        arb_set_ui(width, 16);
    }
    // The loop makes 97 evenly spaced points. For a = 0 and b = 1 the step is 1/96. Each point is
    // reduced to its exact midpoint, and the last one is set to the end itself.
    for (int i = 0; i <= kEven; ++i) {
        RBall* t = new RBall;
        arb_mul_ui(*t, width, static_cast<ulong>(i), prec);
        arb_div_ui(*t, *t, kEven, prec);
        arb_add(*t, *t, a, prec);
        if (i == kEven)
            arb_set(*t, end);
        arb_set_arf(*t, arb_midref(*t));
        samples.push_back(t);
    }
    if (longRange) {
        RBall distance;
        arb_set_ui(distance, 32);
        // After the even part come a + 32, a + 64, a + 128 and so on while they stay below b,
        // followed by b. For a = 0 and b = 1000 these are 32, 64, 128, 256, 512 and then 1000.
        for (int i = 0; i < 4000; ++i) {
            RBall* t = new RBall;
            arb_add(*t, a, distance, prec);
            arb_set_arf(*t, arb_midref(*t));
            if (!arb_lt(*t, b)) {
                delete t;
                break;
            }
            samples.push_back(t);
            arb_mul_2exp_si(distance, distance, 1);
        }
        RBall* last = new RBall;
        arb_set(*last, b);
        samples.push_back(last);
    }
    return samples;
}

bool TakesComplexBound(const BallScope& scope, const FormulaNode* node)
{
    for (const BallScope::Bound& b : scope.bound) {
        // A bound variable counts as complex when its current ball has an imaginary part that is
        // not exactly 0.
        if (!arb_is_zero(acb_imagref(b.value)) && UsesVariable(node, b.code))
            return true;
    }
    return false;
}

}  // namespace

// The change points inside (a, b), ascending, each an exact point.
std::vector<RBall*> ChangePoints(Integrand& f, const arb_t a, const arb_t b, slong prec)
{
    std::vector<Watch> watches;
    CollectWatches(f.tree, f.code, watches);
    std::vector<RBall*> points;
    // With nothing to watch, no sampling is done.
    if (watches.empty())
        return points;
    std::vector<RBall*> samples = SamplePoints(a, b, prec);
    // The number of bisection steps: prec 53 gives 61, and any prec of 160 or more gives 168.
    const slong bits = std::min<slong>(prec, 160) + 8;
    std::vector<double> values(samples.size());
    std::vector<bool> known(samples.size());
    for (const Watch& w : watches) {
        // A value that an outer variable on a complex ball makes complex
        // crosses no level on the real line.
        if (TakesComplexBound(*f.scope, w.a) || (w.b && TakesComplexBound(*f.scope, w.b)))
            continue;
        RBall v;
        for (size_t i = 0; i < samples.size(); ++i) {
            // Samples are evaluated only at 64 bits, as doubles. They serve to find the intervals
            // where a crossing happens; the bisection then works at full precision.
            known[i] = WatchValue(f, w, arb_midref(samples[i]->v), v, 64);
            values[i] = known[i] ? arf_get_d(arb_midref(v.v), ARF_RND_NEAR) : 0;
        }
        for (size_t i = 0; i + 1 < samples.size() && points.size() < kMaxChangePoints; ++i) {
            if (!known[i] || !known[i + 1] || !std::isfinite(values[i]) || !std::isfinite(values[i + 1]))
                continue;
            const double lo = std::min(values[i], values[i + 1]), hi = std::max(values[i], values[i + 1]);
            std::vector<double> levels;
            switch (w.levels) {
            case Levels::Zero: levels = {0}; break;
            case Levels::One: levels = {1}; break;
            case Levels::PlusMinusOne: levels = {-1, 1}; break;
            case Levels::Whole:
                // A span of more than 1000 whole numbers gives no levels for this interval.
                // Otherwise values 2.3 and 4.1 give the levels 3 and 4.
                if (hi - lo > 1000)
                    break;
                for (double k = std::ceil(lo); k <= hi; ++k)
                    levels.push_back(k);
                break;
            }
            for (double level : levels) {
                // A sample lying exactly on the level is itself the point. A left end on the level
                // is skipped because the interval before it already recorded that sample.
                if (values[i + 1] == level) {
                    RBall* point = new RBall;
                    arb_set(*point, samples[i + 1]->v);
                    points.push_back(point);
                    continue;
                }
                // Both values on the same side of the level mean no crossing in this interval.
                if ((values[i] < level) == (values[i + 1] < level) || values[i] == level || PastDeadline(f))
                    continue;
                arf_t l, h;
                arf_init(l);
                arf_init(h);
                arf_set(l, arb_midref(samples[i]->v));
                arf_set(h, arb_midref(samples[i + 1]->v));
                Bisect(f, w, level, l, h, values[i] < level ? -1 : 1, bits, prec, points);
                arf_clear(l);
                arf_clear(h);
            }
        }
    }
    // The samples are freed here; the points stay owned by the caller.
    for (RBall* s : samples)
        delete s;
    std::sort(points.begin(), points.end(), [](RBall* x, RBall* y) { return arf_cmp(arb_midref(x->v), arb_midref(y->v)) < 0; });
    std::vector<RBall*> inside;
    for (RBall* p : points) {
        const bool within = arb_gt(p->v, a) && arb_lt(p->v, b);
        // Only points strictly inside (a, b) are kept. A point equal to the one kept before it
        // (|x| and sqrt(x) both give 0) is deleted, as is every point that is not kept.
        if (within && (inside.empty() || !arf_equal(arb_midref(inside.back()->v), arb_midref(p->v))))
            inside.push_back(p);
        else
            delete p;
    }
    return inside;
}
