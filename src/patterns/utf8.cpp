// Telling well-formed UTF-8 characters from stray bytes, by the ranges RFC 3629 allows.
#include "patterns/utf8.hpp"

namespace {

bool in_range(std::string_view text, std::size_t at, unsigned low, unsigned high) {
    if (at >= text.size()) return false;
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte >= low && byte <= high;
}

} // namespace

std::size_t utf8_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    // The second byte's range depends on the lead, which rules out overlong forms,
    // surrogates and code points past U+10FFFF; every later byte is 0x80..0xBF.
    unsigned low = 0x80;
    unsigned high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (!in_range(text, at + 1, low, high)) return 0;
    for (std::size_t next = 2; next < length; ++next) {
        if (!in_range(text, at + next, 0x80, 0xBF)) return 0;
    }
    return length;
}

bool is_encoded_c1(std::string_view text, std::size_t at, std::size_t length) {
    return length == 2 && static_cast<unsigned char>(text[at]) == 0xC2 &&
           in_range(text, at + 1, 0x80, 0x9F);
}
