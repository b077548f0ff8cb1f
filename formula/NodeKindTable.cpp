/*
 * Describes every node kind the user can type in one constant table, one entry per kind from 4096
 * through 4199, each giving its name, typesetting routine, syntax class, display character and
 * whether constant children make the node constant. NodeKindEntryOf reaches an entry by arithmetic
 * on the kind, KindFromName and KindFromName8 scan it by name, and the Is... predicates test
 * ranges of kind values. The table and the predicates both depend on the enum order in the header:
 * entry i must hold kind 4096 + i, and each range test assumes the kinds it spans are numbered
 * consecutively.
 */
#include "formula/NodeKindTable.h"

#include "CoreUtilities/WideString.h"
#include "formula/FormulaNode.h"
#include "formula/SymbolCodes.h"
#include "formula/Utf8Name.h"

// kind, name, typeset as, syntax class, display character, constant-preserving
const NodeKindEntry NodeKindTable[kNodeKindCount] = {
    {KindNumber, nullptr, TypesetRoutine::Number, SyntaxClass::Leaf, 0, 1},
    {KindPlaceholder, nullptr, TypesetRoutine::PlaceholderBox, SyntaxClass::Leaf, 0, 0},
    {KindVariable, nullptr, TypesetRoutine::Variable, SyntaxClass::Leaf, 0, 0},
    {KindText, nullptr, TypesetRoutine::Text, SyntaxClass::Leaf, 0, 0},
    {KindSubscript, u"indexes", TypesetRoutine::Subscript, SyntaxClass::Structure, 0, 0},
    {KindMatrix, u"matrix", TypesetRoutine::MatrixGrid, SyntaxClass::Structure, 0, 0},
    {KindProduct, nullptr, TypesetRoutine::OperatorRow, SyntaxClass::Infix, 0x00B7, 1},
    {KindApplication, u"function", TypesetRoutine::Application, SyntaxClass::TwoPlace, 0, 0},
    {KindSum, nullptr, TypesetRoutine::OperatorRow, SyntaxClass::Infix, 0x002B, 1},
    {KindEquation, nullptr, TypesetRoutine::OperatorRow, SyntaxClass::Infix, 0x003D, 0},
    {KindComma, nullptr, TypesetRoutine::OperatorRow, SyntaxClass::Infix, 0x002C, 0},
    {KindNotEqual, u"notequal", TypesetRoutine::OperatorRow, SyntaxClass::Infix, 0x2260, 0},
    {KindLess, nullptr, TypesetRoutine::OperatorRow, SyntaxClass::Infix, 0x003C, 0},
    {KindLeq, u"leq", TypesetRoutine::OperatorRow, SyntaxClass::Infix, 0x2264, 0},
    {KindGreater, nullptr, TypesetRoutine::OperatorRow, SyntaxClass::Infix, 0x003E, 0},
    {KindGeq, u"geq", TypesetRoutine::OperatorRow, SyntaxClass::Infix, 0x2265, 0},
    {KindIn, u"in", TypesetRoutine::OperatorRow, SyntaxClass::Infix, 0x220A, 0},
    {KindSubstitution, u"substitution", TypesetRoutine::SubstitutionBar, SyntaxClass::Postfix, 0, 0},
    {KindFact, u"fact", TypesetRoutine::PostfixMark, SyntaxClass::Postfix, 0x0021, 1},
    {KindSuperscriptT, u"superscriptT", TypesetRoutine::TransposeMark, SyntaxClass::Postfix, 0, 0},
    {KindPlusOrMinus, u"plusorminus", TypesetRoutine::Sign, SyntaxClass::Prefix, 0x00B1, 0},
    {KindMinusOrPlus, u"minusorplus", TypesetRoutine::Sign, SyntaxClass::Prefix, 0x2213, 0},
    {KindMinus, u"minus", TypesetRoutine::Sign, SyntaxClass::Prefix, 0x2212, 1},
    {KindSin, u"sin", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindCos, u"cos", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindTan, u"tan", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindCot, u"cot", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindCsc, u"csc", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindSec, u"sec", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindAsin, u"asin", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindAcos, u"acos", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindAtan, u"atan", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindAcot, u"acot", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindAcsc, u"acsc", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindAsec, u"asec", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindSinh, u"sinh", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindCosh, u"cosh", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindTanh, u"tanh", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindCoth, u"coth", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindCsch, u"csch", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindSech, u"sech", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindAsinh, u"asinh", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindAcosh, u"acosh", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindAtanh, u"atanh", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindAcoth, u"acoth", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindAcsch, u"acsch", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindAsech, u"asech", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindSgn, u"sgn", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindLog, u"log", TypesetRoutine::Logarithm, SyntaxClass::Prefix, 0, 1},
    {KindSqrt, u"sqrt", TypesetRoutine::Radical, SyntaxClass::Prefix, 0, 1},
    {KindGrad, u"grad", TypesetRoutine::Gradient, SyntaxClass::Prefix, 0, 0},
    {KindDiv, u"div", TypesetRoutine::DivergenceOrCurl, SyntaxClass::Prefix, 0x00B7, 0},
    {KindCurl, u"curl", TypesetRoutine::DivergenceOrCurl, SyntaxClass::Prefix, 0x00D7, 0},
    {KindLap, u"lap", TypesetRoutine::Laplacian, SyntaxClass::Prefix, 0, 0},
    {KindOpTotal, u"optotal", TypesetRoutine::DerivativeOperator, SyntaxClass::Prefix, 0x0064, 0},
    {KindOpPartial, u"oppartial", TypesetRoutine::DerivativeOperator, SyntaxClass::Prefix, 0x2202, 0},
    {KindSigma, u"sum", TypesetRoutine::LargeOperator, SyntaxClass::Prefix, 0x2211, 0},
    {KindCapitalPi, u"product", TypesetRoutine::LargeOperator, SyntaxClass::Prefix, 0x220F, 0},
    {KindLeftParen, u"lparen", TypesetRoutine::BracketPair, SyntaxClass::Prefix, 0, 0},
    {KindParentheses, u"id", TypesetRoutine::BracketPair, SyntaxClass::Enclosing, 0, 1},
    {KindAbs, u"abs", TypesetRoutine::AbsoluteBars, SyntaxClass::Enclosing, 0, 1},
    {KindOverline, u"overline", TypesetRoutine::Overline, SyntaxClass::Enclosing, 0, 1},
    {KindFraction, u"over", TypesetRoutine::Fraction, SyntaxClass::TwoPlace, 0x2215, 1},
    {KindPower, u"power", TypesetRoutine::Superscript, SyntaxClass::TwoPlace, 0x005E, 1},
    {KindSn, u"sn", TypesetRoutine::Sn, SyntaxClass::TwoPlace, 0, 1},
    {KindChoice, u"choice", TypesetRoutine::BracketPair, SyntaxClass::TwoPlace, 0, 1},
    {KindInterval, u"interval", TypesetRoutine::Interval, SyntaxClass::TwoPlace, 0, 0},
    {KindDot, u"dot", TypesetRoutine::OperatorRow, SyntaxClass::TwoPlace, 0x00B7, 0},
    {KindCross, u"cross", TypesetRoutine::OperatorRow, SyntaxClass::TwoPlace, 0x00D7, 0},
    {KindFloor, u"floor", TypesetRoutine::FloorBrackets, SyntaxClass::Enclosing, 0, 1},
    {KindCeil, u"ceil", TypesetRoutine::CeilingBrackets, SyntaxClass::Enclosing, 0, 1},
    {KindLn, u"ln", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindExp, u"exp", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindArg, u"arg", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindImag, u"imag", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindReal, u"real", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindPrime, u"prime", TypesetRoutine::PostfixMark, SyntaxClass::Postfix, 0x0027, 0},
    {KindHat, u"hat", TypesetRoutine::Hat, SyntaxClass::Postfix, 0, 0},
    {KindBesselJ, u"besselj", TypesetRoutine::Bessel, SyntaxClass::TwoPlace, 0x004A, 1},
    {KindIf, u"if", TypesetRoutine::OperatorRow, SyntaxClass::TwoPlace, 0, 1},
    {KindBranch, u"branch", TypesetRoutine::BraceOfPieces, SyntaxClass::Infix, 0, 1},
    {KindIntegral, u"integral", TypesetRoutine::IntegralSign, SyntaxClass::TwoPlace, 0x222B, 0},
    {KindMod, u"mod", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 0},
    {KindMin, u"min", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindMax, u"max", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindClamp, u"clamp", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 0},
    {KindAggregateSum, u"Sum", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindCount, u"Count", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindMean, u"Mean", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindStdDev, u"StdDev", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindRe, u"Re", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindIm, u"Im", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindSlider, u"slider", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 0},
    {KindSet, u"set", TypesetRoutine::SetBraces, SyntaxClass::Enclosing, 0, 0},
    {KindTranspose, u"Transpose", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 0},
    {KindTrace, u"Trace", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 0},
    {KindDet, u"Det", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 0},
    {KindRotate, u"Rotate", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 0},
    {KindInterpolate, u"Interpolate", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 0},
    {KindAnd, u"And", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 0},
    {KindOr, u"Or", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 0},
    {KindNot, u"Not", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 0},
    {KindInf, u"Inf", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
    {KindSup, u"Sup", TypesetRoutine::FunctionName, SyntaxClass::Prefix, 0, 1},
};

// Finds the entry in constant time without searching, because the table's order mirrors the enum.
const NodeKindEntry* NodeKindEntryOf(int32_t kind)
{
    // Rejects kinds below 4096 and every internal kind (8081 and up). For example,
    // KindNoDerivative gives null here, while 4199 (KindSup) is the last kind accepted.
    if (kind < kFirstTableKind || kind >= kFirstTableKind + kNodeKindCount)
        return nullptr;
    // For example, KindSqrt (4145) gives index 49. This only holds while no entry is inserted or
    // reordered out of step with the enum.
    return &NodeKindTable[kind - kFirstTableKind];
}

// Compares names exactly, so "sum" finds KindSigma and "Sum" finds KindAggregateSum. Kinds written
// with a character have a null name and can never be found this way.
int32_t KindFromName(const char16_t* name)
{
    // A null name finds nothing rather than reaching the comparison.
    if (!name)
        return 0;
    for (const NodeKindEntry& entry : NodeKindTable) {
        // Skips the entries with a null name, such as KindSum and KindEquation, before comparing.
        if (entry.name && WideCompare(entry.name, name) == 0)
            return entry.kind;
    }
    // Returns 0 when nothing matches; 0 is below every kind, so callers cannot mistake it for one.
    return 0;
}

// Gives the same answers as KindFromName for the same text.
int32_t KindFromName8(const char* name)
{
    if (!name)
        return 0;
    // The table's names are ASCII: an ASCII name is compared as it stands,
    // without a wide copy.
    for (const char* p = name; *p; ++p) {
        // At the first byte outside ASCII, the whole name is handed to the wide lookup, and the
        // ASCII comparison below is never reached.
        if (static_cast<unsigned char>(*p) >= 0x80)
            return WithWideName(name, KindFromName);
    }
    // Compares one ASCII name with one wide table name, a character at a time.
    auto same = [name](const char16_t* wide) {
        const char* p = name;
        // Advances both strings while they agree and the narrow name has not ended. Because *p is
        // nonzero whenever the characters match, the wide side cannot be read past its terminator.
        for (; *p && char16_t(*p) == *wide; ++p, ++wide) {
        }
        // Matches only when both strings end together, so a prefix is not enough. For example,
        // "sin" against "sinh" stops with p at the terminator but wide at 'h', and gives false.
        return *p == 0 && *wide == 0;
    };
    for (const NodeKindEntry& entry : NodeKindTable) {
        // Scans in table order, as KindFromName does, so both functions return the same first
        // match.
        if (entry.name && same(entry.name))
            return entry.kind;
    }
    return 0;
}

bool IsNamedFunctionKind(int32_t kind)
{
    // Takes four spans of kinds (Sin–Sgn, Ln–Real, Mod–Slider, Transpose–Sup). Together they cover
    // exactly the entries typeset as FunctionName. They leave out Log and Sqrt, which have their
    // own routines, and KindSet (4189), which sits between Slider and Transpose.
    return (kind >= KindSin && kind <= KindSgn) || (kind >= KindLn && kind <= KindReal) ||
           (kind >= KindMod && kind <= KindSlider) || (kind >= KindTranspose && kind <= KindSup);
}

bool IsAggregateKind(int32_t kind)
{
    // Covers four kinds: Sum, Count, Mean and StdDev (4182–4185).
    return kind >= KindAggregateSum && kind <= KindStdDev;
}

bool IsBooleanKind(int32_t kind)
{
    // Counts the comparisons NotEqual through Geq, the connectives And, Or and Not, and two
    // internal kinds. KindEquation (4105) and KindIn (4112) sit on either side of the comparison
    // span and are not counted.
    return (kind >= KindNotEqual && kind <= KindGeq) || (kind >= KindAnd && kind <= KindNot) ||
           kind == KindConditionList || kind == KindBooleanMark;
}

bool HasParentKind(const FormulaNode* node, int32_t kind)
{
    // A root node has no parent, so it gives false. The node itself must not be null.
    return node->parent && node->parent->kind == kind;
}

bool IsVariable(const FormulaNode* node, uint32_t code)
{
    // Reads the payload's code only after confirming the node is a variable, so nodes of any other
    // kind never match.
    return node->kind == KindVariable && node->payload.code == code;
}

bool IsEllipsisSymbol(const FormulaNode* node)
{
    // Matches a variable node holding the ldots code, the name IsReservedColumnName forbids as a
    // column heading.
    return IsVariable(node, CodeLdots);
}
