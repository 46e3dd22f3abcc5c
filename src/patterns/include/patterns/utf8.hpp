// UTF-8 as pattern files, file names and arguments carry it: which bytes make a character.
#pragma once

#include <cstddef>
#include <string_view>

// The length (1 to 4) of the well-formed UTF-8 character that starts at text[at], or 0 when
// the byte there starts none: a stray continuation byte, an overlong or surrogate form, a
// character past U+10FFFF, or one cut short. ASCII bytes are characters of length 1.
std::size_t utf8_length(std::string_view text, std::size_t at);

// Whether the character of the given length at text[at] is a C1 control (U+0080..U+009F),
// which a terminal takes as a command as it takes ESC.
bool is_encoded_c1(std::string_view text, std::size_t at, std::size_t length);
