// The text that write_number shows for a single-precision value.
#include "console/number_format.hpp"

#include "console/exact_decimal.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int SIGNIFICANT_DIGITS = 7;
// From this decimal exponent on, a number is written in E notation (10^7 and up).
constexpr int FIRST_LARGE_EXPONENT = 7;
// Below this decimal exponent (under 0.001) a fraction is written in E notation too.
constexpr int LAST_SMALL_EXPONENT = -3;

// A positive value rounded to SIGNIFICANT_DIGITS: the digits without trailing zeros
// and the decimal exponent of the first one.
struct Rounded {
    std::string digits;
    int exponent = 0;
};

// Rounds half up from the exact decimal value. The C library rounds a tie to even,
// which would turn 12345665 into 1.234566E+07; a tie here always goes up.
Rounded round_significant(double magnitude) {
    // The digit after the kept ones decides: 5 or more, even an exact tie, rounds up.
    const LeadingDigits exact = leading_digits(magnitude, SIGNIFICANT_DIGITS + 1);
    int exponent = exact.exponent;

    std::uint32_t kept = 0;
    for (int i = 0; i < SIGNIFICANT_DIGITS; ++i)
        kept =
            kept * 10 + static_cast<std::uint32_t>(exact.digits[static_cast<std::size_t>(i)] - '0');
    if (exact.digits[SIGNIFICANT_DIGITS] >= '5') ++kept;
    // 9999999.5 rounds up to 10000000: one more digit, so one more in the exponent.
    if (kept == 10'000'000) {
        kept = 1'000'000;
        ++exponent;
    }

    Rounded rounded{std::to_string(kept), exponent};
    while (rounded.digits.size() > 1 && rounded.digits.back() == '0')
        rounded.digits.pop_back();
    return rounded;
}

std::string e_notation(const Rounded& rounded) {
    std::string text(1, rounded.digits[0]);
    if (rounded.digits.size() > 1) {
        text += '.';
        text.append(rounded.digits, 1);
    }
    text += rounded.exponent < 0 ? "E-" : "E+";
    int shown = std::abs(rounded.exponent);
    text += static_cast<char>('0' + shown / 10);
    text += static_cast<char>('0' + shown % 10);
    return text;
}

std::string plain_decimal(const Rounded& rounded) {
    if (rounded.exponent < 0) {
        // A fraction below 1: a leading zero, the zeros after the point, then the digits.
        return "0." + std::string(static_cast<std::size_t>(-rounded.exponent - 1), '0') +
               rounded.digits;
    }
    std::size_t whole_digits = static_cast<std::size_t>(rounded.exponent) + 1;
    std::string text = rounded.digits.substr(0, whole_digits);
    if (text.size() < whole_digits) text.append(whole_digits - text.size(), '0');
    if (rounded.digits.size() > whole_digits) {
        text += '.';
        text.append(rounded.digits, whole_digits);
    }
    return text;
}

} // namespace

std::string format_number(float value) {
    // Neither can arise from the program's own numbers; they get a fixed text all the same.
    if (std::isnan(value)) return " NAN ";
    // -0 is not negative, so it shows a space like 0.
    std::string text = value < 0 ? "-" : " ";
    if (std::isinf(value)) return text + "INF ";
    if (value == 0) return " 0 ";

    Rounded rounded = round_significant(std::fabs(static_cast<double>(value)));
    if (rounded.exponent >= FIRST_LARGE_EXPONENT || rounded.exponent < LAST_SMALL_EXPONENT)
        text += e_notation(rounded);
    else
        text += plain_decimal(rounded);
    text += ' ';
    return text;
}
