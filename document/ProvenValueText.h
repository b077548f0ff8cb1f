// The value of a constant line as shown right of it: only the digits that
// its ball, evaluated at rising precision, backs, at most the document's
// digits, whatever the size of its exponent; a ball still around 0 at the
// highest precision shows 0, a pole no value and its reason, a value no
// digit of which was proven the interval its ball holds or the word that
// says so. Forms the ball arithmetic does not know (but for an integral,
// whose double is a quadrature's estimate) fall back on the enclosure in
// double-precision interval arithmetic: there an enclosure around 0 within
// the display's resolution shows 0, one across a pole no value, one that
// backs no digit the enclosure itself, and a value past the range of
// doubles "out of range".
#pragma once

#include "formula/BallValue.h"
#include "numerics/BackedEnclosure.h"
#include "numerics/Interval.h"
#include "numerics/ProvenNumber.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

struct DocState;
struct FormulaNode;
struct ProvenNumber;

// Writes the prefix and the value with only the digits its enclosure backs,
// as a line's value the ball arithmetic leaves to its enclosure is written;
// a value whose enclosure tells nothing (undefined, past the doubles) is
// written as it stands.
void FormatEnclosedValue(double value, Interval enclosure, const char16_t* prefix, char16_t* text, size_t capacity);

// The value shows fewer digits than asked: no more were proven in time.
constexpr int16_t kMessageFewerDigitsProven = 69;
// No digit of the value could be proven: an interval that holds it stands in
// its place, or the word kMessageNotProvenWord, which the note
// kMessageNoDigitProven explains.
constexpr int16_t kMessageValueNotProven = 70;
constexpr int16_t kMessageNotProvenWord = 71;
constexpr int16_t kMessageNoDigitProven = 72;

// Writes the prefix and a value proven elsewhere (a traced point's, a
// cell's) as a line's value is written: its digits, the interval that holds
// it or the word that none was proven, no value at a pole; false, writing
// nothing, when it leaves the value to the double-precision enclosure (a
// form the ball arithmetic does not know). A value undefined at a pole sets
// *reason (when not null) to its message.
bool WriteProvenValue(const ProvenNumber& proven, const char16_t* prefix, char16_t* text, size_t capacity,
                      int16_t* reason);

// Writes the prefix and the value of the constant subtree with
// DisplayDigits at most; answers false, writing nothing, when its real
// value is undefined off the real line (the caller then shows it as a
// complex value). The ball arithmetic evaluates source, the same value as
// the line was typed (no constant folded), or value when it is null. A
// value undefined at a pole sets *reason to its message.
bool FormatProvenReal(const FormulaNode* value, const FormulaNode* source, DocState* doc, const char16_t* prefix,
                      char16_t* text, size_t capacity, int16_t* reason);
// The same for the complex value of the subtree; "not a number" where
// either part is undefined or backs no digit. A part whose ball lies within
// 10^-digits of the other part's size around 0 counts as 0.
void FormatProvenComplex(const FormulaNode* value, const FormulaNode* source, DocState* doc,
                         const char16_t* prefix, char16_t* text, size_t capacity, int16_t* reason);

// Whether a statement holds: proven true or false, or undecided where the
// ball arithmetic could not tell.
enum class Verdict : uint8_t { False, True, Undecided };

// The statement as a value, {1 if statement, 0 otherwise}, taking it;
// null where memory is refused.
FormulaNode* MakeTruthValue(FormulaNode* statement);
// The statement decided by the ball arithmetic's one rule for conditions,
// the rule an if, a branch and a sum's condition follow: its truth value
// (MakeTruthValue) as prove proves it, in complex arithmetic where asked,
// when a side is off the real line. Undecided where the ball could not
// tell; none where the ball arithmetic cannot evaluate it.
std::optional<Verdict> VerdictOfTruthValue(const std::function<ProvenNumber(bool complex)>& prove);

// Whether the relation or logical statement holds, decided from source
// (the statement as typed), or statement when it is null, by the ball
// arithmetic's rule for every condition: each comparison by the sign of
// its sides' difference, exactly 0 where exact arithmetic shows it is; a
// comparison with a side that has no value holds only as an inequation.
// A statement the ball arithmetic does not know is left to the double
// arithmetic's value of statement; one it could not decide is undecided.
Verdict StatementVerdict(const FormulaNode* statement, const FormulaNode* source, DocState* doc);
// True only for a statement that holds.
bool StatementHolds(const FormulaNode* statement, const FormulaNode* source, DocState* doc);
