// Exact decimal digits of doubles and the double nearest to decimal digits: the cases where
// a guessed exponent, a rounding tie or the ends of the range go wrong.
#include "console/exact_decimal.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

struct DigitsCase {
    double value;
    int count;
    LeadingDigits expected;
};

const DigitsCase DIGITS_CASES[] = {
    DigitsCase{1.0, 8, {"10000000", 0}},
    DigitsCase{1000.0, 4, {"1000", 3}},
    // A whole number's digits, cut or filled out with zeros; the largest whole number the
    // quick way takes, and the first it does not.
    DigitsCase{123456789.0, 4, {"1234", 8}},
    DigitsCase{9007199254740991.0, 17, {"90071992547409910", 15}},
    DigitsCase{9007199254740992.0, 17, {"90071992547409920", 15}},
    DigitsCase{12345665.0, 8, {"12345665", 7}},
    // The digits are cut, never rounded: 0.1 is a little above a tenth.
    DigitsCase{0.1, 20, {"10000000000000000555", -1}},
    DigitsCase{123.456, 12, {"123456000000", 2}},
    DigitsCase{0.001f, 10, {"1000000047", -3}},
    // Just below a power of ten: the logarithm says 23, the value is 9.99...E+22.
    DigitsCase{1e23, 8, {"99999999", 22}},
    // The ends of the range: the smallest float and double, the largest double.
    DigitsCase{std::numeric_limits<float>::denorm_min(), 8, {"14012984", -45}},
    DigitsCase{std::numeric_limits<double>::denorm_min(), 8, {"49406564", -324}},
    DigitsCase{std::numeric_limits<double>::max(), 8, {"17976931", 308}},
};

TEST(ExactDecimal, LeadingDigitsAreTheExactOnesCut) {
    for (const DigitsCase& c : DIGITS_CASES) {
        EXPECT_EQ(leading_digits(c.value, c.count), c.expected)
            << "value " << c.value << " to " << c.count << " digits";
    }
}

struct ParseCase {
    const char* digits;
    int exponent;
    std::optional<double> expected;
};

constexpr double DOUBLE_MAX = std::numeric_limits<double>::max();

const ParseCase PARSE_CASES[] = {
    ParseCase{"1", 0, 1.0},
    ParseCase{"000125", -2, 1.25},
    ParseCase{"0", 500, 0.0},
    ParseCase{"", 0, 0.0},
    ParseCase{"1", 23, 1e23},
    ParseCase{"123456789012345678901234567890", -29, 1.23456789012345678901234567890},
    // Either side of the quick way's bounds (15 digits, ten to the 22nd) gives the same.
    ParseCase{"999999999999999", 22, 999999999999999e22},
    ParseCase{"999999999999999", 23, 999999999999999e23},
    ParseCase{"999999999999999", -22, 999999999999999e-22},
    ParseCase{"999999999999999", -23, 999999999999999e-23},
    ParseCase{"1234567890123456", -5, 12345678901.23456},
    // Ties between two doubles go to the even one; anything past the tie goes up.
    ParseCase{"9007199254740993", 0, 9007199254740992.0},
    ParseCase{"9007199254740995", 0, 9007199254740996.0},
    ParseCase{"900719925474099300000000000000000000001", -23, 9007199254740994.0},
    // The largest double, and past half its last step: too large.
    ParseCase{"17976931348623157", 292, DOUBLE_MAX},
    ParseCase{"17976931348623158", 292, DOUBLE_MAX},
    ParseCase{"17976931348623159", 292, std::nullopt},
    ParseCase{"1", 400, std::nullopt},
    // Halfway between the largest float and 2^128, exactly, and one below it.
    ParseCase{"340282356779733661637539395458142568448", 0, 0x1.ffffffp127},
    ParseCase{"340282356779733661637539395458142568447", 0, 0x1.ffffffp127},
    // The smallest doubles: subnormal steps, and below half the smallest step, 0.
    ParseCase{"22250738585072011", -324, 2.2250738585072011e-308},
    ParseCase{"5", -324, std::numeric_limits<double>::denorm_min()},
    ParseCase{"2", -324, 0.0},
    ParseCase{"1", -400, 0.0},
};

TEST(ExactDecimal, DecimalToDoubleRoundsToTheNearest) {
    for (const ParseCase& c : PARSE_CASES) {
        EXPECT_EQ(decimal_to_double(c.digits, c.exponent), c.expected)
            << c.digits << "E" << c.exponent;
    }
}

TEST(ExactDecimal, AMantissaOfTwoHundredAndFiftyFiveDigitsIsReadWhole) {
    const std::string one_then_zeros = "1" + std::string(254, '0');
    EXPECT_EQ(decimal_to_double(one_then_zeros, -254), 1.0);
    // A last digit 255 places down still lifts a tie.
    const std::string past_tie = "9007199254740993" + std::string(238, '0') + "1";
    EXPECT_EQ(decimal_to_double(past_tie, -239), 9007199254740994.0);
}

} // namespace
