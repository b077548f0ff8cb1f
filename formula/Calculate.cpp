#include "formula/Calculate.h"

#include "formula/EditorState.h"
#include "formula/ExactExponents.h"
#include "formula/BallValue.h"
#include "formula/ExactValue.h"
#include "formula/FoldedNumber.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/Simplifier.h"
#include "formula/SubtreeValue.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeConstness.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"

#include "numerics/BackedEnclosure.h"
#include "platform/MessageText.h"
#include "platform/NumberText.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

// Every node has one value; an index counts only where its own summation is
// part of the subtree.
bool IsCalculable(const FormulaNode* node, DocState* doc)
{
    return IsConstantTreeAllowingBound(node, node->parent, doc);
}

// Exponents of ten a double holds with room to spare; past them a value is
// written as its mantissa times ten to its exponent.
constexpr int64_t kDoubleExponents = 300;
// Digits a value is proven to before it is written: the double nearest the
// true value, which the formula then shows at the document's Precision.
constexpr int32_t kWrittenDigits = 17;
// Digits an enclosure must back for its value to be written: more than a
// line shows at the highest Precision.
constexpr int32_t kBackedDigits = 15;

// Exponents a double holds exactly, to write past the range of doubles.
constexpr int64_t kWholeDoubleExponents = int64_t(1) << 53;

bool InDoubleRange(const ProvenPart& part)
{
    return part.kind == ProvenKind::Zero || (part.exponent >= -kDoubleExponents && part.exponent <= kDoubleExponents);
}

// A part of a proven value as a tree: a number, or past the range of
// doubles the mantissa times ten to the exponent, under a minus when
// negative. Null when memory is refused.
FormulaNode* ProvenPartNode(const ProvenPart& part)
{
    if (InDoubleRange(part))
        return MakeNumberNode(ProvenPartDouble(part));
    const bool negative = part.mantissa[0] == '-';
    const char* digits = negative ? part.mantissa + 1 : part.mantissa;
    FormulaNode* magnitude = MakeBinaryNode(KindSn, MakeNumberNode(ParseNarrowDouble(digits)),
                                            MakeNumberNode(static_cast<double>(part.exponent)));
    return negative && magnitude ? MakeNegation(magnitude) : magnitude;
}

// re, im i or re + im i.
FormulaNode* ProvenNode(const ProvenNumber& proven)
{
    if (InDoubleRange(proven.re) && InDoubleRange(proven.im))
        return MakeComplexNumberNode(ProvenPartDouble(proven.re), ProvenPartDouble(proven.im));
    if (proven.im.kind == ProvenKind::Zero)
        return ProvenPartNode(proven.re);
    FormulaNode* imaginary = MakeProduct(ProvenPartNode(proven.im), MakeVariableNode(CodeI));
    return proven.re.kind == ProvenKind::Zero ? imaginary : MakeSum(ProvenPartNode(proven.re), imaginary);
}

enum class Replaced : uint8_t { Yes, Refused, Kept, NoValue };

bool IsNamedConstant(const FormulaNode* node)
{
    return node->kind == KindVariable &&
        (node->payload.code == CodePi || node->payload.code == CodeE || node->payload.code == CodeDegree);
}

bool HoldsNamedConstant(const FormulaNode* node)
{
    if (IsNamedConstant(node))
        return true;
    for (uint32_t i = 0; i < node->childCount; ++i) {
        if (HoldsNamedConstant(node->children[i]))
            return true;
    }
    return false;
}

// The written digits stand for the value itself: 0, or a decimal shorter
// than the digits proven (sin(pi/2) is 1), not one rounded to them, and
// short enough to be its double's shortest text.
bool WrittenExactly(const ProvenPart& part)
{
    if (part.kind == ProvenKind::Zero)
        return true;
    int32_t digits = 0;
    for (const char* c = part.mantissa; *c; ++c)
        digits += *c >= '0' && *c <= '9';
    return digits < kWrittenDigits && digits <= std::numeric_limits<double>::digits10;
}

// The node becomes its proven value, the one its line shows: real, else
// complex. Refused at a pole; Kept, as typed and whole, where no digit
// could be proven (its parts' rounded values would stand for a value
// nobody proved); NoValue where the ball arithmetic does not know the
// form, for the double arithmetic to try. Inside a formula left unfinished
// a constant built on pi or e stays as typed unless its value is written
// exactly: the rounded decimal of pi/2 as an integral's end would move a
// singularity there.
Replaced ReplaceByProvenValue(FormulaNode* node, DocState* doc, bool inUnfinished, bool exactOnly, int16_t* refusal)
{
    ProvenNumber proven = ProveSubtreeValue(node, doc, kWrittenDigits, false);
    if (proven.kind == ProvenKind::Undefined && proven.reason == UndefinedReason::Domain)
        proven = ProveSubtreeValue(node, doc, kWrittenDigits, true);
    // A form with no value and no pole (an if whose condition fails) stays
    // as typed, as does one whose value nobody proved.
    if (proven.kind == ProvenKind::Undefined && proven.reason == UndefinedReason::None)
        return Replaced::Kept;
    if (proven.kind == ProvenKind::Undefined) {
        if (refusal && !*refusal)
            *refusal = UndefinedMessage(proven.reason);
        return Replaced::Refused;
    }
    // Past every exponent a number is written with, it stays as typed: 0
    // or infinity would be no value it has.
    if (proven.kind == ProvenKind::Unproven || proven.kind == ProvenKind::OutOfRange)
        return Replaced::Kept;
    if (proven.kind != ProvenKind::Digits)
        return Replaced::NoValue;
    auto writable = [](const ProvenPart& part) {
        return part.kind == ProvenKind::Zero || std::llabs(part.exponent) < kWholeDoubleExponents;
    };
    if (!writable(proven.re) || !writable(proven.im))
        return Replaced::Kept;
    if ((exactOnly || (inUnfinished && HoldsNamedConstant(node))) &&
        !(WrittenExactly(proven.re) && WrittenExactly(proven.im)))
        return Replaced::Kept;
    FormulaNode* value = ProvenNode(proven);
    if (!value)
        return Replaced::NoValue;
    ReplaceNode(value, node);
    return Replaced::Yes;
}

// Replaces the node by its value where the ball arithmetic does not know
// its form; false when it has none. The value is the double-precision
// enclosure's, written only where every digit a line shows of it is one its
// enclosure backs, and carrying that enclosure: the double arithmetic's own
// digits are no value anybody proved.
bool ReplaceByValue(FormulaNode* node, DocState* doc)
{
    if (ContainsIntervalNode(node)) {
        Interval value = EvaluateSubtreeInterval(node, doc);
        if (std::isnan(value.lo) || std::isnan(value.hi))
            return false;
        ReplaceNode(MakeBinaryNode(KindInterval, MakeNumberNode(value.lo), MakeNumberNode(value.hi)), node);
        return true;
    }
    const RealAndInterval both = EvaluateSubtreeRealAndInterval(node, doc);
    if (std::isnan(both.real))
        return false;
    const Interval e = both.interval;
    if (BackEnclosure(e, kBackedDigits).backing != Backing::Digits)
        return false;
    if (e.lo == e.hi) {
        BecomeNumber(node, e.lo);
        return true;
    }
    FoldedNumber value;
    value.known = false;
    value.value = e.lo + (e.hi - e.lo) / 2;
    value.enclosure = e;
    return BecomeFoldedNumber(node, value);
}

// An exponent of exact rational value becomes its fraction, not a decimal
// that the evaluators would read as another power.
bool WritesAsFraction(FormulaNode* node)
{
    if (!IsOperandOf(node, KindPower, 1) || IsVariable(node->parent->children[0], CodeE))
        return false;
    int64_t p = 0;
    int64_t q = 1;
    if (!ExactRationalValue(node, &p, &q))
        return false;
    if (!IsWrittenRationalExponent(node)) {
        if (FormulaNode* fraction = MakeRationalNode(p, q))
            ReplaceNode(fraction, node);
    }
    return true;
}

}  // namespace

bool CalculateSubtree(FormulaNode* root, DocState* doc, int16_t* refusal)
{
    bool refused = false;
    PreorderWalk walk(root);
    while (FormulaNode* node = walk.Node()) {
        if (WritesAsFraction(node)) {
            walk.SkipSubtree();
            continue;
        }
        if (node->kind == KindNumber || KeepsItsForm(node) || !IsCalculable(node, doc)) {
            walk.Next();
            continue;
        }
        // A constant in a formula left unfinished stays its symbol: its
        // rounded decimal would make sin(pi + x*0) a small number, not 0.
        if (node != root && IsNamedConstant(node)) {
            walk.Next();
            continue;
        }
        // A value of plain numbers is written exactly, not as the digits
        // proven of it: a decimal that ends (0.1 + 0.2 is 0.3,
        // floor(4.35*100) is 435), else a fraction (1/3 + 1/7 is 10/21).
        // One no number holds (2^100, longer than a number's text) is
        // written only where its proven digits are all of it (10^400 as
        // 1 x 10^400), else stays as typed.
        const std::optional<ExactRational> exact = ExactValueOf(node);
        if (exact) {
            if (BecomeFoldedNumber(node, FoldedExact(*exact))) {
                walk.SkipSubtree();
                continue;
            }
            if (FormulaNode* fraction = MakeExactNode(*exact)) {
                ReplaceNode(fraction, node);
                walk.SkipSubtree();
                continue;
            }
        }
        const Replaced proven =
            ContainsIntervalNode(node) ? Replaced::NoValue
                                       : ReplaceByProvenValue(node, doc, node != root, exact.has_value(), refusal);
        refused = refused || proven == Replaced::Refused;
        if (proven != Replaced::NoValue || ReplaceByValue(node, doc))
            walk.SkipSubtree();
        else
            walk.Next();
    }
    return !refused;
}

void CalculateSelection()
{
    EditorState* state = GetCurrentEditorState();
    if (!state || !state->current)
        return;
    FormulaNode* node = state->current;
    StripParentheses(node);
    int16_t refusal = 0;
    const bool whole = CalculateSubtree(node, state->document, &refusal);
    CleanUpSigns(node);
    InvalidateFormulaLayout();
    if (!whole)
        ShowMessageCode(refusal ? refusal : kMessageUndefinedAtPole);
}
