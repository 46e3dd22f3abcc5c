// The readers of the three pattern formats and the text helpers they share.
#pragma once

#include "patterns/pattern.hpp"

#include <cstddef>
#include <string>
#include <string_view>

// Each reader gets the whole file; read_pattern has already chosen the format.
PatternResult read_rle(std::string_view text);
PatternResult read_plaintext(std::string_view text);
PatternResult read_life_106(std::string_view text);

// Walks a text line by line; a final line end does not start another line. A carriage
// return before the line end belongs to the line end, so files from any system read alike.
class LineReader {
  public:
    explicit LineReader(std::string_view text) : rest_(text) {}
    // The next line without its line end, or false at the end of the text.
    bool next(std::string_view& line);
    // The number of the line last returned, from 1.
    int line_number() const { return line_number_; }
    // The text after the line last returned.
    std::string_view rest() const { return rest_; }

  private:
    std::string_view rest_;
    int line_number_ = 0;
};

bool is_blank(char ch);
std::string_view trimmed(std::string_view text);
// A byte of the file as an error message may show it: printable ASCII in quotes, anything
// else as its code, so that no control byte from a file reaches the user's terminal.
std::string shown_byte(char ch);
// The same for a short piece of text: bytes that are not printable become '?', and long
// texts are cut.
std::string shown_text(std::string_view text);
// "line N: " followed by what went wrong there.
std::string at_line(int line_number, std::string_view what);
PatternResult failure(std::string error);
