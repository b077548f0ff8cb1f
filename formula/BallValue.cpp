#include "formula/BallValue.h"

#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/ProgramModule.h"
#include "CoreUtilities/ThreadLocks.h"
#include "formula/BallModuleTable.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "platform/NumberText.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {

const BallModuleTable* Module()
{
    static const auto* table = static_cast<const BallModuleTable*>(
        LoadProgramModule("ball", kBallModuleVersion, "Values cannot be proven to more digits"));
    return table;
}

// A typed number is the decimal it shows while its text still reads as its
// value; one without text (a value from the variables panel or a slider)
// the shortest decimal that reads as it, as typed numbers do.
bool NumberText(const FormulaNode* node, char* text, size_t size)
{
    const NumberPayload* number = node->payload.number;
    if (!number || size < 32)
        return false;
    const std::u16string_view field = number->TypedText();
    const size_t units = field.size();
    if (units > 0 && units < size) {
        char16_t typed[kTypedNumberUnits + 1] = {};
        std::copy(field.begin(), field.end(), typed);
        if (ParseNumberText(typed) == number->value) {
            size_t n = 0;
            for (const char16_t* p = SkipBlanks(typed); *p && n + 1 < size; ++p) {
                char16_t c = *p == DecimalSeparator ? u'.' : *p;
                if (c > 127)
                    return false;
                text[n++] = static_cast<char>(c);
            }
            text[n] = 0;
            return n > 0;
        }
    }
    if (number->roundingSteps != 0 || !std::isfinite(number->value))
        return false;
    const auto end = std::to_chars(text, text + size - 1, number->value).ptr;
    *end = 0;
    return true;
}

bool Stopping()
{
    return ShouldAbortComputation() || DocumentTaskAbort.load(std::memory_order_relaxed);
}

std::atomic<double> TimeScale{1};
std::atomic<int64_t (*)()> ProcessorClock{nullptr};

ProvenNumber Prove(BallQuery& query)
{
    ProvenNumber answer;
    const BallModuleTable* module = Module();
    if (!module || !query.tree)
        return answer;
    query.numberText = &NumberText;
    query.processorNs = ProcessorClock.load(std::memory_order_relaxed);
    module->prove(&query, &answer);
    return answer;
}

// The budget a BallTimeBudget set on this thread (0: none, each value the
// module's own), the thread's processor time when it was set, and whether
// a value proven under it ran out of it.
thread_local double BudgetMs = 0;
thread_local double BudgetStartMs = 0;
thread_local bool BudgetRanOut = false;
// The highest precision a BallPrecisionCap set on this thread.
thread_local int32_t CapBits = kBallBitsCap;

}  // namespace

double ThreadProcessorMs()
{
    if (const auto clock = ProcessorClock.load(std::memory_order_relaxed))
        return static_cast<double>(clock()) / 1e6;
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

ProvenNumber ProveTreeValue(const FormulaNode* tree, int32_t digits, bool complex)
{
    BallQuery query;
    query.tree = tree;
    query.digits = digits;
    query.complex = complex;
    query.shouldStop = &Stopping;
    query.capBits = CapBits;
    if (BudgetMs <= 0) {
        query.budgetMs = kBallTimeBudgetMs * TimeScale.load(std::memory_order_relaxed);
        return Prove(query);
    }
    // The values proven under one budget (a line's real value, then its
    // complex one) share it: each gets what the ones before it left. The
    // module keeps the one count of each value's processor time and tells
    // when it ended on it.
    query.budgetMs = BudgetMs - (ThreadProcessorMs() - BudgetStartMs);
    if (query.budgetMs <= 0) {
        BudgetRanOut = true;
        ProvenNumber spent;
        spent.kind = ProvenKind::Unproven;
        spent.ranOutOfTime = true;
        return spent;
    }
    const ProvenNumber answer = Prove(query);
    BudgetRanOut = BudgetRanOut || answer.ranOutOfTime;
    return answer;
}

BallTimeBudget::BallTimeBudget(double milliseconds, double spentMs)
    : outer_(BudgetMs), outerStart_(BudgetStartMs), outerRanOut_(BudgetRanOut)
{
    BudgetMs = (milliseconds > 0 ? milliseconds : kBallTimeBudgetMs) * TimeScale.load(std::memory_order_relaxed);
    BudgetStartMs = ThreadProcessorMs() - spentMs;
    BudgetRanOut = false;
}

BallTimeBudget::~BallTimeBudget()
{
    BudgetMs = outer_;
    BudgetStartMs = outerStart_;
    BudgetRanOut = outerRanOut_ || BudgetRanOut;
}

bool BallTimeBudget::RanOut() const
{
    return BudgetRanOut;
}

BallPrecisionCap::BallPrecisionCap(int32_t bits) : outer_(CapBits)
{
    CapBits = bits;
}

BallPrecisionCap::~BallPrecisionCap()
{
    CapBits = outer_;
}

void SetProofTimeScale(double scale)
{
    TimeScale.store(scale > 0 ? scale : 1, std::memory_order_relaxed);
}

double ProofTimeScale()
{
    return TimeScale.load(std::memory_order_relaxed);
}

void SetProofProcessorClock(int64_t (*nanoseconds)())
{
    ProcessorClock.store(nanoseconds, std::memory_order_relaxed);
}

ProvenNumber ProveTreeValueAt(const FormulaNode* tree, int32_t digits, const uint32_t* codes, const double* values,
                              int32_t count, bool (*stop)(), bool complex)
{
    BallQuery query;
    query.tree = tree;
    query.digits = digits;
    query.complex = complex;
    query.shouldStop = stop;
    query.boundCodes = codes;
    query.boundValues = values;
    query.boundCount = count;
    query.budgetMs = kBallTimeBudgetMs * TimeScale.load(std::memory_order_relaxed);
    return Prove(query);
}

std::string ProvenPartText(const ProvenPart& part, int32_t digits)
{
    if (part.kind == ProvenKind::Zero)
        return "0";
    if (part.kind != ProvenKind::Digits)
        return "";
    std::string mantissa = part.mantissa;
    std::string sign;
    if (!mantissa.empty() && mantissa[0] == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string figures;
    for (char c : mantissa) {
        if (c != '.')
            figures.push_back(c);
    }
    const int64_t e = part.exponent;
    // "%g": fixed notation for exponents from -4 to below the digits.
    if (e >= -4 && e < digits) {
        std::string fixed;
        if (e < 0) {
            fixed = "0." + std::string(static_cast<size_t>(-e - 1), '0') + figures;
        } else {
            const auto whole = static_cast<size_t>(e + 1);
            if (figures.size() <= whole)
                fixed = figures + std::string(whole - figures.size(), '0');
            else
                fixed = figures.substr(0, whole) + "." + figures.substr(whole);
        }
        return sign + fixed;
    }
    std::string exponent = std::to_string(e < 0 ? -e : e);
    if (exponent.size() < 2)
        exponent.insert(0, 2 - exponent.size(), '0');
    return sign + mantissa + (e < 0 ? "e-" : "e+") + exponent;
}
