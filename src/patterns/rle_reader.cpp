// The RLE reader: "#" lines (names, authors, comments, Golly's extended header "#CXRLE" and
// the old rule line "#r"), the "x = .., y = .., rule = .." header, then runs of b (dead),
// o (live) and $ (next row), each with an optional count, up to the closing "!" or the end
// of the file. Two-state files from multi-state writers spell a dead cell '.' and a live one
// 'A', some old ones a live cell 'x'.
#include "formats.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

struct RleHeader {
    int width = 0;
    int height = 0;
    // The rule as the header gives it, when it does.
    std::optional<std::string_view> rule;
};

bool is_digit(char ch) {
    return ch >= '0' && ch <= '9';
}

bool is_state_letter(char ch) {
    return ch >= 'A' && ch <= 'X';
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
            header.rule = value;
            break;
        }
        if (key == "X" || key == "Y") {
            // Golly, like every reader of the format, takes only the lower-case letters.
            error = at_line(line_number, "the header's \"" + std::string(key) +
                                             "\" must be lower case, as in \"x = .., y = ..\"");
            return std::nullopt;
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

// Why a letter of a multi-state file is no cell of Conway's rule: 'B' to 'X' are states 2 to
// 24, and a letter from 'p' to 'y' before one of them makes a state of 25 and above.
std::string state_refusal(std::string_view letters) {
    int state = letters.back() - 'A' + 1;
    if (letters.size() == 2) state += 24 * (letters.front() - 'p' + 1);
    return "'" + std::string(letters) + "' is state " + std::to_string(state) +
           " of a multi-state rule, and B3/S23 has dead and live cells only";
}

// Where the runs are read: the cell the next run starts at and the count before its tag.
// Positions are kept wide: counts of up to MAX_PATTERN_NUMBER on every byte of a file of
// MAX_PATTERN_FILE_BYTES still add up far inside 64 bits.
struct RunCursor {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t count = 0;
    bool have_count = false;
    // One past the rightmost and the lowest live cell so far.
    std::int64_t right = 0;
    std::int64_t bottom = 0;
};

// Adds a run of live cells; the error when it lies too far out for any field.
std::string add_live_run(RunCursor& at, std::int64_t run, Pattern& pattern, int line_number) {
    if (at.x + run > MAX_PATTERN_NUMBER || at.y >= MAX_PATTERN_NUMBER)
        return at_line(line_number, "live cells too far out for any field");
    pattern.runs.push_back({static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(run)});
    at.x += run;
    at.right = std::max(at.right, at.x);
    at.bottom = std::max(at.bottom, at.y + 1);
    return "";
}

// Reads one line of runs; ended is set at the closing '!'. The error when the line holds
// what is no run.
std::string read_run_line(std::string_view line, int line_number, RunCursor& at, Pattern& pattern,
                          bool& ended) {
    for (std::size_t index = 0; index < line.size(); ++index) {
        const char ch = line[index];
        if (is_digit(ch)) {
            at.count = at.count * 10 + (ch - '0');
            at.have_count = true;
            if (at.count > MAX_PATTERN_NUMBER)
                return at_line(line_number, "a run count is too large for any field");
            continue;
        }
        if (is_blank(ch)) continue;
        if (at.have_count && at.count == 0) return at_line(line_number, "a run count of 0");
        const std::int64_t run = at.have_count ? at.count : 1;
        at.count = 0;
        at.have_count = false;
        const bool before_state = index + 1 < line.size() && is_state_letter(line[index + 1]);
        if (ch == 'b' || ch == '.') {
            at.x += run;
        } else if (ch == 'o' || ch == 'A' || (ch == 'x' && !before_state)) {
            if (std::string error = add_live_run(at, run, pattern, line_number); !error.empty())
                return error;
        } else if (ch == '$') {
            at.y += run;
            at.x = 0;
        } else if (ch == '!') {
            ended = true;
            return "";
        } else if (is_state_letter(ch)) {
            return at_line(line_number, state_refusal(line.substr(index, 1)));
        } else if (ch >= 'p' && ch <= 'y' && before_state) {
            return at_line(line_number, state_refusal(line.substr(index, 2)));
        } else {
            return at_line(line_number, shown_byte(ch) + " has no meaning in RLE");
        }
    }
    return "";
}

// The runs after the header. The header's box is the pattern's, grown to hold live cells
// beyond it, as Golly reads such files.
PatternResult read_runs(LineReader& lines, const RleHeader& header) {
    PatternResult result;
    RunCursor at;
    bool ended = false;
    std::string_view line;
    while (!ended && lines.next(line)) {
        // A "#" line among the runs, as some writers leave comments there, is passed over.
        if (line.starts_with('#')) continue;
        std::string error = read_run_line(line, lines.line_number(), at, result.pattern, ended);
        if (!error.empty()) return failure(std::move(error));
    }
    // Some writers leave the '!' out; the end of the file ends the pattern as well.
    result.pattern.width = static_cast<int>(std::max<std::int64_t>(header.width, at.right));
    result.pattern.height = static_cast<int>(std::max<std::int64_t>(header.height, at.bottom));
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

// A whole number with an optional '-' at the front of text, which is advanced past it; none
// without a digit or beyond MAX_PATTERN_NUMBER either way.
std::optional<int> read_signed(std::string_view& text) {
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    const std::optional<std::int64_t> value = read_generation(text);
    while (!text.empty() && is_digit(text.front()))
        text.remove_prefix(1);
    if (!value || *value > MAX_PATTERN_NUMBER) return std::nullopt;
    return static_cast<int>(negative ? -*value : *value);
}

// "Pos=x,y" of the extended header: where the box's top-left cell stands.
std::optional<PlanePoint> read_position(std::string_view text) {
    const std::optional<int> x = read_signed(text);
    if (!x || !text.starts_with(',')) return std::nullopt;
    text.remove_prefix(1);
    const std::optional<int> y = read_signed(text);
    if (!y) return std::nullopt;
    return PlanePoint{*x, *y};
}

// What the "#" lines before the header say.
struct RleHead {
    PatternNotes notes;
    std::optional<PlanePoint> position;
    // The rule of an "#r" line, and its line, for a header that gives none.
    std::optional<std::string> rule;
    int rule_line = 0;
};

// A "#" line before the header, read without its control characters, as a save would
// write it again: names, authors and comments kept; the place and the generation taken from
// the extended header ("#CXRLE Pos=x,y Gen=n"), or the generation from the comment this
// program's older saves wrote ("#C generation n"), which the next save writes afresh in its
// extended header. The first place and generation given stand, so that a kept line further
// down cannot move a save that opens with its own.
void read_hash_line(std::string_view raw_line, int line_number, RleHead& head) {
    const std::string cleaned = without_control_characters(raw_line);
    const std::string_view line = cleaned;
    if (line.starts_with("#CXRLE")) {
        const std::size_t gen = line.find("Gen=");
        if (gen != std::string_view::npos && !head.notes.generation)
            head.notes.generation = read_generation(line.substr(gen + 4));
        const std::size_t pos = line.find("Pos=");
        if (pos != std::string_view::npos && !head.position)
            head.position = read_position(line.substr(pos + 4));
        return;
    }
    if (line.starts_with("#r")) {
        // As Golly reads it: the first word after the tag.
        const std::string_view words = trimmed(line.substr(2));
        head.rule =
            std::string(words.substr(0, std::min(words.find_first_of(" \t"), words.size())));
        head.rule_line = line_number;
        return;
    }
    constexpr std::string_view OLD_GENERATION = "#C generation ";
    if (line.starts_with(OLD_GENERATION)) {
        const std::string_view digits = trimmed(line.substr(OLD_GENERATION.size()));
        // Once a generation is known, such a line is a comment like any other.
        if (std::all_of(digits.begin(), digits.end(), is_digit) && !head.notes.generation) {
            head.notes.generation = read_generation(digits);
            return;
        }
    }
    const bool kept = line.starts_with("#N") || line.starts_with("#O") || line.starts_with("#C") ||
                      line.starts_with("#c");
    if (kept) head.notes.lines.emplace_back(line);
}

// Where Golly puts a box of the header's size on the bounded plane of the field's size
// without a "Pos": centred when it fits, else at the plane's top-left cell.
PlanePoint golly_centre(const RleHeader& header) {
    const bool fits = header.width > 0 && header.width <= PLANE_WIDTH && header.height > 0 &&
                      header.height <= PLANE_HEIGHT;
    if (!fits) return {PLANE_LEFT, PLANE_TOP};
    return {-(header.width / 2), -(header.height / 2)};
}

} // namespace

std::string indented_hash_line(int line_number) {
    return at_line(line_number, "a \"#\" line indented by blanks; RLE's \"#\" lines start at "
                                "the line's first column");
}

PatternResult read_rle(std::string_view text) {
    LineReader lines(text);
    std::string_view line;
    RleHead head;
    while (lines.next(line)) {
        if (line.starts_with('#')) {
            read_hash_line(line, lines.line_number(), head);
            continue;
        }
        if (trimmed(line).empty()) continue;
        if (trimmed(line).starts_with('#')) return failure(indented_hash_line(lines.line_number()));
        std::string error;
        const std::optional<RleHeader> header = read_header(line, lines.line_number(), error);
        if (!header) return failure(error);
        // The header's rule wins over an "#r" line, as in Golly.
        const std::optional<std::string_view> rule =
            header->rule ? header->rule
            : head.rule  ? std::optional<std::string_view>(*head.rule)
                         : std::nullopt;
        const int rule_line = header->rule ? lines.line_number() : head.rule_line;
        if (rule) {
            if (std::string refusal = rule_refusal(*rule); !refusal.empty())
                return failure(at_line(rule_line, refusal));
        }
        PatternResult result = read_runs(lines, *header);
        if (!result.ok()) return result;
        result.notes = std::move(head.notes);
        if (rule && is_field_plane_rule(*rule))
            result.notes.plane_corner = head.position ? *head.position : golly_centre(*header);
        return result;
    }
    return failure("no RLE header");
}
