// Line walking, "x y" coordinate pairs, comments cleaned of control characters, and the safe
// showing of file content in error messages.
#include "formats.hpp"

#include "patterns/utf8.hpp"

#include <cstdint>
#include <cstdio>
#include <utility>

bool LineReader::next(std::string_view& line) {
    if (rest_.empty()) return false;
    const std::size_t end = rest_.find_first_of("\r\n");
    line = rest_.substr(0, end);
    if (end == std::string_view::npos) {
        rest_ = std::string_view();
    } else {
        const bool cr_lf = rest_[end] == '\r' && end + 1 < rest_.size() && rest_[end + 1] == '\n';
        rest_.remove_prefix(end + (cr_lf ? 2 : 1));
    }
    ++line_number_;
    return true;
}

bool is_blank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Blanks at the front stay, unlike with trimmed().
std::string_view without_trailing_blanks(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

namespace {

// A whole number with an optional sign after any blanks at the front of text, which is
// advanced past it. Fails on anything else, and on a number larger than
// MAX_PATTERN_NUMBER either way (too_large set).
std::optional<int> read_coordinate(std::string_view& text, bool& too_large) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A sign needs a digit right behind it: "-" and "+ 5" both fail.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::int64_t value = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        value = value * 10 + (text.front() - '0');
        text.remove_prefix(1);
        // Checked after each digit, so a long run of digits stops before value can overflow.
        if (value > MAX_PATTERN_NUMBER) {
            too_large = true;
            return std::nullopt;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

bool is_printable(char ch) {
    return ch >= ' ' && ch <= '~';
}

// Error messages quote at most this much of a file.
constexpr std::size_t MAX_SHOWN_TEXT = 40;

} // namespace

std::string shown_byte(char ch) {
    if (is_printable(ch)) return std::string("'") + ch + "'";
    char code[16];
    // Without the cast a negative char would be sign-extended, and 0xFF would print as 0xFFFFFFFF.
    std::snprintf(code, sizeof code, "byte 0x%02X", static_cast<unsigned char>(ch));
    return code;
}

std::string shown_text(std::string_view text) {
    std::string shown;
    for (char ch : text.substr(0, MAX_SHOWN_TEXT))
        shown += is_printable(ch) ? ch : '?';
    if (text.size() > MAX_SHOWN_TEXT) shown += "...";
    return shown;
}

std::string without_control_characters(std::string_view text) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = utf8_length(text, at);
        if (length == 0) {
            // A stray byte: 0x80..0x9F is a C1 control to a terminal that reads 8-bit
            // codes; higher ones are text in Latin-1 and the like.
            if (byte >= 0xA0) kept += text[at];
            ++at;
            continue;
        }
        const bool control =
            (byte < 0x20 && byte != '\t') || byte == 0x7F || is_encoded_c1(text, at, length);
        if (!control) kept.append(text.substr(at, length));
        at += length;
    }
    return kept;
}

std::string at_line(int line_number, std::string_view what) {
    return "line " + std::to_string(line_number) + ": " + std::string(what);
}

std::string read_point(std::string_view text, int line_number, std::string_view what, int& x,
                       int& y) {
    bool too_large = false;
    const std::optional<int> first = read_coordinate(text, too_large);
    // Goes on where the first number ended, and needs no blank between: "3-4" reads as 3 and -4.
    const std::optional<int> second = first ? read_coordinate(text, too_large) : std::nullopt;
    // Tested first, because a number too large also leaves second empty and would otherwise be
    // reported as "not ...".
    if (too_large) return at_line(line_number, "a coordinate too large for any field");
    if (!second || !trimmed(text).empty()) return at_line(line_number, "not " + std::string(what));
    // x and y are written only on success, which the empty string reports.
    x = *first;
    y = *second;
    return "";
}

PatternResult failure(std::string error) {
    PatternResult result;
    result.error = std::move(error);
    return result;
}
