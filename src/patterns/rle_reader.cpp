// The RLE reader: "#" lines, the "x = .., y = .., rule = .." header, then runs of b (dead),
// o (live) and $ (next row), each with an optional count, up to the closing "!" or the end
// of the file.
#include "formats.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

struct RleHeader {
    int width = 0;
    int height = 0;
};

bool is_digit(char ch) {
    return ch >= '0' && ch <= '9';
}

// "key = value" with blanks anywhere around the parts; false if there is no "=".
bool split_setting(std::string_view setting, std::string_view& key, std::string_view& value) {
    const std::size_t equals = setting.find('=');
    if (equals == std::string_view::npos) return false;
    key = trimmed(setting.substr(0, equals));
    value = trimmed(setting.substr(equals + 1));
    return true;
}

// A box side: digits only, at most MAX_PATTERN_NUMBER.
std::optional<int> read_side(std::string_view digits, std::string& error, int line_number) {
    if (digits.empty()) {
        error = at_line(line_number, "the header gives no number for x or y");
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char ch : digits) {
        if (!is_digit(ch)) {
            error =
                at_line(line_number, "x and y must be whole numbers, not " + shown_text(digits));
            return std::nullopt;
        }
        value = value * 10 + (ch - '0');
        if (value > MAX_PATTERN_NUMBER) {
            error = at_line(line_number,
                            "the box " + shown_text(digits) + " is too large for any field");
            return std::nullopt;
        }
    }
    return static_cast<int>(value);
}

// The rule, when given, runs to the end of the line: some writers put commas in it.
std::optional<RleHeader> read_header(std::string_view line, int line_number, std::string& error) {
    RleHeader header;
    bool have_x = false;
    bool have_y = false;
    while (!trimmed(line).empty()) {
        std::string_view key;
        std::string_view value;
        const std::size_t comma = line.find(',');
        const std::string_view setting = line.substr(0, comma);
        if (!split_setting(setting, key, value)) {
            error = at_line(line_number, "the header is not \"x = .., y = .., rule = ..\"");
            return std::nullopt;
        }
        if (key == "rule") {
            split_setting(line, key, value);
            error = rule_refusal(value);
            if (!error.empty()) {
                error = at_line(line_number, error);
                return std::nullopt;
            }
            break;
        }
        if (key == "x" || key == "y") {
            const std::optional<int> side = read_side(value, error, line_number);
            if (!side) return std::nullopt;
            (key == "x" ? header.width : header.height) = *side;
            (key == "x" ? have_x : have_y) = true;
        }
        // Other settings are some other program's business.
        line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
    }
    if (!have_x || !have_y) {
        error = at_line(line_number, "the header gives no x or no y");
        return std::nullopt;
    }
    return header;
}

// The runs after the header. Positions are kept wide: counts of up to MAX_PATTERN_NUMBER
// on every byte of a file of MAX_PATTERN_FILE_BYTES still add up far inside 64 bits.
PatternResult read_runs(std::string_view body, int line_number, const RleHeader& header) {
    PatternResult result;
    result.pattern.width = header.width;
    result.pattern.height = header.height;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t count = 0;
    bool have_count = false;
    for (char ch : body) {
        if (is_digit(ch)) {
            count = count * 10 + (ch - '0');
            have_count = true;
            if (count > MAX_PATTERN_NUMBER)
                return failure(at_line(line_number, "a run count is too large for any field"));
            continue;
        }
        if (ch == '\n') ++line_number;
        if (is_blank(ch)) continue;
        if (have_count && count == 0) return failure(at_line(line_number, "a run count of 0"));
        const std::int64_t run = have_count ? count : 1;
        count = 0;
        have_count = false;
        switch (ch) {
        case 'b':
            x += run;
            break;
        case 'o':
            if (y >= header.height || x + run > header.width) {
                return failure(at_line(line_number, "live cells outside the declared box of " +
                                                        std::to_string(header.width) + "x" +
                                                        std::to_string(header.height)));
            }
            result.pattern.runs.push_back(
                {static_cast<int>(x), static_cast<int>(y), static_cast<int>(run)});
            x += run;
            break;
        case '$':
            y += run;
            x = 0;
            break;
        case '!':
            return result;
        default:
            return failure(at_line(line_number, shown_byte(ch) + " has no meaning in RLE"));
        }
    }
    // Some writers leave the '!' out; the end of the file ends the pattern as well.
    return result;
}

// The whole number at the front of text, at most MAX_GENERATION; none without a digit.
std::optional<std::int64_t> read_generation(std::string_view text) {
    if (text.empty() || !is_digit(text.front())) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t at = 0; at < text.size() && is_digit(text[at]); ++at)
        value = std::min(value * 10 + (text[at] - '0'), MAX_GENERATION);
    return value;
}

// The "#" lines before the header: names, authors and comments kept, the generation taken
// from the extended header ("#CXRLE Pos=x,y Gen=n") or from the comment this program's
// older saves wrote ("#C generation n"), which the next save writes afresh.
void read_notes(std::string_view line, PatternNotes& notes) {
    if (line.starts_with("#CXRLE")) {
        const std::size_t gen = line.find("Gen=");
        if (gen != std::string_view::npos) notes.generation = read_generation(line.substr(gen + 4));
        return;
    }
    constexpr std::string_view OLD_GENERATION = "#C generation ";
    if (line.starts_with(OLD_GENERATION)) {
        const std::string_view digits = trimmed(line.substr(OLD_GENERATION.size()));
        if (std::all_of(digits.begin(), digits.end(), is_digit)) {
            if (!notes.generation) notes.generation = read_generation(digits);
            return;
        }
    }
    const bool kept = line.starts_with("#N") || line.starts_with("#O") || line.starts_with("#C") ||
                      line.starts_with("#c");
    if (kept) notes.lines.emplace_back(line);
}

} // namespace

PatternResult read_rle(std::string_view text) {
    LineReader lines(text);
    std::string_view line;
    PatternNotes notes;
    while (lines.next(line)) {
        if (line.starts_with('#')) read_notes(line, notes);
        if (line.starts_with('#') || trimmed(line).empty()) continue;
        std::string error;
        const std::optional<RleHeader> header = read_header(line, lines.line_number(), error);
        if (!header) return failure(error);
        PatternResult result = read_runs(lines.rest(), lines.line_number() + 1, *header);
        if (result.ok()) result.notes = std::move(notes);
        return result;
    }
    return failure("no RLE header");
}
