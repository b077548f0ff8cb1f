// The module that links the ball-arithmetic libraries: a line's value, a
// Calculate result, evaluated at rising precision until its ball backs the
// digits asked for (formula/BallValue.h loads it when first needed).
#include "formula/BallModuleTable.h"
#include "modules/BallEvaluator.h"
#include "modules/ThreadCpuClock.h"

#include <arb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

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
constexpr int64_t kLargestExponent = int64_t(1) << 50;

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
    // Past the exponents the value is 0 to more digits than any text holds.
    mag_t reach;
    mag_init(reach);
    arb_get_mag(reach, x);
    const bool tiny = mag_cmp_2exp_si(reach, -3 * kLargestExponent) < 0;
    mag_clear(reach);
    if (tiny) {
        part.kind = ProvenKind::Zero;
        return PartState::Done;
    }
    if (arb_contains_zero(x))
        return PartState::HoldsZero;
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

// A ball around 0 this narrow at the last precision shows 0: the value is
// 0 to this many digits.
constexpr int32_t kZeroDigits = 100;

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
};

Attempt ReadValue(const acb_t z, int32_t digits, slong prec, ProvenNumber& answer)
{
    Attempt a;
    a.re = ReadPart(acb_realref(z), digits, prec, answer.re);
    a.im = ReadPart(acb_imagref(z), digits, prec, answer.im);
    // A part around 0 next to a part with digits: nothing at those digits.
    if (a.re == PartState::HoldsZero && NothingBeside(acb_realref(z), acb_imagref(z), digits, prec)) {
        a.re = PartState::Done;
        answer.re = ProvenPart{ProvenKind::Zero};
    }
    if (a.im == PartState::HoldsZero && NothingBeside(acb_imagref(z), acb_realref(z), digits, prec)) {
        a.im = PartState::Done;
        answer.im = ProvenPart{ProvenKind::Zero};
    }
    return a;
}

// The answer from the last attempt once no higher precision will be tried.
void Settle(const acb_t z, Attempt a, ProvenNumber& answer)
{
    auto settle = [](PartState state, const arb_t x, ProvenPart& part) {
        switch (state) {
        case PartState::Done:
        case PartState::Short:
            return;
        case PartState::HoldsZero:
            part = ProvenPart{};
            part.kind = NarrowAroundZero(x) ? ProvenKind::Zero : ProvenKind::Unproven;
            return;
        case PartState::NoDigit:
            part = ProvenPart{};
            part.kind = ProvenKind::Unproven;
            return;
        case PartState::Huge:
            part = ProvenPart{};
            part.kind = ProvenKind::OutOfRange;
            return;
        }
    };
    settle(a.re, acb_realref(z), answer.re);
    settle(a.im, acb_imagref(z), answer.im);
    auto shown = [](const ProvenPart& p) { return p.kind == ProvenKind::Digits || p.kind == ProvenKind::Zero; };
    if (shown(answer.re) && shown(answer.im))
        answer.kind = ProvenKind::Digits;
    else if (answer.re.kind == ProvenKind::OutOfRange || answer.im.kind == ProvenKind::OutOfRange)
        answer.kind = ProvenKind::OutOfRange;
    else
        answer.kind = ProvenKind::Unproven;
}

void Prove(const BallQuery* query, ProvenNumber* answer)
{
    *answer = ProvenNumber{};
    if (!query || !query->tree)
        return;
    const auto start = ThreadCpuClock::now();
    auto elapsedMs = [&] {
        return std::chrono::duration<double, std::milli>(ThreadCpuClock::now() - start).count();
    };
    const int32_t digits = query->digits < 1 ? 1 : (query->digits > 40 ? 40 : query->digits);
    acb_t value;
    acb_init(value);
    Attempt last;
    bool any = false;
    bool nearPole = false;
    const int32_t boundCount = query->boundCodes && query->boundValues ? query->boundCount : 0;
    acb_ptr bound = boundCount > 0 ? _acb_vec_init(boundCount) : nullptr;
    for (int32_t i = 0; i < boundCount; ++i)
        acb_set_d(bound + i, query->boundValues[i]);
    for (slong prec = kFirstBallBits;; prec *= 2) {
        BallScope scope{query, query->complex, UndefinedReason::None, false, 0, {}};
        for (int32_t i = 0; i < boundCount; ++i)
            scope.bound.push_back({query->boundCodes[i], bound + i});
        const BallStatus status = EvaluateBall(query->tree, scope, value, prec);
        answer->bits = static_cast<int32_t>(prec);
        nearPole = scope.nearPole;
        if (status == BallStatus::Unsupported) {
            answer->kind = ProvenKind::Unsupported;
            break;
        }
        if (status == BallStatus::Undefined) {
            answer->kind = ProvenKind::Undefined;
            answer->reason = scope.reason;
            break;
        }
        const bool lastTry = prec * 2 > query->capBits || elapsedMs() > query->budgetMs ||
                             (query->shouldStop && query->shouldStop());
        if (status == BallStatus::Ok) {
            any = true;
            last = ReadValue(value, digits, prec, *answer);
            if (last.re == PartState::Done && last.im == PartState::Done) {
                answer->kind = ProvenKind::Digits;
                break;
            }
            // More bits do not bring an exponent into range.
            if (last.re == PartState::Huge || last.im == PartState::Huge) {
                Settle(value, last, *answer);
                break;
            }
        } else {
            any = false;
        }
        if (lastTry) {
            if (any) {
                Settle(value, last, *answer);
            } else if (nearPole) {
                answer->kind = ProvenKind::Undefined;
                answer->reason = UndefinedReason::Pole;
            } else {
                answer->kind = ProvenKind::Unproven;
            }
            break;
        }
    }
    acb_clear(value);
    if (bound)
        _acb_vec_clear(bound, boundCount);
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
    Prove(query, answer);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* VellumorModuleEntry()
{
    static const BallModuleTable table{kBallModuleVersion, ProveKeepingCaches};
    return &table;
}
