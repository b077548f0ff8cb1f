#!/usr/bin/env python3
"""Writes the reference values of line-value test rows, computed outside the
program with mpmath at 50 significant digits.

Each row of the output is
    formula<TAB>reference
where formula is the line as the tests' formula reader reads it, and
reference is the true value to 50 digits, or "undefined divergent" /
"undefined singular" for a value that does not exist, with the reason the
line must give.

Usage: tools/make-line-references.py > tests/data/integral-matrix-lines.txt
(needs python3-mpmath).
"""

from mpmath import mp, mpf, quad, inf, sqrt, pi, e, exp, cos, sin, floor, matrix, det, inverse, sign

mp.dps = 60

third = mpf(1) / 3


def integral(f, points):
    """The integral over the points in order, split at each (kinks, jumps)."""
    return quad(f, points, maxdegree=12)


ROWS = [
    # Kinks and jumps inside the range.
    ("integral(abs(t-1/3),t,0,1)", lambda: integral(lambda t: abs(t - third), [0, third, 1])),
    ("integral(floor(t^2),t,0,2)",
     lambda: integral(lambda t: floor(t * t), [0, 1, sqrt(2), sqrt(3), 2])),
    ("integral(floor(3*t),t,0,1.1)",
     lambda: integral(lambda t: floor(3 * t), [0, third, 2 * third, 1, mpf("1.1")])),
    ("integral(abs(cos(t)),t,0,pi)", lambda: integral(lambda t: abs(cos(t)), [0, pi / 2, pi])),
    ("integral(abs(t^2-2),t,0,3)", lambda: integral(lambda t: abs(t * t - 2), [0, sqrt(2), 3])),
    ("integral(max(t,1-t),t,0,1)", lambda: integral(lambda t: max(t, 1 - t), [0, mpf(1) / 2, 1])),
    ("integral(sgn(t-0.3)*t,t,0,1)",
     lambda: integral(lambda t: sign(t - mpf("0.3")) * t, [0, mpf("0.3"), 1])),
    # Branch points at the ends.
    ("integral(sqrt(t),t,0,1)", lambda: integral(lambda t: sqrt(t), [0, 1])),
    ("integral(sqrt(1-t^2),t,~1,1)", lambda: integral(lambda t: sqrt(1 - t * t), [-1, 0, 1])),
    # Unbounded at an end at 0, and integrable there.
    ("integral(ln(t),t,0,1)", lambda: integral(lambda t: mp.log(t), [0, 1])),
    # With t = u^2, which takes away the singularity that quadrature meets.
    ("integral(1/sqrt(t),t,0,1)", lambda: integral(lambda u: 2 * u / sqrt(u * u), [0, 1])),
    # Infinite ranges.
    ("integral(e^(-t),t,0,inf)", lambda: integral(lambda t: exp(-t), [0, inf])),
    ("integral(e^(-(t^2)),t,0-inf,inf)", lambda: integral(lambda t: exp(-t * t), [-inf, 0, inf])),
    ("integral(1/(1+t^2),t,0,inf)", lambda: integral(lambda t: 1 / (1 + t * t), [0, inf])),
    ("integral(1/t^2,t,1,inf)", lambda: integral(lambda t: 1 / (t * t), [1, inf])),
    ("integral(t^2*e^(-t),t,0,inf)", lambda: integral(lambda t: t * t * exp(-t), [0, inf])),
    ("integral(e^t,t,0-inf,0)", lambda: integral(lambda t: exp(t), [-inf, 0])),
    ("integral(1/(1+t^2)^2,t,0-inf,inf)", lambda: integral(lambda t: 1 / (1 + t * t) ** 2, [-inf, 0, inf])),
    ("integral(e^(-(t^2))*cos(t),t,0-inf,inf)",
     lambda: integral(lambda t: exp(-t * t) * cos(t), [-inf, 0, inf])),
    # Piecewise integrands: a jump inside, at an end, a condition true
    # nowhere, nested branches, a boundary where a curve crosses.
    ("integral(branch(if(0-t,t<0),t^2),t,~1,2)",
     lambda: integral(lambda t: -t if t < 0 else t * t, [-1, 0, 2])),
    ("integral(branch(if(2,t<1),5),t,0,1)", lambda: integral(lambda t: 2 if t < 1 else 5, [0, 1])),
    ("integral(if(t^2,t>0),t,0,1)", lambda: integral(lambda t: t * t, [0, 1])),
    ("integral(branch(if(5,t>3),t),t,0,1)", lambda: integral(lambda t: 5 if t > 3 else t, [0, 1])),
    ("integral(branch(if(branch(if(1,t<~1),t^2),t<1),3),t,~2,2)",
     lambda: integral(lambda t: (1 if t < -1 else t * t) if t < 1 else 3, [-2, -1, 1, 2])),
    ("integral(branch(if(1,t^2<2),0),t,0,2)", lambda: integral(lambda t: 1 if t * t < 2 else 0, [0, sqrt(2), 2])),
    # Zero integrals: equal ends, a zero integrand, an odd integrand.
    ("integral(1/t,t,2,2)", lambda: mpf(0)),
    ("integral(0,t,0,1)", lambda: mpf(0)),
    ("integral(0,t,0,inf)", lambda: mpf(0)),
    ("integral(t^3,t,~1,1)", lambda: integral(lambda t: t ** 3, [-1, 1])),
    ("integral(sin(t),t,0-pi,pi)", lambda: integral(lambda t: sin(t), [-pi, pi])),
    # Divergent integrals.
    ("integral(1/t,t,1,inf)", lambda: "undefined divergent"),
    ("integral(1/t,t,0,1)", lambda: "undefined divergent"),
    ("integral(1/t^2,t,~1,1)", lambda: "undefined divergent"),
    ("integral(1/(t-1),t,0,2)", lambda: "undefined divergent"),
    ("integral(e^t,t,0,inf)", lambda: "undefined divergent"),
    # Nested integrals are checked in the ball module's own test
    # (tests/formula/BallIntegralTest.cpp): a line whose value is not proven
    # in time falls back to the weighted sums of the graphs, which for a
    # nested integral take minutes on a loaded machine.
    # Matrices.
    ("Det(matrix(2,2,1,2,2,4))", lambda: det(matrix([[1, 2], [2, 4]]))),
    ("Det(matrix(3,3,1,2,3,4,5,6,7,8,9))", lambda: det(matrix([[1, 2, 3], [4, 5, 6], [7, 8, 9]]))),
    ("Det(matrix(2,2,1,2,3,4))", lambda: det(matrix([[1, 2], [3, 4]]))),
    ("Det(matrix(3,3,2,0,1,1,3,2,1,1,2))", lambda: det(matrix([[2, 0, 1], [1, 3, 2], [1, 1, 2]]))),
    ("Trace(matrix(2,2,1,2,3,4)^(-1))",
     lambda: (lambda m: m[0, 0] + m[1, 1])(inverse(matrix([[1, 2], [3, 4]])))),
    ("Det(matrix(2,2,1,2,3,4)*matrix(2,2,0,1,1,0))",
     lambda: det(matrix([[1, 2], [3, 4]]) * matrix([[0, 1], [1, 0]]))),
    ("Det(matrix(2,2,0.1,0.2,0.3,0.7))",
     lambda: det(matrix([[mpf("0.1"), mpf("0.2")], [mpf("0.3"), mpf("0.7")]]))),
    ("Det(matrix(2,2,sqrt(2),1,1,sqrt(2)))", lambda: det(matrix([[sqrt(2), 1], [1, sqrt(2)]]))),
    ("abs(matrix(3,3,1,2,3,4,5,6,7,8,9))", lambda: det(matrix([[1, 2, 3], [4, 5, 6], [7, 8, 9]]))),
    ("Det(matrix(2,2,1,2,2,4)^(-1))", lambda: "undefined singular"),
    ("Trace(matrix(3,3,1,2,3,4,5,6,7,8,9)^(-1))", lambda: "undefined singular"),
]


def main():
    print("# Line values and their references: mpmath at 50 significant digits,")
    print("# written by tools/make-line-references.py.")
    for formula, reference in ROWS:
        value = reference()
        if isinstance(value, str):
            text = value
        else:
            # A singular matrix's determinant is exactly 0 however it rounds.
            text = "0" if abs(value) < mpf(10) ** -45 else mp.nstr(value, 50, strip_zeros=False)
        print(f"{formula}\t{text}")


if __name__ == "__main__":
    main()
