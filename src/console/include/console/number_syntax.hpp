// Turns the text of a typed answer into a single-precision number or a bad-answer verdict.
#pragma once

#include <string_view>

// none: a number. redo: not a number, "Redo from start" only. overflow: "Overflow" first.
// type_mismatch: "Type mismatch" first.
enum class AnswerError { none, redo, overflow, type_mismatch };

struct ParsedAnswer {
    float value = 0;
    AnswerError error = AnswerError::none;
    bool operator==(const ParsedAnswer&) const = default;
};

// The answer is bytes of the PC character set. Blanks (space, tab, line feed) around the
// number are skipped and inside a decimal number ignored; an empty answer is 0. Accepted:
// a decimal number (sign, digits, point, exponent E or D with its own sign, each optional)
// or &H hexadecimal, &O or & octal digits, then at most one of the suffixes ! # % &.
// Precedence when several faults meet: redo, then overflow, then type_mismatch.
ParsedAnswer parse_number(std::string_view answer);
