// The module that links the ball-arithmetic libraries: a line's value, a
// Calculate result, evaluated at rising precision until its ball backs the
// digits asked for (formula/BallValue.h loads it when first needed).
#include "formula/BallModuleTable.h"
#include "modules/BallEvaluator.h"
#include "modules/BallExact.h"
#include "modules/ThreadCpuClock.h"

#include <arb.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace {

struct RealBall {
    arb_t v;
    RealBall() { arb_init(v); }
    ~RealBall() { arb_clear(v); }
    RealBall(const RealBall&) = delete;
    RealBall& operator=(const RealBall&) = delete;
    operator arb_ptr() { return v; }
};

// A decimal as arb writes it ("-1.2345e+309", "0.00123", "42") turned into
// sign, mantissa "d.ddd" without trailing zeros and the power of ten of its
// first digit; false for any other text (a radius, no digit).
bool ReadDecimal(const char* text, std::string& mantissa, int64_t& exponent)
{
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    std::string digits;
    int64_t pointAt = -1;
    for (; *p && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            if (pointAt >= 0)
                return false;
            pointAt = static_cast<int64_t>(digits.size());
        } else if (*p >= '0' && *p <= '9') {
            digits.push_back(*p);
        } else {
            return false;
        }
    }
    if (digits.empty())
        return false;
    if (pointAt < 0)
        pointAt = static_cast<int64_t>(digits.size());
    int64_t power = 0;
    if (*p) {
        char* end = nullptr;
        power = std::strtoll(p + 1, &end, 10);
        if (!end || *end)
            return false;
    }
    size_t lead = digits.find_first_not_of('0');
    if (lead == std::string::npos)
        return false;
    exponent = power + pointAt - 1 - static_cast<int64_t>(lead);
    digits = digits.substr(lead);
    digits.erase(digits.find_last_not_of('0') + 1);
    mantissa = negative ? "-" : "";
    mantissa += digits[0];
    if (digits.size() > 1)
        mantissa += "." + digits.substr(1);
    return true;
}

// The ball of a decimal mantissa times 10^exponent.
void SetDecimal(arb_t x, const std::string& mantissa, int64_t exponent, slong prec)
{
    const std::string text = mantissa + "e" + std::to_string(exponent);
    arb_set_str(x, text.c_str(), prec);
}

// Fills part with at most digits significant digits of x that all hold:
// the decimal lies within one unit of its last digit of every value in
// the ball. Answers the digits backed, 0 when none.
int32_t BackedDigits(const arb_t x, int32_t digits, slong prec, ProvenPart& part)
{
    RealBall mid, candidate, difference, unit;
    arb_set_arf(mid, arb_midref(x));
    const slong work = prec + 4 * digits + 64;
    for (int32_t d = digits; d >= 1; --d) {
        char* text = arb_get_str(mid, d, ARB_STR_NO_RADIUS);
        std::string mantissa;
        int64_t exponent = 0;
        const bool read = ReadDecimal(text, mantissa, exponent);
        flint_free(text);
        if (!read || mantissa.size() >= sizeof part.mantissa)
            continue;
        SetDecimal(candidate, mantissa, exponent, work);
        arb_sub(difference, x, candidate, work);
        SetDecimal(unit, "1", exponent - d + 1, work);
        arf_t far, near;
        arf_init(far);
        arf_init(near);
        arb_get_abs_ubound_arf(far, difference, work);
        arb_get_abs_lbound_arf(near, unit, work);
        const bool holds = arf_cmp(far, near) <= 0;
        arf_clear(far);
        arf_clear(near);
        if (!holds)
            continue;
        part.kind = ProvenKind::Digits;
        std::strcpy(part.mantissa, mantissa.c_str());
        part.exponent = exponent;
        part.digits = d;
        return d;
    }
    return 0;
}

// Exponents of ten past this are out of range even here.
constexpr int64_t kLargestExponent = int64_t(1) << 58;

enum class PartState : uint8_t { Done, HoldsZero, Short, NoDigit, Huge };

// What one part's ball backs at this precision.
PartState ReadPart(const arb_t x, int32_t digits, slong prec, ProvenPart& part)
{
    part = ProvenPart{};
    if (arb_is_zero(x)) {
        part.kind = ProvenKind::Zero;
        return PartState::Done;
    }
    if (!arb_is_finite(x))
        return PartState::NoDigit;
    if (arf_cmpabs_2exp_si(arb_midref(x), 3 * kLargestExponent) > 0)
        return PartState::Huge;
    if (arb_contains_zero(x))
        return PartState::HoldsZero;
    // A value that is not 0 past the exponents a text holds (1/(10^15)!)
    // is out of range, never 0.
    mag_t reach;
    mag_init(reach);
    arb_get_mag(reach, x);
    const bool tiny = mag_cmp_2exp_si(reach, -3 * kLargestExponent) < 0;
    mag_clear(reach);
    if (tiny)
        return PartState::Huge;
    const int32_t backed = BackedDigits(x, digits, prec, part);
    if (backed == digits)
        return PartState::Done;
    return backed > 0 ? PartState::Short : PartState::NoDigit;
}

// Every value in the ball lies within 10^-digits times the other part's
// size of 0: a part that small is nothing beside the other.
bool NothingBeside(const arb_t part, const arb_t other, int32_t digits, slong prec)
{
    if (!arb_is_finite(part) || arb_contains_zero(other))
        return false;
    RealBall size, bound;
    arb_abs(size, other);
    SetDecimal(bound, "1", -digits - 1, prec);
    arb_mul(bound, bound, size, prec);
    mag_t radius;
    mag_init(radius);
    arb_get_mag(radius, part);
    RealBall reach;
    arf_set_mag(arb_midref(reach.v), radius);
    const bool small = arb_lt(reach, bound);
    mag_clear(radius);
    return small;
}

// A ball around 0 this narrow at the last precision, of a value the exact
// arithmetic does not model (an integral, a determinant), shows 0: the
// value is 0 to 100 digits.
bool NarrowAroundZero(const arb_t x)
{
    mag_t radius;
    mag_init(radius);
    arb_get_mag(radius, x);
    // 10^-100 is above 2^-333.
    const bool narrow = mag_cmp_2exp_si(radius, -333) <= 0;
    mag_clear(radius);
    return narrow;
}

struct Attempt {
    PartState re = PartState::NoDigit;
    PartState im = PartState::NoDigit;
    // A part around 0 whose exactness the exact arithmetic cannot model.
    bool reUnmodelled = false;
    bool imUnmodelled = false;
};

Attempt ReadValue(const acb_t z, int32_t digits, slong prec, ProvenNumber& answer)
{
    Attempt a;
    a.re = ReadPart(acb_realref(z), digits, prec, answer.re);
    a.im = ReadPart(acb_imagref(z), digits, prec, answer.im);
    // A part around 0 next to a part with digits: nothing at those digits.
    if (a.re == PartState::HoldsZero && NothingBeside(acb_realref(z), acb_imagref(z), digits, prec)) {
        a.re = PartState::Done;
        answer.re = ZeroPart();
    }
    if (a.im == PartState::HoldsZero && NothingBeside(acb_imagref(z), acb_realref(z), digits, prec)) {
        a.im = PartState::Done;
        answer.im = ZeroPart();
    }
    return a;
}

// An end of the ball written with kEndDigits digits or so, rounded
// outward (down for the lower end).
constexpr slong kEndDigits = 3;

void EndOf(const arf_t x, bool up, ProvenEnd& end)
{
    end = ProvenEnd{};
    if (arf_is_zero(x))
        return;
    // 10^k below x by about kEndDigits digits; x / 10^k rounded outward.
    const slong bits = arf_abs_bound_lt_2exp_si(x);
    const slong k = static_cast<slong>(std::floor(static_cast<double>(bits - 1) * 0.30102999566398120)) - kEndDigits;
    const slong prec = 128;
    RealBall ten, q;
    arb_set_ui(ten, 10);
    fmpz_t power;
    fmpz_init_set_si(power, k);
    arb_set_ui(ten, 10);
    arb_pow_fmpz(ten, ten, power, prec);
    fmpz_clear(power);
    arb_set_arf(q, x);
    arb_div(q, q, ten, prec);
    arf_t bound;
    arf_init(bound);
    fmpz_t m;
    fmpz_init(m);
    if (up) {
        arb_get_ubound_arf(bound, q, prec);
        arf_get_fmpz(m, bound, ARF_RND_CEIL);
    } else {
        arb_get_lbound_arf(bound, q, prec);
        arf_get_fmpz(m, bound, ARF_RND_FLOOR);
    }
    char* text = fmpz_get_str(nullptr, 10, m);
    std::string digits = text;
    flint_free(text);
    fmpz_clear(m);
    arf_clear(bound);
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative)
        digits.erase(0, 1);
    if (digits.empty() || digits == "0")
        return;
    end.zero = false;
    end.exponent = k + static_cast<int64_t>(digits.size()) - 1;
    digits.erase(digits.find_last_not_of('0') + 1);
    std::string mantissa = negative ? "-" : "";
    mantissa += digits[0];
    if (digits.size() > 1)
        mantissa += "." + digits.substr(1);
    std::strncpy(end.mantissa, mantissa.c_str(), sizeof end.mantissa - 1);
}

// An unproven part keeps the interval its ball holds, when finite.
void Enclose(const arb_t x, ProvenPart& part)
{
    if (!arb_is_finite(x))
        return;
    arf_t lo, hi;
    arf_init(lo);
    arf_init(hi);
    arb_get_lbound_arf(lo, x, ARF_PREC_EXACT);
    arb_get_ubound_arf(hi, x, ARF_PREC_EXACT);
    // Past the exponents a text holds the ends are not written.
    const bool inRange = (arf_is_zero(lo) || arf_cmpabs_2exp_si(lo, 3 * kLargestExponent) < 0) &&
                         (arf_is_zero(hi) || arf_cmpabs_2exp_si(hi, 3 * kLargestExponent) < 0) &&
                         (arf_is_zero(lo) || arf_cmpabs_2exp_si(lo, -3 * kLargestExponent) > 0) &&
                         (arf_is_zero(hi) || arf_cmpabs_2exp_si(hi, -3 * kLargestExponent) > 0);
    if (inRange) {
        EndOf(lo, false, part.lower);
        EndOf(hi, true, part.upper);
        part.enclosed = true;
    }
    arf_clear(lo);
    arf_clear(hi);
}

// Each part of kept becomes the try's where that one's ball is narrower:
// both hold the value, so the narrower backs at least as many digits.
void KeepNarrower(acb_t kept, const acb_t tried)
{
    auto keep = [](arb_t k, const arb_t t) {
        if (arb_is_finite(t) && (!arb_is_finite(k) || mag_cmp(arb_radref(t), arb_radref(k)) < 0))
            arb_set(k, t);
    };
    keep(acb_realref(kept), acb_realref(tried));
    keep(acb_imagref(kept), acb_imagref(tried));
}

// The answer from the last attempt once no higher precision will be tried.
void Settle(const acb_t z, Attempt a, ProvenNumber& answer)
{
    auto settle = [](PartState state, bool unmodelled, const arb_t x, ProvenPart& part) {
        switch (state) {
        case PartState::Done:
        case PartState::Short:
            return;
        case PartState::HoldsZero:
            if (unmodelled && NarrowAroundZero(x)) {
                part = ZeroPart();
                return;
            }
            [[fallthrough]];
        case PartState::NoDigit:
            // Not shown to be 0 exactly, nor a digit proven: what the ball
            // holds, however narrow.
            part = ProvenPart{};
            part.kind = ProvenKind::Unproven;
            Enclose(x, part);
            return;
        case PartState::Huge:
            part = ProvenPart{};
            part.kind = ProvenKind::OutOfRange;
            return;
        }
    };
    settle(a.re, a.reUnmodelled, acb_realref(z), answer.re);
    settle(a.im, a.imUnmodelled, acb_imagref(z), answer.im);
    auto shown = [](const ProvenPart& p) { return p.kind == ProvenKind::Digits || p.kind == ProvenKind::Zero; };
    if (shown(answer.re) && shown(answer.im))
        answer.kind = ProvenKind::Digits;
    else if (answer.re.kind == ProvenKind::OutOfRange || answer.im.kind == ProvenKind::OutOfRange)
        answer.kind = ProvenKind::OutOfRange;
    else
        answer.kind = ProvenKind::Unproven;
}

// A part whose ball holds 0 at every precision when it is exactly 0: the
// exact arithmetic says whether it is.
void ExactZeros(const FormulaNode* tree, BallScope& scope, Attempt& a, ProvenNumber& answer)
{
    auto settle = [&](PartState& state, bool& unmodelled, ProvenPart& part, ExactPart which) {
        if (state != PartState::HoldsZero)
            return;
        const Exactly zero = ExactlyEquals(tree, scope, 0, which);
        unmodelled = zero == Exactly::Unmodelled;
        if (zero == Exactly::Yes) {
            state = PartState::Done;
            part = ZeroPart();
        }
    };
    settle(a.re, a.reUnmodelled, answer.re, ExactPart::Real);
    settle(a.im, a.imUnmodelled, answer.im, ExactPart::Imaginary);
}

void Prove(const BallQuery* query, ProvenNumber* answer)
{
    *answer = ProvenNumber{};
    if (!query || !query->tree)
        return;
    const auto start = ThreadCpuClock::now();
    const auto due = start + std::chrono::microseconds(static_cast<int64_t>(1000 * query->budgetMs));
    auto elapsedMs = [&] {
        return std::chrono::duration<double, std::milli>(ThreadCpuClock::now() - start).count();
    };
    const int32_t digits = query->digits < 1 ? 1 : (query->digits > 40 ? 40 : query->digits);
    // The exact numbers live for this proof only.
    auto exact = std::make_unique<ExactSession>();
    acb_t value, proven;
    acb_init(value);
    acb_init(proven);
    Attempt last;
    bool any = false;
    // Some try ended on its time, whole or in part.
    bool late = false;
    bool nearPole = false;
    // A pole within an integral's end diverges there.
    UndefinedReason nearReason = UndefinedReason::Pole;
    const int32_t boundCount = query->boundCodes && query->boundValues ? query->boundCount : 0;
    acb_ptr bound = boundCount > 0 ? _acb_vec_init(boundCount) : nullptr;
    for (int32_t i = 0; i < boundCount; ++i)
        acb_set_d(bound + i, query->boundValues[i]);
    for (slong prec = kFirstBallBits;; prec *= 2) {
        const double tryStart = elapsedMs();
        BallScope scope{query, query->complex, UndefinedReason::None, false, 0, {}};
        scope.valueDue = due;
        for (int32_t i = 0; i < boundCount; ++i)
            scope.bound.push_back({query->boundCodes[i], bound + i});
        const BallStatus status = EvaluateBall(query->tree, scope, value, prec);
        answer->bits = static_cast<int32_t>(prec);
        nearPole = scope.nearPole;
        nearReason = scope.reason == UndefinedReason::Divergent ? scope.reason : UndefinedReason::Pole;
        if (status == BallStatus::Unsupported) {
            answer->kind = ProvenKind::Unsupported;
            break;
        }
        if (status == BallStatus::Undefined) {
            answer->kind = ProvenKind::Undefined;
            answer->reason = scope.reason;
            break;
        }
        // A try at twice the bits takes some three times as long (an
        // integral's nodes double too): one that cannot end within the
        // budget is not begun, and a try cut short by the time is the last.
        const double tryMs = elapsedMs() - tryStart;
        const bool outOfTime = elapsedMs() + 3 * tryMs > query->budgetMs || scope.cutShort;
        late = late || scope.cutShort || scope.partsLate;
        const bool capped = prec * 2 > query->capBits;
        const bool lastTry = capped || outOfTime || (query->shouldStop && query->shouldStop());
        // Each part keeps the narrowest ball any try reached: a later try
        // whose parts were bounded in haste (their time ran out) may hold
        // the value more widely than the one before it.
        if (status == BallStatus::Ok) {
            if (any)
                KeepNarrower(proven, value);
            else
                acb_set(proven, value);
            any = true;
            last = ReadValue(proven, digits, prec, *answer);
            ExactZeros(query->tree, scope, last, *answer);
            if (last.re == PartState::Done && last.im == PartState::Done) {
                answer->kind = ProvenKind::Digits;
                break;
            }
            // More bits do not bring an exponent into range.
            if (last.re == PartState::Huge || last.im == PartState::Huge) {
                Settle(proven, last, *answer);
                break;
            }
        }
        // Else what a lower precision proved stands: a try that has no
        // value (an integral's end piece past the budget) takes nothing
        // from it.
        if (lastTry) {
            // At the highest precision more time proves nothing more, unless
            // a try ended on its time.
            answer->ranOutOfTime = late || (outOfTime && !capped);
            if (any) {
                Settle(proven, last, *answer);
            } else if (nearPole) {
                answer->kind = ProvenKind::Undefined;
                answer->reason = nearReason;
            } else {
                answer->kind = ProvenKind::Unproven;
            }
            break;
        }
    }
    acb_clear(value);
    acb_clear(proven);
    if (bound)
        _acb_vec_clear(bound, boundCount);
    exact.reset();
}

// The constants and tables the libraries cache on a thread (pi, logarithms,
// factorials at the precisions asked) serve every later value on it; they go
// when the thread ends, so that nothing is lost with it.
struct ThreadCachesRelease {
    ~ThreadCachesRelease() { flint_cleanup(); }
};

void ProveKeepingCaches(const BallQuery* query, ProvenNumber* answer)
{
    thread_local ThreadCachesRelease release;
    (void)&release;
    // The clock the query's budget counts, for this proof alone.
    const auto outer = std::exchange(ThreadCpuClock::reading, query ? query->processorNs : nullptr);
    Prove(query, answer);
    ThreadCpuClock::reading = outer;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* VellumorModuleEntry()
{
    static const BallModuleTable table{kBallModuleVersion, ProveKeepingCaches};
    return &table;
}
