// Exact conversions between binary floating point and decimal digits, done in integers
// alone, so that every build writes and reads numbers alike whatever its C++ library has.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The first digits of a value's exact decimal expansion, and the decimal exponent of the
// first of them: 1234.5 to three digits is "123" with exponent 3.
struct LeadingDigits {
    std::string digits;
    int exponent = 0;
    bool operator==(const LeadingDigits&) const = default;
};

// The first count significant digits of a positive finite value, cut there, not rounded:
// the digit after them tells a caller how to round.
LeadingDigits leading_digits(double magnitude, int count);

// The decimal digits (of a whole number) times ten to the exponent, rounded to the nearest
// double, a tie to the even one. No value when that is beyond the largest double; a value
// too small for the smallest gives 0.
std::optional<double> decimal_to_double(std::string_view digits, int exponent);
