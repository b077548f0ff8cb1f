// Exact rational numbers, for values that double arithmetic would round or
// carry out of its range: a line of plain numbers (1 + 10^-15 - 1, 171!,
// mod(10^17 + 1, 3)) shows its true digits from them.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>

#include <cstddef>
#include <optional>
#include <string>

using ExactInteger = boost::multiprecision::cpp_int;
using ExactRational = boost::multiprecision::cpp_rational;

// Bits a numerator or denominator may take: past this the exact arithmetic
// gives up rather than spend memory and time (3,000! has some 30,000).
constexpr unsigned kExactBitLimit = 1u << 16;

// Numerator and denominator both within kExactBitLimit bits.
bool FitsExactLimit(const ExactRational& value);
// The exact value of a finite double; none for infinities and NaN.
std::optional<ExactRational> ExactFromDouble(double value);
// The exact value of a typed decimal number ("0.1", "1.5e-7", with '.' or
// the given separator), at most units long; none when it does not read
// whole as one.
std::optional<ExactRational> ExactFromDecimalText(const char16_t* text, size_t units, char16_t separator);
// Whether that decimal is exactly the double (0.5 is, 0.1 is not; no
// infinity or NaN is); none when the text does not read as one decimal.
std::optional<bool> DecimalTextIsDouble(const char16_t* text, size_t units, char16_t separator, double value);
// floor of a rational.
ExactInteger ExactFloor(const ExactRational& value);
// The value as "%.*g" writes a number: digits significant digits correctly
// rounded (ties to even), trailing zeros dropped, an exponent of at least
// two digits, '.' as the point.
std::string FormatExactGeneral(const ExactRational& value, int digits);
