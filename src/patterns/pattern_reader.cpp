// Telling a pattern file's format from its content and handing it to that format's reader.
#include "patterns/pattern_reader.hpp"

#include "formats.hpp"

namespace {

// An RLE header starts with its letter, "x", then "=" after any blanks.
bool is_header_of(std::string_view line, char letter) {
    line = trimmed(line);
    if (!line.starts_with(letter)) return false;
    return trimmed(line.substr(1)).starts_with('=');
}

// Pattern formats this program does not read, by how their files open, so that a refusal
// can name them.
std::string unread_format(std::string_view first_line) {
    first_line = trimmed(first_line);
    if (first_line.starts_with("[M2]")) return "a macrocell file";
    if (first_line.starts_with("#MCell")) return "an MCell file";
    if (first_line.starts_with("#Life ")) return "a " + shown_text(first_line.substr(1)) + " file";
    return "";
}

std::string not_read(std::string_view what) {
    const std::string refusal = "not an " + std::string(READ_FORMATS) + " pattern";
    return what.empty() ? refusal : std::string(what) + ", " + refusal;
}

// The UTF-8 byte-order mark, as some editors start a file with it.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

} // namespace

PatternResult read_pattern(std::string_view text) {
    if (text.empty()) return failure("the file is empty");
    if (text.size() > MAX_PATTERN_FILE_BYTES) {
        return failure("the file is larger than 1 MB (" + std::to_string(MAX_PATTERN_FILE_BYTES) +
                       " bytes)");
    }
    if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
    LineReader lines(text);
    std::string_view line;
    lines.next(line);
    if (trimmed(line) == "#Life 1.05") return read_life_105(text);
    if (trimmed(line) == "#Life 1.06") return read_life_106(text);
    if (const std::string format = unread_format(line); !format.empty())
        return failure(not_read(format));

    // RLE files open with "#" lines (name, author, comments) before the header.
    bool saw_hash_line = false;
    bool saw_other_line = false;
    lines = LineReader(text);
    while (!saw_other_line && lines.next(line)) {
        if (line.starts_with('#')) {
            saw_hash_line = true;
        } else {
            saw_other_line = !trimmed(line).empty();
        }
    }
    if (!saw_other_line) return saw_hash_line ? failure(not_read("")) : read_plaintext(text);
    if (is_header_of(line, 'x')) return read_rle(text);
    // Neither is plaintext, whose lines hold no '#' and no '=': RLE written in a way no
    // reader takes, which the refusal names.
    if (trimmed(line).starts_with('#')) return failure(indented_hash_line(lines.line_number()));
    if (is_header_of(line, 'X')) {
        return failure(at_line(lines.line_number(),
                               "the RLE header starts \"X =\"; it must be \"x = .., y = ..\", "
                               "in lower case"));
    }
    if (saw_hash_line) return failure(not_read(""));
    return read_plaintext(text);
}
