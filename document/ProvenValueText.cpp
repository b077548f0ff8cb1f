#include "document/ProvenValueText.h"

#include "document/BallTree.h"
#include "formula/BallValue.h"
#include "formula/CopyTree.h"
#include "formula/ExactValue.h"
#include "formula/FormulaNode.h"
#include "formula/FunctionProofs.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/ResultText.h"
#include "formula/SubtreeValue.h"
#include "formula/TableContext.h"
#include "formula/TreeWalk.h"
#include "formula/TreeQuery.h"
#include "platform/MessageText.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

constexpr int32_t kMessageOutOfRange = 63;
constexpr double kInf = std::numeric_limits<double>::infinity();
// Ends of an enclosure that backs no digit are written with so many
// digits, rounded outward.
constexpr int32_t kEnclosureDigits = 3;

// x moved outward (down for a lower end) past a few-digit decimal: one
// unit of the last digit kept is far more than the rounding of the text.
double OutwardTo(double x, int32_t digits, bool down)
{
    if (x == 0 || !std::isfinite(x))
        return x;
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(x))) - digits + 1);
    return RoundedTo(down ? x - unit : x + unit, digits);
}

// Runs write with the display's digits cut to at most digits: a rounded
// double written with more would show digits past those it stands for.
template <typename Write>
void WriteAtMost(int32_t digits, Write write)
{
    const int32_t shown = DisplayDigits;
    DisplayDigits = std::min(shown, std::max(digits, 1));
    write();
    DisplayDigits = shown;
}

void WriteOutOfRange(const char16_t* prefix, char16_t* text, size_t capacity)
{
    FormatWordWithPrefix(text, capacity, prefix, u"", GetMessageText(kMessageOutOfRange));
}

void WriteBacked(const BackedReal& backed, Interval enclosure, const char16_t* prefix, char16_t* text,
                 size_t capacity)
{
    switch (backed.backing) {
    case Backing::Digits:
        WriteAtMost(backed.digits, [&] { FormatNumberWithPrefix(text, capacity, prefix, backed.value); });
        return;
    case Backing::Infinite:
        FormatNumberWithPrefix(text, capacity, prefix, backed.value);
        return;
    case Backing::Zero:
        FormatNumberWithPrefix(text, capacity, prefix, 0.0);
        return;
    case Backing::Undefined:
        FormatNumberWithPrefix(text, capacity, prefix, NAN);
        return;
    case Backing::OutOfRange:
        WriteOutOfRange(prefix, text, capacity);
        return;
    case Backing::NoDigit: {
        const int32_t digits = std::min(DisplayDigits, kEnclosureDigits);
        WriteAtMost(digits, [&] {
            FormatIntervalText(OutwardTo(enclosure.lo, digits, true), OutwardTo(enclosure.hi, digits, false), prefix,
                               text, capacity);
        });
        return;
    }
    }
}

// A part of a complex value too small for any double, beside a part with
// digits, is nothing at any number of digits that part shows: ln(-1) is
// i pi though its real part's enclosure is a few subnormals wide.
BackedReal BesideDigits(const BackedReal& part, Interval enclosure, const BackedReal& other)
{
    const bool underflowed =
        part.backing == Backing::OutOfRange && std::isfinite(enclosure.lo) && std::isfinite(enclosure.hi);
    return underflowed && other.backing == Backing::Digits ? BackedReal{Backing::Zero, 0} : part;
}

// An end of an enclosure as a part's digits are written.
std::string EndText(const ProvenEnd& end)
{
    if (end.zero)
        return "0";
    ProvenPart part;
    part.kind = ProvenKind::Digits;
    std::memcpy(part.mantissa, end.mantissa, sizeof end.mantissa);
    part.exponent = end.exponent;
    return ProvenPartText(part, DisplayDigits);
}

// A part as shown: its digits, or the interval that holds it.
std::string PartText(const ProvenPart& part)
{
    if (part.kind == ProvenKind::Unproven && part.enclosed)
        return "[" + EndText(part.lower) + ", " + EndText(part.upper) + "]";
    return ProvenPartText(part, DisplayDigits);
}

// Every part shows digits, 0 or an interval that holds it.
bool Showable(const ProvenPart& part)
{
    return part.kind == ProvenKind::Digits || part.kind == ProvenKind::Zero ||
        (part.kind == ProvenKind::Unproven && part.enclosed);
}

// The text with every '.' the locale's separator (an interval has two).
void WriteWithSeparator(const std::string& written, const char16_t* prefix, char16_t* text, size_t capacity)
{
    std::u16string wide(written.begin(), written.end());
    const char16_t separator = GetLocaleDecimalSeparator();
    std::replace(wide.begin(), wide.end(), u'.', separator);
    FormatWordWithPrefix(text, capacity, prefix, u"", wide.c_str());
}

// The proven value written: a real number, or re + im i as the complex
// text is written, from the parts' texts; an unproven part as the interval
// that holds it.
void WriteProven(const ProvenNumber& proven, const char16_t* prefix, char16_t* text, size_t capacity)
{
    const std::string re = PartText(proven.re);
    std::string im = PartText(proven.im);
    if (proven.im.kind == ProvenKind::Zero) {
        WriteWithSeparator(re, prefix, text, capacity);
        return;
    }
    std::string written = proven.re.kind == ProvenKind::Zero ? "" : re;
    written += " ";
    if (im[0] == '-') {
        written += "- ";
        im.erase(0, 1);
    } else if (proven.re.kind != ProvenKind::Zero) {
        written += "+ ";
    }
    if (im != "1")
        written += im;
    written += "i";
    WriteWithSeparator(written, prefix, text, capacity);
}

// The word that no digit was proven, in place of a value, and the note
// that says so.
bool WriteNotProven(const char16_t* prefix, char16_t* text, size_t capacity, int16_t* reason)
{
    FormatWordWithPrefix(text, capacity, prefix, u"", GetMessageText(kMessageNotProvenWord));
    if (reason)
        *reason = kMessageNoDigitProven;
    return true;
}

// Writes what the ball proved; false when it leaves the value to the
// double-precision enclosure (a form it does not know, or no digit proven).
bool WriteBallValue(const ProvenNumber& proven, const char16_t* prefix, char16_t* text, size_t capacity,
                    int16_t* reason)
{
    switch (proven.kind) {
    case ProvenKind::Digits: {
        WriteProven(proven, prefix, text, capacity);
        auto shortOf = [](const ProvenPart& part) {
            return part.kind == ProvenKind::Digits && part.digits < std::min(DisplayDigits, 40);
        };
        if (reason && (shortOf(proven.re) || shortOf(proven.im)))
            *reason = kMessageFewerDigitsProven;
        return true;
    }
    case ProvenKind::Undefined:
        FormatNumberWithPrefix(text, capacity, prefix, NAN);
        if (reason && UndefinedMessage(proven.reason))
            *reason = UndefinedMessage(proven.reason);
        return true;
    case ProvenKind::OutOfRange:
        WriteOutOfRange(prefix, text, capacity);
        return true;
    case ProvenKind::Unproven:
        // No digit the double arithmetic guesses: the interval the ball
        // holds, or the word that says none was proven.
        if (Showable(proven.re) && Showable(proven.im))
            WriteProven(proven, prefix, text, capacity);
        else
            return WriteNotProven(prefix, text, capacity, reason);
        if (reason)
            *reason = kMessageValueNotProven;
        return true;
    case ProvenKind::Zero:
    case ProvenKind::Unsupported:
        return false;
    }
    return false;
}

// A value the ball arithmetic leaves to the double arithmetic, whose
// enclosure holds it, except an integral's, a quadrature's error estimate
// that holds nothing, and an aggregate's over a table's rows, whose cells
// the doubles read rounded from the decimals typed. Such a value says it
// could not be proven.
bool WriteNoEnclosure(const FormulaNode* tree, const DocState* doc, const char16_t* prefix, char16_t* text,
                      size_t capacity, int16_t* reason)
{
    bool unenclosed = false;
    for (PreorderWalk walk(const_cast<FormulaNode*>(tree)); walk.Node() && !unenclosed; walk.Next()) {
        const FormulaNode* node = walk.Node();
        const FunctionProof* function = FunctionProofOf(node->kind);
        unenclosed = node->kind == KindIntegral || (function && function->path == ProofPath::TableRows) ||
                     IsMinMaxOfTableData(node, doc);
    }
    return unenclosed && WriteNotProven(prefix, text, capacity, reason);
}

// The statement decided as a line decides it, the document's definitions put in.
std::optional<Verdict> DocumentTruth(const FormulaNode* statement, DocState* doc)
{
    FormulaNode* value = MakeTruthValue(CopyTree(statement));
    if (!value)
        return std::nullopt;
    const std::optional<Verdict> verdict =
        VerdictOfTruthValue([&](bool complex) { return ProveDocumentValue(value, doc, 1, complex); });
    FreeTree(value);
    return verdict;
}

}  // namespace

FormulaNode* MakeTruthValue(FormulaNode* statement)
{
    return MakeBinaryNode(KindBranch, MakeBinaryNode(KindIf, MakeNumberNode(1), statement), MakeNumberNode(0));
}

std::optional<Verdict> VerdictOfTruthValue(const std::function<ProvenNumber(bool)>& prove)
{
    ProvenNumber proven = prove(false);
    if (proven.kind == ProvenKind::Undefined && proven.reason == UndefinedReason::Domain)
        proven = prove(true);
    switch (proven.kind) {
    case ProvenKind::Digits:
        return proven.re.kind == ProvenKind::Zero ? Verdict::False : Verdict::True;
    case ProvenKind::Unproven:
        return Verdict::Undecided;
    default:
        return std::nullopt;
    }
}

Verdict StatementVerdict(const FormulaNode* statement, const FormulaNode* source, DocState* doc)
{
    if (const std::optional<Verdict> proven = DocumentTruth(source ? source : statement, doc))
        return *proven;
    return EvaluateSubtreeReal(statement, doc) != 0 ? Verdict::True : Verdict::False;
}

bool StatementHolds(const FormulaNode* statement, const FormulaNode* source, DocState* doc)
{
    return StatementVerdict(statement, source, doc) == Verdict::True;
}

void FormatEnclosedValue(double value, Interval enclosure, const char16_t* prefix, char16_t* text, size_t capacity)
{
    const BackedReal backed = BackEnclosure(enclosure, DisplayDigits);
    if (std::isnan(value) || backed.backing == Backing::Undefined || backed.backing == Backing::OutOfRange) {
        FormatNumberWithPrefix(text, capacity, prefix, value);
        return;
    }
    WriteBacked(backed, enclosure, prefix, text, capacity);
}

bool FormatProvenReal(const FormulaNode* value, const FormulaNode* source, DocState* doc, const char16_t* prefix,
                      char16_t* text, size_t capacity, int16_t* reason)
{
    if (capacity == 0)
        return true;
    // A value of plain numbers is shown from its exact value, however large
    // or small, from the line as typed (a determinant the analysis lowered
    // to its double, or a sum it rounded, is not plain numbers).
    if (const std::optional<ExactRational> exact = ExactValueOf(source ? source : value)) {
        FormatNumberDigitsWithPrefix(text, capacity, prefix, FormatExactGeneral(*exact, DisplayDigits).c_str());
        return true;
    }
    const ProvenNumber proven = ProveDocumentValue(source ? source : value, doc, DisplayDigits, false);
    if (proven.kind == ProvenKind::Undefined && proven.reason == UndefinedReason::Domain)
        return false;
    if (WriteBallValue(proven, prefix, text, capacity, reason) ||
        WriteNoEnclosure(source ? source : value, doc, prefix, text, capacity, reason))
        return true;
    const RealAndInterval both = EvaluateSubtreeRealAndInterval(value, doc);
    if (std::isnan(both.real))
        return false;
    WriteBacked(BackEnclosure(both.interval, DisplayDigits), both.interval, prefix, text, capacity);
    return true;
}

void FormatProvenComplex(const FormulaNode* value, const FormulaNode* source, DocState* doc,
                         const char16_t* prefix, char16_t* text, size_t capacity, int16_t* reason)
{
    if (capacity == 0)
        return;
    const ProvenNumber proven = ProveDocumentValue(source ? source : value, doc, DisplayDigits, true);
    if (WriteBallValue(proven, prefix, text, capacity, reason) ||
        WriteNoEnclosure(source ? source : value, doc, prefix, text, capacity, reason))
        return;
    const ComplexAndEnclosure both = EvaluateSubtreeComplexAndEnclosure(value, doc);
    const BackedReal backedRe = BackEnclosure(both.enclosure.re, DisplayDigits);
    const BackedReal backedIm = BackEnclosure(both.enclosure.im, DisplayDigits);
    const BackedReal re = BesideDigits(backedRe, both.enclosure.re, backedIm);
    const BackedReal im = BesideDigits(backedIm, both.enclosure.im, backedRe);
    auto shown = [](const BackedReal& part) {
        return part.backing == Backing::Digits || part.backing == Backing::Zero;
    };
    if (std::isnan(both.value.re) || std::isnan(both.value.im) || !shown(re) || !shown(im)) {
        if (re.backing == Backing::OutOfRange || im.backing == Backing::OutOfRange)
            WriteOutOfRange(prefix, text, capacity);
        else
            FormatNumberWithPrefix(text, capacity, prefix, NAN);
        return;
    }
    const double realPart = re.backing == Backing::Zero ? 0 : re.value;
    const double imaginaryPart = im.backing == Backing::Zero ? 0 : im.value;
    // Both parts are written with the digits of the one with fewer.
    auto digitsOf = [](const BackedReal& part) { return part.backing == Backing::Digits ? part.digits : DisplayDigits; };
    WriteAtMost(std::min(digitsOf(re), digitsOf(im)), [&] {
        if (imaginaryPart == 0)
            FormatNumberWithPrefix(text, capacity, prefix, realPart);
        else
            FormatComplexText(text, capacity, prefix, ComplexValue{realPart, imaginaryPart});
    });
}

bool WriteProvenValue(const ProvenNumber& proven, const char16_t* prefix, char16_t* text, size_t capacity,
                      int16_t* reason)
{
    return WriteBallValue(proven, prefix, text, capacity, reason);
}
