// Turns the text of a typed answer into a single-precision number or a bad-answer verdict.
#include "console/number_syntax.hpp"

#include "console/exact_decimal.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace {

constexpr double INT16_LOWEST = -32768.0;
constexpr double INT16_HIGHEST = 32767.0;
constexpr double INT32_LOWEST = -2147483648.0;
constexpr double INT32_HIGHEST = 2147483647.0;
// Halfway between the largest float and the next power of two: a double this large or
// larger rounds to infinity as a float (the tie goes to the even neighbour, infinity).
constexpr double FLOAT_OVERFLOW_BOUND = 0x1.ffffffp127;
// An exponent this large already puts any 255-digit mantissa far outside a double's range;
// capping keeps the arithmetic on it small.
constexpr int EXPONENT_CAP = 100'000;
constexpr std::uint64_t RADIX_LIMIT = 0xFFFF'FFFFull;
constexpr std::uint64_t SIGNED_16_BIT_RANGE = 0x1'0000ull;

bool is_blank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n';
}
bool is_digit(char ch) {
    return ch >= '0' && ch <= '9';
}
bool is_suffix(char ch) {
    return ch == '!' || ch == '#' || ch == '%' || ch == '&';
}

int digit_value(char ch) {
    if (is_digit(ch)) return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return 99;
}

// Reads through the answer, left to right.
struct Scanner {
    std::string_view text;
    std::size_t pos = 0;

    bool at_end() const { return pos >= text.size(); }
    char peek() const { return at_end() ? '\0' : text[pos]; }
    void skip_blanks() {
        while (!at_end() && is_blank(text[pos]))
            ++pos;
    }
    // The next character that is not a blank (blanks inside a decimal number count for nothing).
    char peek_past_blanks() {
        skip_blanks();
        return peek();
    }
};

// What was read of the number before its suffix.
struct Number {
    double value = 0;
    bool overflow = false;
    // A point or an exponent makes it a real number, which % and & do not accept.
    bool real = false;
};

// &H hexadecimal, &O or & octal: 32 bits at most. Below 65536 the bits are a signed 16-bit
// value (&HFFFF is -1), from there on a signed 32-bit one.
Number read_radix_number(Scanner& in) {
    ++in.pos; // the '&'
    int radix = 8;
    char marker = in.peek();
    if (marker == 'H' || marker == 'h') {
        radix = 16;
        ++in.pos;
    } else if (marker == 'O' || marker == 'o') {
        ++in.pos;
    }
    Number number;
    std::uint64_t bits = 0;
    while (!in.at_end() && digit_value(in.peek()) < radix) {
        bits = bits * static_cast<std::uint64_t>(radix) +
               static_cast<std::uint64_t>(digit_value(in.peek()));
        if (bits > RADIX_LIMIT) {
            number.overflow = true;
            bits = RADIX_LIMIT; // stay small while the rest of the digits are read
        }
        ++in.pos;
    }
    if (bits < SIGNED_16_BIT_RANGE)
        number.value = static_cast<double>(static_cast<std::int16_t>(bits));
    else
        number.value = static_cast<double>(static_cast<std::int32_t>(bits));
    return number;
}

// The decimal value of a mantissa and exponent, rounded to double. Out of a double's range
// it is either too large (overflow) or too small, which is 0.
Number convert_decimal(bool negative, const std::string& whole, const std::string& fraction,
                       int exponent) {
    Number number;
    const std::optional<double> value =
        decimal_to_double(whole + fraction, exponent - static_cast<int>(fraction.size()));
    if (!value) {
        number.overflow = true;
        return number;
    }
    number.value = negative ? -*value : *value;
    return number;
}

// Sign, digits, point, digits, E or D, sign, digits; every part optional, blanks ignored.
Number read_decimal_number(Scanner& in) {
    bool negative = false;
    char ch = in.peek_past_blanks();
    if (ch == '+' || ch == '-') {
        negative = ch == '-';
        ++in.pos;
    }
    std::string whole;
    while (is_digit(in.peek_past_blanks()))
        whole += in.text[in.pos++];

    bool real = false;
    std::string fraction;
    if (in.peek_past_blanks() == '.') {
        real = true;
        ++in.pos;
        while (is_digit(in.peek_past_blanks()))
            fraction += in.text[in.pos++];
    }

    int exponent = 0;
    ch = in.peek_past_blanks();
    if (ch == 'E' || ch == 'e' || ch == 'D' || ch == 'd') {
        real = true;
        ++in.pos;
        bool exponent_negative = false;
        ch = in.peek_past_blanks();
        if (ch == '+' || ch == '-') {
            exponent_negative = ch == '-';
            ++in.pos;
        }
        while (is_digit(in.peek_past_blanks())) {
            if (exponent < EXPONENT_CAP) exponent = exponent * 10 + (in.text[in.pos] - '0');
            ++in.pos;
        }
        if (exponent_negative) exponent = -exponent;
    }

    Number number = convert_decimal(negative, whole, fraction, exponent);
    number.real = real;
    return number;
}

} // namespace

ParsedAnswer parse_number(std::string_view answer) {
    Scanner in{answer};
    in.skip_blanks();
    Number number = in.peek() == '&' ? read_radix_number(in) : read_decimal_number(in);

    char suffix = in.peek_past_blanks();
    if (is_suffix(suffix))
        ++in.pos;
    else
        suffix = '\0';
    in.skip_blanks();
    if (!in.at_end()) return {0, AnswerError::redo};

    if (number.overflow || std::fabs(number.value) >= FLOAT_OVERFLOW_BOUND)
        return {0, AnswerError::overflow};
    if (suffix == '%' &&
        (number.real || number.value < INT16_LOWEST || number.value > INT16_HIGHEST))
        return {0, AnswerError::type_mismatch};
    if (suffix == '&' &&
        (number.real || number.value < INT32_LOWEST || number.value > INT32_HIGHEST))
        return {0, AnswerError::type_mismatch};

    float value = static_cast<float>(number.value);
    // -0 (from "-0" or a negative value too small for a float) is kept as plain 0.
    if (value == 0) value = 0;
    return {value, AnswerError::none};
}
