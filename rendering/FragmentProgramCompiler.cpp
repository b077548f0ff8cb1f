/*
 * Translates formula trees into straight-line fragment-program text. CompileNode walks a tree
 * depth first, folding constant subtrees into constants or parameters and emitting instructions
 * for the rest, with helpers that build arcsine, arctangent, powers and an HSV conversion from
 * basic instructions. Operands are integer handles from the builder, and a negative handle stands
 * for the negated operand. Geometry such as the spherical radius and angles is emitted once per
 * builder and cached, so every channel compiled by the same builder shares it. Each public entry
 * point makes a fresh builder, emits the fragment condition, then the colour, and returns the
 * program text, or an empty string if any step threw.
 */
#include "rendering/FragmentProgramCompiler.h"

#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/SubtreeValue.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeConstness.h"
#include "rendering/FragmentProgramBuilder.h"

#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;
// Deeper formulas are left to the processor rather than risk the stack.
constexpr int32_t kMaxCompileDepth = 400;

// Counts nesting while CompileNode recurses: each construction raises the shared depth and throws
// past the limit, and each destruction lowers it again, so depth_ follows the current recursion
// level.
struct DepthGuard {
    explicit DepthGuard(int32_t& depth) : depth_(depth)
    {
        if (++depth_ > kMaxCompileDepth)
            throw ProgramBuildError("formula too deep");
    }
    ~DepthGuard() { --depth_; }
    int32_t& depth_;
};

}  // namespace

// Returns the operand holding the node's value. Children are compiled before the node itself, so
// their instructions precede the ones that read them; every refusal surfaces as ProgramBuildError.
int32_t FragmentProgramBuilder::CompileNode(const FormulaNode* node)
{
    if (!node)
        throw ProgramBuildError("no formula");
    DepthGuard guard(depth_);
    // Constant subtrees become a single constant, and ones constant but for document parameters
    // become a parameter operand, so neither emits any instruction.
    if (IsConstantTree(node, doc_))
        return ConstantOperand(EvaluateSubtreeReal(node, doc_));
    if (IsConstantTreeWithParameters(node, doc_))
        return ParameterOperand(node);
    std::vector<int32_t> c;
    for (uint32_t i = 0; i < node->childCount; ++i)
        c.push_back(CompileNode(node->children[i]));
    const int32_t n = static_cast<int32_t>(c.size());
    const auto need = [&](int32_t count) {
        if (n < count)
            throw ProgramBuildError("operand missing");
    };
    // A temporary is taken here for every kind, including those that return another operand
    // instead.
    const int32_t r = NewTemp();
    switch (node->kind) {
    case KindVariable:
        switch (node->payload.code) {
        case CodePi:
            return ConstantOperand(kPi);
        case CodePhi:
            return Phi();
        case CodeTheta:
            return Theta();
        case CodeSphericalRadius:
            return SphericalRadius();
        case CodeE:
            return ConstantOperand(kE);
        case CodeX:
            return x;
        case CodeY:
            return y;
        case CodeZ:
            return z;
        default:
            // No operand holds it (r, w, a name the document does not
            // define): the processor colours instead.
            throw ProgramBuildError("variable without an operand");
        }
    case KindParentheses:
    case KindParsedBracket:
        need(1);
        return c[0];
    case KindProduct:
        need(1);
        return EmitReduction("MUL", c.data(), n);
    case KindSum:
        need(1);
        return EmitReduction("ADD", c.data(), n);
    // The terms of a list are multiplied, so with 0/1 conditions the list gives 1 only where every
    // term does.
    case KindComma:
    case KindConditionList:
        need(1);
        if (n == 1)
            return c[0];
        Emit("MUL", r, c[0], c[1]);
        for (int32_t k = 2; k < n; ++k)
            Emit("MUL", r, r, c[k]);
        return r;
    case KindLess:
    case KindLeq:
    case KindGreater:
    case KindGeq: {
        need(2);
        const bool less = node->kind == KindLess || node->kind == KindLeq;
        // A chain such as 1 < x < 3 becomes SLT(1, x) · SLT(x, 3): each adjacent pair gives 1 or 0
        // in its own temporary, multiplied into r from the second pair on.
        for (int32_t k = 0; k + 1 < n; ++k) {
            const int32_t t = k == 0 ? r : NewTemp();
            if (less)
                Emit("SLT", t, c[k], c[k + 1]);
            else
                Emit("SLT", t, c[k + 1], c[k]);
            if (k > 0)
                Emit("MUL", r, r, t);
        }
        return r;
    }
    case KindMinus:
        need(1);
        // Negation costs no instruction: the negated handle marks the operand as read with its
        // sign flipped.
        return -c[0];
    case KindSin:
        need(1);
        Emit("SIN", r, c[0]);
        return r;
    case KindCos:
        need(1);
        Emit("COS", r, c[0]);
        return r;
    case KindAsin:
        need(1);
        return EmitAsin(c[0]);
    case KindAtan:
        need(1);
        return EmitAtan(c[0]);
    case KindAcot: {
        need(1);
        Emit("RCP", r, c[0]);
        const int32_t a = EmitAtan(r);
        const int32_t t = NewTemp();
        // CMP picks its second source where the first is negative, so π is added for negative x:
        // acot(−1) gives −π/4 + π = 3π/4, keeping results in (0, π).
        Emit("CMP", t, c[0], ConstantOperand(kPi), ConstantOperand(0));
        Emit("ADD", a, a, t);
        return a;
    }
    case KindSgn: {
        need(1);
        // sgn is (0 < x) − (x < 0): x = −2 gives 0 − 1 = −1, and x = 0 gives 0.
        const int32_t f = NewTemp(), p = NewTemp();
        Emit("SLT", f, c[0], ConstantOperand(0));
        Emit("SLT", p, ConstantOperand(0), c[0]);
        Emit("ADD", r, p, -f);
        return r;
    }
    case KindLog:
    case KindLn:
        need(1);
        if (n != 1)
            throw ProgramBuildError("logarithm to a base");
        // LG2 followed by a constant factor rescales the base-2 logarithm into base ten or e.
        Emit("LG2", r, c[0]);
        Emit("MUL", r, r, ConstantOperand(node->kind == KindLog ? 0.3010299956639812 : 0.6931471805599453));
        // KIL on the argument discards fragments where it is negative.
        EmitDomainCheck(r, c[0]);
        return r;
    case KindSqrt:
        need(1);
        if (n != 1)
            throw ProgramBuildError("root of another degree");
        // The square root is taken as the reciprocal of the reciprocal square root.
        Emit("RSQ", r, c[0]);
        Emit("RCP", r, r);
        EmitDomainCheck(r, c[0]);
        return r;
    case KindAbs:
        need(1);
        Emit("ABS", r, c[0]);
        return r;
    case KindFraction:
        need(2);
        Emit("RCP", r, c[1]);
        Emit("MUL", r, c[0], r);
        return r;
    case KindPower:
        need(2);
        return CompilePower(node, c[0], c[1]);
    case KindFloor:
        need(1);
        Emit("FLR", r, c[0]);
        return r;
    case KindExp:
        need(1);
        Emit("POW", r, ConstantOperand(kE), c[0]);
        return r;
    case KindMod:
        need(2);
        // x mod y is frac(x/y)·y, taking the divisor's sign: 7 mod 3 gives 1, −1 mod 3 gives
        // frac(−0.333)·3 = 2, and 1 mod −3 gives −2.
        Emit("RCP", r, c[1]);
        Emit("MUL", r, r, c[0]);
        Emit("FRC", r, r);
        Emit("MUL", r, r, c[1]);
        return r;
    case KindMin:
        need(1);
        return EmitReduction("MIN", c.data(), n);
    case KindMax:
        need(1);
        return EmitReduction("MAX", c.data(), n);
    case KindPointAngle:
        need(2);
        // The first child is passed as the abscissa, the second as the ordinate.
        return EmitAtan2(c[0], c[1]);
    default:
        // Nothing would write the result: refuse rather than read an
        // unwritten register.
        throw ProgramBuildError("kind without instructions");
    }
}

// Small whole constant exponents are expanded into multiplications; any other exponent goes
// through POW with explicit handling of zero and negative bases.
int32_t FragmentProgramBuilder::CompilePower(const FormulaNode*, int32_t base, int32_t exponent)
{
    const ProgramOperand* e = Operand(exponent);
    if (e && e->kind == OperandConstant) {
        // A negated constant handle refers to the unsigned value, so the sign is restored from the
        // handle.
        const double v = exponent < 0 ? -e->value : e->value;
        const double whole = std::trunc(std::fabs(v));
        // Only exponents at most 1e-7 above a whole number of magnitude up to 6 take this path: −2
        // qualifies, since its floor is −2, while −2.5 does not.
        if (v - std::floor(v) < 1e-7 && whole <= 6) {
            const int32_t n = static_cast<int32_t>(whole);
            const int32_t r = NewTemp();
            int32_t result = r;
            switch (n) {
            case 0:
                return ConstantOperand(1);
            case 1:
                result = base;
                break;
            case 2:
                Emit("MUL", r, base, base);
                break;
            case 3:
                Emit("MUL", r, base, base);
                Emit("MUL", r, r, base);
                break;
            case 4:
                Emit("MUL", r, base, base);
                Emit("MUL", r, r, r);
                break;
            case 5:
                Emit("MUL", r, base, base);
                Emit("MUL", r, r, r);
                Emit("MUL", r, r, base);
                break;
            // Only 6 reaches here: (b²·b)² = b⁶.
            default:
                Emit("MUL", r, base, base);
                Emit("MUL", r, r, base);
                Emit("MUL", r, r, r);
                break;
            }
            // Negative exponents take the reciprocal afterwards: x^−2 emits x·x, then RCP.
            if (v < -0.5) {
                Emit("RCP", r, result);
                result = r;
            }
            return result;
        }
    }
    // |base|^exponent with the sign (-1)^exponent for a whole exponent; a
    // negative base with a fractional exponent is discarded. A zero base
    // gives 0 for a positive exponent and 1 otherwise (the processor's
    // infinity is 1 once a colour is clamped).
    const int32_t r = NewTemp();
    const int32_t one = ConstantOperand(1);
    const int32_t a = NewTemp(), m = NewTemp(), zero = NewTemp();
    Emit("ABS", a, base);
    // m is |base|, or 1 where the base is zero (−0 is not negative), so POW never sees a zero
    // base.
    Emit("CMP", m, -a, a, one);
    Emit("POW", r, m, exponent);
    // zero becomes 1 − (0 < exponent), the value chosen below wherever −a is not negative, that
    // is, where the base is zero.
    Emit("SLT", zero, ConstantOperand(0), exponent);
    Emit("ADD", zero, one, -zero);
    Emit("CMP", r, -a, r, zero);
    const int32_t s = NewTemp();
    Emit("ADD", s, exponent, ConstantOperand(0.5));
    // frac(e/2)·2 − 1 is −1 for an even exponent and 0 for an odd one; the first CMP maps these to
    // +1 and −1, and the second keeps that sign only for a negative base. For (−2)³, POW gives 8,
    // frac(1.5) = 0.5 gives 0, then −1, so r = −8.
    Emit("MUL", s, exponent, ConstantOperand(0.5));
    Emit("FRC", s, s);
    Emit("MAD", s, s, ConstantOperand(2), -one);
    Emit("CMP", s, s, one, -one);
    Emit("CMP", s, base, s, one);
    Emit("MUL", r, r, s);
    const int32_t q = NewTemp();
    // k is −frac(exponent) where the base is negative and 0 elsewhere, so KIL discards a negative
    // base raised to a fractional power, such as (−8)^(1/3).
    Emit("SLT", q, base, ConstantOperand(0));
    const int32_t k = NewTemp();
    Emit("FRC", k, exponent);
    Emit("MUL", k, -k, q);
    EmitDomainCheck(r, k);
    return r;
}

// KIL discards the fragment wherever the test operand is negative.
void FragmentProgramBuilder::EmitDomainCheck(int32_t, int32_t test)
{
    Emit("KIL", test);
}

// Returns asin of xIn. r = |x| feeds a cubic, and m = 1 − |x| is first checked by KIL, discarding
// |x| > 1, then turned into its square root by RSQ and RCP. The order matters: r and m are
// overwritten in place only after their earlier values have been read.
int32_t FragmentProgramBuilder::EmitAsin(int32_t xIn)
{
    const int32_t r = NewTemp(), m = NewTemp(), o = NewTemp();
    Emit("ABS", r, xIn);
    Emit("ADD", m, ConstantOperand(1), -r);
    EmitDomainCheck(m, m);
    Emit("MAD", o, r, ConstantOperand(-0.018729299), ConstantOperand(0.074261002));
    Emit("MAD", o, o, r, ConstantOperand(-0.21211439));
    Emit("RSQ", m, m);
    Emit("MAD", r, o, r, ConstantOperand(1.5707288));
    Emit("RCP", m, m);
    // A constant minus √(1−|x|) times the cubic gives asin |x|.
    Emit("MAD", m, -m, r, ConstantOperand(1.5707964));
    // r becomes m − 2·m·(x < 0), which is −m for negative x.
    Emit("SLT", r, xIn, ConstantOperand(0));
    Emit("MUL", r, r, m);
    Emit("MAD", r, -r, ConstantOperand(2), m);
    return r;
}

// Overwrites register a with a quadratic-over-quadratic rational function of it; EmitAtan keeps
// the value only for arguments in [0, 1].
void FragmentProgramBuilder::EmitAtanUnit(int32_t a)
{
    const int32_t b = NewTemp();
    Emit("MAD", b, a, ConstantOperand(0.5746870030895631), ConstantOperand(0.9964111111950724));
    Emit("MAD", b, a, b, ConstantOperand(0.00005351201082130836));
    const int32_t g = NewTemp();
    Emit("MAD", g, a, ConstantOperand(0.46258030290827623), ConstantOperand(0.5380131943358998));
    Emit("MAD", g, g, a, ConstantOperand(1));
    Emit("RCP", g, g);
    Emit("MUL", a, b, g);
}

// Evaluates the unit approximation on both |x| and 1/|x| and reflects the second through atan(t) =
// π/2 − atan(1/t); CMP on d = |x| − 1 keeps the direct value below 1 and the reflected one
// otherwise.
int32_t FragmentProgramBuilder::EmitAtan(int32_t xIn)
{
    const int32_t r = NewTemp(), c = NewTemp(), d = NewTemp();
    Emit("ABS", r, xIn);
    Emit("RCP", c, r);
    Emit("ADD", d, r, ConstantOperand(-1));
    EmitAtanUnit(r);
    EmitAtanUnit(c);
    Emit("ADD", c, ConstantOperand(1.5707963267948966), -c);
    Emit("CMP", r, d, r, c);
    // A negative x negates the result.
    Emit("CMP", r, xIn, -r, r);
    return r;
}

// Angle of the point (xIn, yIn) from the positive xIn axis, in (−π, π]: atan(|y|/|x|) becomes π −
// r for negative xIn and is negated for negative yIn, so (−1, −1) gives π/4, then 3π/4, then
// −3π/4.
int32_t FragmentProgramBuilder::EmitAtan2(int32_t xIn, int32_t yIn)
{
    const int32_t c = NewTemp(), d = NewTemp(), r0 = NewTemp();
    Emit("ABS", c, xIn);
    Emit("ABS", d, yIn);
    Emit("RCP", r0, c);
    Emit("MUL", r0, d, r0);
    const int32_t r = EmitAtan(r0);
    const int32_t g = NewTemp();
    Emit("ADD", g, ConstantOperand(kPi), -r);
    Emit("CMP", r, xIn, g, r);
    Emit("CMP", r, yIn, -r, r);
    return r;
}

// The returned value is negative exactly when a lies within 0.0001 of k, the form CMP selects on.
int32_t FragmentProgramBuilder::EmitEqualsTest(int32_t a, int32_t k)
{
    const int32_t d = NewTemp();
    Emit("ADD", d, a, -k);
    Emit("ABS", d, d);
    const int32_t r = NewTemp();
    Emit("ADD", r, d, ConstantOperand(-0.0001));
    return r;
}

// Writes the RGB form of hue, saturation and value into red, green and blue, which must be
// writable registers, by computing every sector's candidates and selecting among them with CMP.
void FragmentProgramBuilder::EmitHSVToRGB(int32_t red, int32_t green, int32_t blue, int32_t hue, int32_t saturation,
                                          int32_t value)
{
    const int32_t A = NewTemp(), N = NewTemp(), F = NewTemp(), P = NewTemp(), W = NewTemp(), Q = NewTemp(),
                  U = NewTemp(), T = NewTemp();
    const int32_t one = ConstantOperand(1);
    // The hue is scaled, wrapped by FRC and multiplied by 6 to give sector N and fraction F: 450
    // gives 1.25, wraps to 0.25, times 6 is 1.5, so N = 1 and F = 0.5.
    Emit("MUL", A, hue, ConstantOperand(0.002777777777777778));
    Emit("FRC", A, A);
    Emit("MUL", A, A, ConstantOperand(6));
    Emit("FLR", N, A);
    Emit("ADD", F, A, -N);
    // P = v(1 − s), Q = v(1 − sF) and T = v(1 − s(1 − F)) are the candidate channel values.
    Emit("MAD", P, -value, saturation, value);
    Emit("MAD", W, -saturation, F, one);
    Emit("MUL", Q, value, W);
    Emit("ADD", U, one, -F);
    Emit("MAD", U, -saturation, U, one);
    Emit("MUL", T, value, U);
    // Sector 5's triple is the default, and sectors 0 to 4 each overwrite it where N matches. With
    // s = v = 1 and the hue above, sector 1 picks (Q, v, P) = (0.5, 1, 0).
    Emit("MOV", red, value);
    Emit("MOV", green, P);
    Emit("MOV", blue, Q);
    int32_t equals[5];
    for (int32_t k = 0; k < 5; ++k)
        equals[k] = EmitEqualsTest(N, ConstantOperand(k));
    const int32_t sectors[5][3] = {{value, T, P}, {Q, value, P}, {P, value, T}, {P, Q, value}, {T, P, value}};
    for (int32_t k = 0; k < 5; ++k) {
        Emit("CMP", red, equals[k], sectors[k][0], red);
        Emit("CMP", green, equals[k], sectors[k][1], green);
        Emit("CMP", blue, equals[k], sectors[k][2], blue);
    }
}

int32_t FragmentProgramBuilder::RadiusSquaredXY()
{
    // A stored 0 means not yet emitted; once set, the same temporary serves every later request
    // from this builder.
    if (!radiusSquaredXY_) {
        const int32_t t = NewTemp();
        Emit("MUL", t, x, x);
        Emit("MAD", t, y, y, t);
        radiusSquaredXY_ = t;
    }
    return radiusSquaredXY_;
}

int32_t FragmentProgramBuilder::RadiusSquaredXYZ()
{
    if (!radiusSquaredXYZ_) {
        const int32_t xy = RadiusSquaredXY();
        const int32_t t = NewTemp();
        Emit("MAD", t, z, z, xy);
        radiusSquaredXYZ_ = t;
    }
    return radiusSquaredXYZ_;
}

int32_t FragmentProgramBuilder::InverseSphericalRadius()
{
    if (!inverseRadius_) {
        const int32_t xyz = RadiusSquaredXYZ();
        const int32_t t = NewTemp();
        Emit("RSQ", t, xyz);
        inverseRadius_ = t;
    }
    return inverseRadius_;
}

int32_t FragmentProgramBuilder::SphericalRadius()
{
    if (!radius_) {
        const int32_t inverse = InverseSphericalRadius();
        const int32_t t = NewTemp();
        Emit("RCP", t, inverse);
        radius_ = t;
    }
    return radius_;
}

int32_t FragmentProgramBuilder::Theta()
{
    if (!theta_)
        theta_ = EmitAtan2(x, y);
    return theta_;
}

int32_t FragmentProgramBuilder::Phi()
{
    if (!phi_) {
        // Calling RadiusSquaredXYZ first emits and caches both squared radii, so the x–y one read
        // next comes from the cache.
        RadiusSquaredXYZ();
        const int32_t t = NewTemp();
        Emit("RSQ", t, RadiusSquaredXY());
        Emit("RCP", t, t);
        // With z as abscissa and the non-negative x–y distance as ordinate, phi is the angle from
        // the positive z axis, in [0, π].
        phi_ = EmitAtan2(z, t);
    }
    return phi_;
}

namespace {

// A constant condition adds nothing, but for the number 0 that stands for
// one found false or left undecided: that one discards every fragment.
void EmitCondition(FragmentProgramBuilder& builder, const FormulaNode* condition, DocState* doc)
{
    // A number node below 0.5, or NaN, fails the >= test and so counts as false.
    const bool fails = condition && IsNumberNode(condition) && !(NumberValue(condition) >= 0.5);
    if (!condition || (IsConstantTree(condition, doc) && !fails))
        return;
    const int32_t h = builder.ConstantOperand(0.5);
    const int32_t e = builder.CompileNode(condition);
    // Into a temporary of its own: the condition's operand may be an input
    // or a parameter, which a program cannot write.
    const int32_t t = builder.NewTemp();
    // t is 1 where the condition is below 0.5; KIL on −t discards those fragments and keeps the
    // rest, since −0 is not negative.
    builder.Emit("SLT", t, e, h);
    builder.Emit("KIL", -t);
}

void EmitLitColour(FragmentProgramBuilder& builder, int32_t red, int32_t green, int32_t blue)
{
    // Each output channel is the primary colour's component times the computed one; w is not
    // written here.
    const char* const kOut[] = {"result.color.x", "result.color.y", "result.color.z"};
    const char* const kLit[] = {"fragment.color.primary.x", "fragment.color.primary.y", "fragment.color.primary.z"};
    const int32_t colour[] = {red, green, blue};
    for (int k = 0; k < 3; ++k)
        builder.Emit("MUL", builder.NamedOperand(kOut[k]), builder.NamedOperand(kLit[k]), colour[k]);
}

void EmitSaturated(FragmentProgramBuilder& builder, const int32_t (&in)[3], int32_t (&out)[3])
{
    // MOV_SAT clamps each channel into [0, 1] in new temporaries.
    for (int k = 0; k < 3; ++k)
        out[k] = builder.NewTemp();
    for (int k = 0; k < 3; ++k)
        builder.Emit("MOV_SAT", out[k], in[k]);
}

template <typename Work>
std::string BuildSafely(ProgramConstantTrees* parameters, DocState* doc, Work work)
{
    // Each build uses a fresh builder, so caches, temporaries and depth never carry over.
    try {
        FragmentProgramBuilder builder(parameters, doc);
        work(builder);
        return builder.WriteProgramText();
    } catch (const ProgramBuildError&) {
    } catch (const std::bad_alloc&) {
    }
    return {};
}

}  // namespace

std::string BuildRGBFragmentProgram(ProgramConstantTrees* parameters, const FormulaNode* red,
                                    const FormulaNode* green, const FormulaNode* blue, const FormulaNode* condition,
                                    DocState* doc)
{
    return BuildSafely(parameters, doc, [&](FragmentProgramBuilder& builder) {
        EmitCondition(builder, condition, doc);
        int32_t colour[3];
        // Without all three channel formulas, the colour comes from the texture instead.
        if (red && green && blue) {
            // Braced initialisation evaluates left to right, so red's instructions and any cached
            // geometry come first and green and blue reuse them.
            const int32_t in[3] = {builder.CompileNode(red), builder.CompileNode(green), builder.CompileNode(blue)};
            EmitSaturated(builder, in, colour);
        } else {
            builder.UseTexture();
            colour[0] = builder.NamedOperand("TX.x");
            colour[1] = builder.NamedOperand("TX.y");
            colour[2] = builder.NamedOperand("TX.z");
        }
        EmitLitColour(builder, colour[0], colour[1], colour[2]);
    });
}

std::string BuildHSVFragmentProgram(ProgramConstantTrees* parameters, const FormulaNode* hue,
                                    const FormulaNode* saturation, const FormulaNode* value,
                                    const FormulaNode* condition, DocState* doc, bool hsvOut)
{
    return BuildSafely(parameters, doc, [&](FragmentProgramBuilder& builder) {
        EmitCondition(builder, condition, doc);
        const int32_t h = builder.CompileNode(hue);
        const int32_t s = builder.CompileNode(saturation);
        const int32_t v = builder.CompileNode(value);
        const int32_t d = builder.NewTemp();
        // With hsvOut the values are written without conversion: the hue wrapped by FRC, the
        // saturation unchanged, the value times the primary colour's z, and w set to 1.
        if (hsvOut) {
            builder.Emit("MOV_SAT", d, v);
            builder.Emit("FRC", builder.NamedOperand("result.color.x"), h);
            builder.Emit("MOV", builder.NamedOperand("result.color.y"), s);
            builder.Emit("MUL", builder.NamedOperand("result.color.z"), v,
                         builder.NamedOperand("fragment.color.primary.z"));
            builder.Emit("MOV", builder.NamedOperand("result.color.w"), builder.ConstantOperand(1));
            return;
        }
        const int32_t g = builder.NewTemp(), b = builder.NewTemp();
        builder.EmitHSVToRGB(d, g, b, h, s, v);
        int32_t colour[3];
        EmitSaturated(builder, {d, g, b}, colour);
        EmitLitColour(builder, colour[0], colour[1], colour[2]);
    });
}
