// Code page 437 glyph table and UTF-8 output.
#include "console/cp437.hpp"

#include <array>
#include <unordered_map>

namespace {

// Bytes 0..31 and 127: the glyphs a PC shows for control codes (0 shows as a blank).
constexpr std::array<char32_t, 32> LOW_GLYPHS = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Kept apart because byte 127 falls between the two tables, which cover 0..31 and 128..255.
constexpr char32_t HOUSE_GLYPH = U'\u2302';

// Bytes 128..255.
constexpr std::array<char32_t, 128> HIGH_GLYPHS = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

// Bytes 32..126 are ASCII and equal their Unicode values, so they need no table. The test for 127
// must precede the one for below 128, which would return the control character itself. Byte 130
// reads HIGH_GLYPHS[2], U+00E9.
constexpr char32_t glyph_of(std::uint8_t byte) {
    if (byte < 32) return LOW_GLYPHS[byte];
    if (byte == 127) return HOUSE_GLYPH;
    if (byte < 128) return byte;
    return HIGH_GLYPHS[byte - 128];
}

// A character's UTF-8 bytes: one to four.
struct Utf8Bytes {
    // Only the first size bytes count. There is no terminating zero, so readers must pass the size
    // along.
    std::array<char, 4> bytes{};
    std::size_t size = 0;
};

constexpr Utf8Bytes encode_utf8(char32_t c) {
    Utf8Bytes out;
    // Each call stores one byte and advances size, so the order of the calls below is the order of
    // the output.
    auto byte = [&out](std::uint32_t value) { out.bytes[out.size++] = static_cast<char>(value); };
    auto v = static_cast<std::uint32_t>(c);
    // The limits are the largest values that fit 7, 11 and 16 payload bits, so each character gets
    // its shortest form.
    if (v < 0x80) {
        byte(v);
    } else if (v < 0x800) {
        // U+00E9 becomes C3 A9: the top bits, 3, go into the lead byte and the low six, 0x29, into
        // the continuation byte.
        byte(0xC0 | (v >> 6));
        byte(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        // U+263A becomes E2 98 BA, from the bit groups 2, 0x18 and 0x3A.
        byte(0xE0 | (v >> 12));
        byte(0x80 | ((v >> 6) & 0x3F));
        byte(0x80 | (v & 0x3F));
    } else {
        // Reached only through append_utf8, since the glyph table refuses to build with a glyph
        // this long. U+1F600 becomes F0 9F 98 80.
        byte(0xF0 | (v >> 18));
        byte(0x80 | ((v >> 12) & 0x3F));
        byte(0x80 | ((v >> 6) & 0x3F));
        byte(0x80 | (v & 0x3F));
    }
    return out;
}

// Each glyph's UTF-8 bytes, worked out once: the presenter asks for them for every cell it
// writes or weighs rewriting, and keeps room for three bytes a cell.
constexpr std::array<Utf8Bytes, 256> ENCODED_GLYPHS = [] {
    std::array<Utf8Bytes, 256> table{};
    // The counter is wider than a byte: a std::uint8_t would wrap from 255 to 0 and never reach
    // 256.
    for (std::size_t b = 0; b < table.size(); ++b) {
        table[b] = encode_utf8(glyph_of(static_cast<std::uint8_t>(b)));
        // A glyph outside the Basic Multilingual Plane would stop the build here.
        if (table[b].size > 3) throw "a glyph that takes four UTF-8 bytes";
    }
    return table;
}();

// Inverts cp437_to_unicode for bytes 32 to 255, byte 127 included, so U+2302 maps back to 127. The
// loop counts in int so that it can pass 255 and end.
std::unordered_map<char32_t, std::uint8_t> build_reverse_table() {
    std::unordered_map<char32_t, std::uint8_t> table;
    // Only the printable half maps back: typed control codes arrive as themselves.
    for (int byte = 32; byte < 256; ++byte) {
        table.emplace(cp437_to_unicode(static_cast<std::uint8_t>(byte)),
                      static_cast<std::uint8_t>(byte));
    }
    return table;
}

} // namespace

char32_t cp437_to_unicode(std::uint8_t byte) {
    return glyph_of(byte);
}

// U+00E9 gives 130, while U+263A gives no value, because its byte, 1, is left out of the reverse
// table.
std::optional<std::uint8_t> unicode_to_cp437(char32_t character) {
    // Built on the first call and kept for later ones.
    static const std::unordered_map<char32_t, std::uint8_t> reverse = build_reverse_table();
    auto found = reverse.find(character);
    if (found == reverse.end()) return std::nullopt;
    return found->second;
}

// Encodes on the spot instead of using ENCODED_GLYPHS, as the character need not be in the PC set.
void append_utf8(std::string& out, char32_t c) {
    const Utf8Bytes encoded = encode_utf8(c);
    out.append(encoded.bytes.data(), encoded.size);
}

std::string_view cp437_utf8(std::uint8_t byte) {
    // This must stay a reference: the returned view points into the static table and so remains
    // valid, whereas a local copy would leave it dangling.
    const Utf8Bytes& glyph = ENCODED_GLYPHS[byte];
    return {glyph.bytes.data(), glyph.size};
}
