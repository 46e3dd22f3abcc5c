// The code page 437 glyph table against sources of its own: glibc's iconv for the
// printable bytes, the Unicode names of the PC's glyphs for the control range.
#include "console/cp437.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <optional>
#include <string>

namespace {

// The UTF-8 that glibc's IBM437 converter makes of one byte, if it converts it.
std::optional<std::string> iconv_utf8(iconv_t converter, std::uint8_t byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* in_at = in;
    char* out_at = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    return std::string(out, static_cast<std::size_t>(out_at - out));
}

std::string our_utf8(std::uint8_t byte) {
    std::string bytes;
    append_utf8(bytes, cp437_to_unicode(byte));
    return bytes;
}

// The presenter's table of encoded glyphs holds the same bytes for every one of the 256.
TEST(Cp437, EncodedGlyphTableMatchesTheEncoder) {
    for (int value = 0; value <= 0xFF; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        EXPECT_EQ(cp437_utf8(byte), our_utf8(byte)) << value;
    }
}

TEST(Cp437, PrintableBytesMatchIconvBothWays) {
    iconv_t converter = iconv_open("UTF-8", "IBM437");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "glibc has no IBM437 converter";
    int checked = 0;
    for (int value = 0x20; value <= 0xFF; ++value) {
        if (value == 0x7F) continue;
        const auto byte = static_cast<std::uint8_t>(value);
        SCOPED_TRACE(value);
        const std::optional<std::string> expected = iconv_utf8(converter, byte);
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(our_utf8(byte), *expected);
        EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(byte)), std::optional<std::uint8_t>(byte));
        ++checked;
    }
    iconv_close(converter);
    EXPECT_EQ(checked, 0x7F - 0x20 + 0x100 - 0x80);
}

struct ControlGlyph {
    std::uint8_t byte;
    char32_t code;
    const char* name;
};

// The glyphs a PC shows for the control codes, as Unicode names them; iconv has
// control characters here. NUL shows as a blank.
constexpr std::array<ControlGlyph, 33> CONTROL_GLYPHS = {{
    {0x00, 0x0020, "SPACE"},
    {0x01, 0x263A, "WHITE SMILING FACE"},
    {0x02, 0x263B, "BLACK SMILING FACE"},
    {0x03, 0x2665, "BLACK HEART SUIT"},
    {0x04, 0x2666, "BLACK DIAMOND SUIT"},
    {0x05, 0x2663, "BLACK CLUB SUIT"},
    {0x06, 0x2660, "BLACK SPADE SUIT"},
    {0x07, 0x2022, "BULLET"},
    {0x08, 0x25D8, "INVERSE BULLET"},
    {0x09, 0x25CB, "WHITE CIRCLE"},
    {0x0A, 0x25D9, "INVERSE WHITE CIRCLE"},
    {0x0B, 0x2642, "MALE SIGN"},
    {0x0C, 0x2640, "FEMALE SIGN"},
    {0x0D, 0x266A, "EIGHTH NOTE"},
    {0x0E, 0x266B, "BEAMED EIGHTH NOTES"},
    {0x0F, 0x263C, "WHITE SUN WITH RAYS"},
    {0x10, 0x25BA, "BLACK RIGHT-POINTING POINTER"},
    {0x11, 0x25C4, "BLACK LEFT-POINTING POINTER"},
    {0x12, 0x2195, "UP DOWN ARROW"},
    {0x13, 0x203C, "DOUBLE EXCLAMATION MARK"},
    {0x14, 0x00B6, "PILCROW SIGN"},
    {0x15, 0x00A7, "SECTION SIGN"},
    {0x16, 0x25AC, "BLACK RECTANGLE"},
    {0x17, 0x21A8, "UP DOWN ARROW WITH BASE"},
    {0x18, 0x2191, "UPWARDS ARROW"},
    {0x19, 0x2193, "DOWNWARDS ARROW"},
    {0x1A, 0x2192, "RIGHTWARDS ARROW"},
    {0x1B, 0x2190, "LEFTWARDS ARROW"},
    {0x1C, 0x221F, "RIGHT ANGLE"},
    {0x1D, 0x2194, "LEFT RIGHT ARROW"},
    {0x1E, 0x25B2, "BLACK UP-POINTING TRIANGLE"},
    {0x1F, 0x25BC, "BLACK DOWN-POINTING TRIANGLE"},
    {0x7F, 0x2302, "HOUSE"},
}};

TEST(Cp437, ControlBytesShowThePcGlyphs) {
    for (const ControlGlyph& glyph : CONTROL_GLYPHS) {
        SCOPED_TRACE(glyph.name);
        EXPECT_EQ(cp437_to_unicode(glyph.byte), glyph.code);
    }
}

} // namespace
