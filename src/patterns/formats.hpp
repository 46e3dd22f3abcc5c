// The readers of the four pattern formats and the text helpers they share.
#pragma once

#include "patterns/pattern.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The formats read, as refusals name them.
inline constexpr std::string_view READ_FORMATS = "RLE, plaintext, Life 1.05 or Life 1.06";

// Each reader gets the whole file, a byte-order mark already taken off; read_pattern has
// already chosen the format.
PatternResult read_rle(std::string_view text);
PatternResult read_plaintext(std::string_view text);
PatternResult read_life_105(std::string_view text);
PatternResult read_life_106(std::string_view text);

// The refusal of an RLE "#" line that blanks push away from the line's start, at its line.
std::string indented_hash_line(int line_number);

// Why a rule as an RLE header, an RLE "#r" line or a Life 1.05 "#R" line gives it is not
// this program's, in words that name it; "" for Conway's rule (B3/S23, S23/B3, 23/3, any
// case), alone or on the bounded plane of the field (B3/S23:P75,20).
std::string rule_refusal(std::string_view rule);
// Whether an accepted rule is for Golly's bounded plane of the field's size.
bool is_field_plane_rule(std::string_view rule);

// Two whole numbers "x y", each with an optional sign, and nothing else but blanks; a number
// larger than MAX_PATTERN_NUMBER either way is refused. The error at line_number when text is
// not that, "not " + what when it is not two numbers; "" and x and y set when it is.
std::string read_point(std::string_view text, int line_number, std::string_view what, int& x,
                       int& y);

// Walks a text line by line; a final line end does not start another line. A line ends at a
// line feed, a carriage return and line feed, or a carriage return alone (old Mac editors),
// as Golly reads them, so files from any system read alike.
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

// Live runs at a file's own coordinates, negative ones too, gathered into a pattern whose
// box is the box of its live cells.
class TightBox {
  public:
    // Live cells x .. x + length - 1 of row y; length at least 1.
    void add(int x, int y, int length);
    // The runs moved so that the box starts at 0,0; an empty box when none was added.
    Pattern pattern() const;
    // Where the box's top-left cell stands at the file's own coordinates.
    PlanePoint corner() const { return {left_, top_}; }
    bool empty() const { return runs_.empty(); }

  private:
    std::vector<LiveRun> runs_;
    int left_ = 0;
    int top_ = 0;
    int right_ = 0;
    int bottom_ = 0;
};

bool is_blank(char ch);
std::string_view trimmed(std::string_view text);
// Without the blanks and tabs at its end, as editors leave them.
std::string_view without_trailing_blanks(std::string_view line);
// A byte of the file as an error message may show it: printable ASCII in quotes, anything
// else as its code, so that no control byte from a file reaches the user's terminal.
std::string shown_byte(char ch);
// The same for a short piece of text: bytes that are not printable become '?', and long
// texts are cut.
std::string shown_text(std::string_view text);
// A name, author or comment line as a save carries it on: without the control characters
// (C0 but tab, DEL, C1 whether raw or UTF-8-encoded) that would run as commands when the
// save is shown on a terminal. Any other byte stays, Latin-1 text included.
std::string without_control_characters(std::string_view text);
// "line N: " followed by what went wrong there.
std::string at_line(int line_number, std::string_view what);
PatternResult failure(std::string error);
