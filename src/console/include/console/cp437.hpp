// The PC character set (code page 437) and Unicode, both ways, and UTF-8 encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The Unicode character that shows the code page 437 byte; bytes 0..31 and 127 are
// the PC's glyphs (a smiley for 1), never control characters.
char32_t cp437_to_unicode(std::uint8_t byte);
// The code page 437 byte that shows this character, if the character set has one.
std::optional<std::uint8_t> unicode_to_cp437(char32_t character);
// Appends the UTF-8 form of the character.
void append_utf8(std::string& out, char32_t character);
// The UTF-8 form of the glyph that shows the code page 437 byte.
std::string_view cp437_utf8(std::uint8_t byte);
