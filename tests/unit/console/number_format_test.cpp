// The number format of write_number: plain digits up to 7 of them, E notation from 10^7 on.
#include "console/number_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct FormatCase {
    float value;
    const char* text;
};

const FormatCase FORMAT_CASES[] = {
    // Whole numbers up to 7 digits: plain digits between a space (or minus) and a space.
    FormatCase{0.0f, " 0 "},
    FormatCase{-0.0f, " 0 "},
    FormatCase{123.0f, " 123 "},
    FormatCase{-5.0f, "-5 "},
    FormatCase{1000000.0f, " 1000000 "},
    FormatCase{9999999.0f, " 9999999 "},
    FormatCase{-9999999.0f, "-9999999 "},
    // From 10^7 on: 7 significant digits, trailing zeros dropped, a two-digit exponent.
    FormatCase{10000000.0f, " 1E+07 "},
    FormatCase{12345678.0f, " 1.234568E+07 "},
    FormatCase{-12345678.0f, "-1.234568E+07 "},
    FormatCase{16777216.0f, " 1.677722E+07 "},
    FormatCase{20000000.0f, " 2E+07 "},
    FormatCase{10000002.0f, " 1E+07 "},
    FormatCase{-1.5e9f, "-1.5E+09 "},
    // An exact tie rounds up, not to the even neighbour.
    FormatCase{12345665.0f, " 1.234567E+07 "},
    // The largest float: its exact value 3.40282346638...E+38.
    FormatCase{std::numeric_limits<float>::max(), " 3.402823E+38 "},
    // Fractions: 7 significant digits of the exact value, plain from 0.001 up.
    FormatCase{2.5f, " 2.5 "},
    FormatCase{-0.1f, "-0.1 "},
    FormatCase{0.3f, " 0.3 "},
    FormatCase{2.0f / 3.0f, " 0.6666667 "},
    FormatCase{0.001f, " 0.001 "},
    FormatCase{1234567.5f, " 1234568 "},
    FormatCase{9999999.5f, " 1E+07 "},
    FormatCase{123.456f, " 123.456 "},
    // Below 0.001: E notation with a negative exponent.
    FormatCase{1e-5f, " 1E-05 "},
    FormatCase{-0.00012345f, "-1.2345E-04 "},
    FormatCase{std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
    // Values the program cannot produce still get a fixed text.
    FormatCase{std::numeric_limits<float>::infinity(), " INF "},
    FormatCase{-std::numeric_limits<float>::infinity(), "-INF "},
    FormatCase{std::numeric_limits<float>::quiet_NaN(), " NAN "},
};

TEST(NumberFormat, WritesEachValueAsExpected) {
    for (const FormatCase& c : FORMAT_CASES) {
        EXPECT_EQ(format_number(c.value), c.text) << "value " << c.value;
    }
}

} // namespace
