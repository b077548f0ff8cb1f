#!/usr/bin/env python3
"""Writes the reference values of lines that call each function of the
formula table at arguments the ball arithmetic takes least readily (huge,
tiny, negative, not whole), computed outside the program with mpmath at 50
significant digits.

Each row of the output is
    formula<TAB>reference
where formula is the line as the tests' formula reader reads it (~ for a
negative number), and reference is the true value to 50 digits, or "pole"
for a value that does not exist at a pole of the function as the program
defines it (n! at a negative whole n, and so n choose k where one of its
factorials is there).

Usage: tools/make-function-references.py > tests/data/function-edge-lines.txt
(needs python3-mpmath).
"""

from mpmath import (mp, mpf, pi, sin, cos, tan, cot, csc, sec, asin, acos, atan, acot, acsc, asec, sinh, cosh,
                    tanh, coth, csch, sech, asinh, acosh, atanh, acoth, acsch, asech, log, ln, exp, sqrt, floor,
                    ceil, gamma, besselj, sign, binomial, nstr)

mp.dps = 80

HUGE = mpf(10) ** 30
TINY = mpf(10) ** -30


def fact(x):
    return gamma(x + 1)


def choice(n, k):
    """n choose k as the program defines it: the coefficient for whole n, k
    >= 0; else the quotient of factorials, with no value at their poles."""
    return binomial(n, k)


ROWS = [
    # Circular functions far out (argument reduction) and near 0.
    ("sin(10^30)", lambda: sin(HUGE)),
    ("cos(10^30)", lambda: cos(HUGE)),
    ("tan(10^30)", lambda: tan(HUGE)),
    ("cot(10^30)", lambda: cot(HUGE)),
    ("csc(10^30)", lambda: csc(HUGE)),
    ("sec(10^30)", lambda: sec(HUGE)),
    ("sin(10^(~30))", lambda: sin(TINY)),
    ("tan(~7.5)", lambda: tan(mpf("-7.5"))),
    ("cot(10^(~30))", lambda: cot(TINY)),
    ("csc(~7.5)", lambda: csc(mpf("-7.5"))),
    # Their inverses.
    ("asin(10^(~30))", lambda: asin(TINY)),
    ("acos(10^(~30))", lambda: acos(TINY)),
    ("atan(10^30)", lambda: atan(HUGE)),
    ("acot(~7.5)", lambda: atan(1 / mpf("-7.5")) + pi),
    ("acot(10^(~30))", lambda: acot(TINY)),
    ("acsc(10^30)", lambda: acsc(HUGE)),
    ("asec(~7.5)", lambda: asec(mpf("-7.5"))),
    # Hyperbolic functions past the doubles and near 0.
    ("sinh(1000)", lambda: sinh(1000)),
    ("cosh(~1000)", lambda: cosh(-1000)),
    ("tanh(~7.5)", lambda: tanh(mpf("-7.5"))),
    ("coth(10^(~30))", lambda: coth(TINY)),
    ("csch(10^(~30))", lambda: csch(TINY)),
    ("sech(1000)", lambda: sech(1000)),
    ("asinh(10^30)", lambda: asinh(HUGE)),
    ("acosh(10^30)", lambda: acosh(HUGE)),
    ("atanh(10^(~30))", lambda: atanh(TINY)),
    ("acoth(10^30)", lambda: acoth(HUGE)),
    ("acsch(~7.5)", lambda: acsch(mpf("-7.5"))),
    ("asech(10^(~30))", lambda: asech(TINY)),
    # Logarithms, powers and roots.
    ("log(10^300*pi)", lambda: log(mpf(10) ** 300 * pi, 10)),
    ("ln(10^(~300)*pi)", lambda: ln(mpf(10) ** -300 * pi)),
    ("exp(1000)", lambda: exp(1000)),
    ("exp(~1000)", lambda: exp(-1000)),
    ("sqrt(10^(~301)*pi)", lambda: sqrt(mpf(10) ** -301 * pi)),
    ("sqrt(10^30+1)", lambda: sqrt(HUGE + 1)),
    ("abs(~7.5*pi)", lambda: mpf("7.5") * pi),
    ("sgn(10^(~300)*pi)", lambda: sign(mpf(10) ** -300 * pi)),
    ("floor(10^30*pi)", lambda: floor(HUGE * pi)),
    ("ceil(0-10^20*pi)", lambda: ceil(-mpf(10) ** 20 * pi)),
    ("arg(~7.5)", lambda: pi),
    ("Re(10^30*pi)", lambda: HUGE * pi),
    ("Im(10^30*pi)", lambda: 0),
    ("real(~7.5*pi)", lambda: mpf("-7.5") * pi),
    ("imag(2.5)", lambda: 0),
    # Factorials and binomials of any size, whole and not.
    ("1000!", lambda: fact(1000)),
    ("(10^6)!", lambda: fact(10 ** 6)),
    ("2.5!", lambda: fact(mpf("2.5"))),
    ("(~7.5)!", lambda: fact(mpf("-7.5"))),
    ("(~3)!", lambda: "pole"),
    ("choice(10^9,1)", lambda: choice(10 ** 9, 1)),
    ("choice(10^12,2)", lambda: choice(10 ** 12, 2)),
    ("choice(2^53+1,1)-2^53", lambda: choice(2 ** 53 + 1, 1) - 2 ** 53),
    ("choice(10^9,999000000)", lambda: choice(10 ** 9, 999000000)),
    ("choice(10^12,1)-10^12", lambda: 0),
    ("choice(10^30,3)", lambda: choice(10 ** 30, 3)),
    ("choice(1000,1001)", lambda: 0),
    ("choice(2.5,1.5)", lambda: fact(mpf("2.5")) / (fact(mpf("1.5")) * fact(1))),
    ("choice(~7.5,2)", lambda: fact(mpf("-7.5")) / (fact(2) * fact(mpf("-9.5")))),
    ("choice(~1,2)", lambda: "pole"),
    ("choice(0.5,1.5)", lambda: "pole"),
    # Functions of several numbers.
    ("mod(10^30*pi,7)", lambda: HUGE * pi - 7 * floor(HUGE * pi / 7)),
    ("min(10^30*pi,10^(~30))", lambda: TINY),
    ("max(0-10^30*pi,~7.5)", lambda: mpf("-7.5")),
    ("clamp(1234567890123456789,0,10^19)-1234567890123456780", lambda: 9),
    ("clamp(10^30*pi,0,1)", lambda: 1),
    ("besselj(10^30,0)", lambda: besselj(0, HUGE)),
    ("besselj(2.5,0.5)", lambda: besselj(mpf("0.5"), mpf("2.5"))),
    ("besselj(~7.5,2)", lambda: besselj(2, mpf("-7.5"))),
]


def main():
    print("# Lines calling each function of the formula table at awkward arguments, and")
    print("# their references: mpmath at 50 significant digits, written by")
    print("# tools/make-function-references.py.")
    for formula, reference in ROWS:
        value = reference()
        text = value if isinstance(value, str) else ("0" if value == 0 else nstr(value, 50, strip_zeros=False))
        print(f"{formula}\t{text}")


if __name__ == "__main__":
    main()
