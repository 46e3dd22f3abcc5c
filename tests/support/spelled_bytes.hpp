// Bytes spelled as C would write them, so control codes in a failure message can be read.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

inline std::string spelled(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            out += code;
        }
    }
    return out;
}
