// Answers typed for a number: their value, or why they are refused.
#include "console/number_syntax.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

struct SyntaxCase {
    std::string answer;
    float value;
    AnswerError error;
};

constexpr AnswerError OK = AnswerError::none;
constexpr AnswerError REDO = AnswerError::redo;
constexpr AnswerError TOO_BIG = AnswerError::overflow;
constexpr AnswerError MISMATCH = AnswerError::type_mismatch;

const SyntaxCase SYNTAX_CASES[] = {
    // Blanks around a number are skipped, inside a decimal one ignored.
    SyntaxCase{"12", 12, OK},
    SyntaxCase{"1 2", 12, OK},
    SyntaxCase{"  1 2  ", 12, OK},
    SyntaxCase{"\t1\n2\t", 12, OK},
    SyntaxCase{"- 1 . 5 E 1", -15, OK},
    SyntaxCase{"", 0, OK},
    SyntaxCase{"   ", 0, OK},
    // Signs, points and exponents, E or D in either case.
    SyntaxCase{"7.0", 7, OK},
    SyntaxCase{"2.5", 2.5f, OK},
    SyntaxCase{"+3", 3, OK},
    SyntaxCase{"-4", -4, OK},
    SyntaxCase{".5", 0.5f, OK},
    SyntaxCase{"5.", 5, OK},
    SyntaxCase{"1D2", 100, OK},
    SyntaxCase{"1e2", 100, OK},
    SyntaxCase{"1d+2", 100, OK},
    SyntaxCase{"25E-1", 2.5f, OK},
    SyntaxCase{"0.1", 0.1f, OK},
    // Every part is optional: what is left gives 0, or the digits without an exponent.
    SyntaxCase{"-", 0, OK},
    SyntaxCase{".", 0, OK},
    SyntaxCase{"1E", 1, OK},
    SyntaxCase{"1E-", 1, OK},
    SyntaxCase{"-0", 0, OK},
    SyntaxCase{"E5", 0, OK},
    // Rounded to double, then to single precision.
    SyntaxCase{"16777217", 16777216, OK},
    SyntaxCase{"16777219", 16777220, OK},
    SyntaxCase{"3.4028235E38", std::numeric_limits<float>::max(), OK},
    // Rounded to double first, then to float: just below the float overflow bound as a
    // double gives the largest float, a decimal that rounds onto the bound overflows.
    SyntaxCase{"3.4028235677973362E38", std::numeric_limits<float>::max(), OK},
    SyntaxCase{"1E-50", 0, OK},
    SyntaxCase{"-1E-50", 0, OK},
    SyntaxCase{"1E-400", 0, OK},
    SyntaxCase{"0E99999999999", 0, OK},
    SyntaxCase{std::string(200, '0') + "1" + std::string(30, '0'), 1e30f, OK},
    // Hexadecimal and octal: below 65536 a signed 16-bit value, above a signed 32-bit one.
    SyntaxCase{"&H10", 16, OK},
    SyntaxCase{"&h1f", 31, OK},
    SyntaxCase{"&O17", 15, OK},
    SyntaxCase{"&17", 15, OK},
    SyntaxCase{"&HFFFF", -1, OK},
    SyntaxCase{"&H8000", -32768, OK},
    SyntaxCase{"&H7FFF", 32767, OK},
    SyntaxCase{"&H10000", 65536, OK},
    SyntaxCase{"&HFFFFFFFF", -1, OK},
    SyntaxCase{"&H80000000", -2147483648.0f, OK},
    SyntaxCase{" &H10 ", 16, OK},
    SyntaxCase{"&", 0, OK},
    SyntaxCase{"&H", 0, OK},
    SyntaxCase{"&H100000000", 0, TOO_BIG},
    SyntaxCase{"&O40000000000", 0, TOO_BIG},
    // Type suffixes.
    SyntaxCase{"5!", 5, OK},
    SyntaxCase{"5#", 5, OK},
    SyntaxCase{"5 %", 5, OK},
    SyntaxCase{"32767%", 32767, OK},
    SyntaxCase{"-32768%", -32768, OK},
    SyntaxCase{"2147483647&", 2147483648.0f, OK},
    SyntaxCase{"-2147483648&", -2147483648.0f, OK},
    SyntaxCase{"&HFFFF%", -1, OK},
    SyntaxCase{"&H10&", 16, OK},
    SyntaxCase{"2.5#", 2.5f, OK},
    // % and & refuse a point, an exponent and values beyond their integer range.
    SyntaxCase{"5.5%", 0, MISMATCH},
    SyntaxCase{"5.%", 0, MISMATCH},
    SyntaxCase{"1E2%", 0, MISMATCH},
    SyntaxCase{"40000%", 0, MISMATCH},
    SyntaxCase{"32768%", 0, MISMATCH},
    SyntaxCase{"-32769%", 0, MISMATCH},
    SyntaxCase{"&H10000%", 0, MISMATCH},
    SyntaxCase{"2147483648&", 0, MISMATCH},
    SyntaxCase{"-2147483649&", 0, MISMATCH},
    SyntaxCase{"1.0&", 0, MISMATCH},
    // Too large for single precision, after rounding.
    SyntaxCase{"1E39", 0, TOO_BIG},
    SyntaxCase{"-1E39", 0, TOO_BIG},
    SyntaxCase{"3.4028236E38", 0, TOO_BIG},
    SyntaxCase{"3.4028235677973365E38", 0, TOO_BIG},
    SyntaxCase{"1.7976931348623159E308", 0, TOO_BIG},
    SyntaxCase{"1E400", 0, TOO_BIG},
    SyntaxCase{"1D99999999999", 0, TOO_BIG},
    SyntaxCase{"1E39#", 0, TOO_BIG},
    SyntaxCase{"1E39%", 0, TOO_BIG},
    // Anything after the number: redo without a message, even where it would overflow.
    SyntaxCase{"12abc", 0, REDO},
    SyntaxCase{"1.2.3", 0, REDO},
    SyntaxCase{"1,2", 0, REDO},
    SyntaxCase{"5%%", 0, REDO},
    SyntaxCase{"5!#", 0, REDO},
    SyntaxCase{"5% 1", 0, REDO},
    SyntaxCase{"abc", 0, REDO},
    SyntaxCase{"1E2E3", 0, REDO},
    SyntaxCase{"1E39x", 0, REDO},
    SyntaxCase{"--1", 0, REDO},
    SyntaxCase{"-&H10", 0, REDO},
    SyntaxCase{"&O8", 0, REDO},
    SyntaxCase{"&HG", 0, REDO},
    SyntaxCase{"&H1 0", 0, REDO},
    SyntaxCase{"1\r", 0, REDO},
    SyntaxCase{std::string(1, '\xff') + "1", 0, REDO},
};

TEST(NumberSyntax, ParsesEachAnswerAsExpected) {
    for (const SyntaxCase& c : SYNTAX_CASES) {
        SCOPED_TRACE("answer \"" + c.answer + "\"");
        ParsedAnswer parsed = parse_number(c.answer);
        EXPECT_EQ(parsed.error, c.error);
        EXPECT_EQ(parsed.value, c.value);
        // A value of 0 is always the plain one, never -0.
        EXPECT_FALSE(parsed.value == 0 && std::signbit(parsed.value));
    }
}

} // namespace
