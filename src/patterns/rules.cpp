// Telling Conway's rule, on an endless plane or on the field's own bounded plane, from
// every other rule and grid a pattern file may name.
#include "formats.hpp"

#include <cctype>
#include <charconv>

namespace {

std::string lower_case(std::string_view text) {
    std::string lower(text);
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lower;
}

// The usual spellings of Conway's rule: birth on 3, survival on 2 or 3.
bool is_conway_rule(std::string_view rule) {
    const std::string lower = lower_case(rule);
    return lower == "b3/s23" || lower == "s23/b3" || lower == "23/3";
}

// The kinds of bounded grid, by the letter that opens a grid after the rule's ':'.
const char* grid_kind(char letter) {
    switch (std::tolower(static_cast<unsigned char>(letter))) {
    case 'p':
        return "plane";
    case 't':
        return "torus";
    case 'k':
        return "Klein bottle";
    case 'c':
        return "cross-surface";
    case 's':
        return "sphere";
    default:
        return nullptr;
    }
}

// The leading digits of a side ("100" of "100+3" or "100*"); 0 is an endless side.
std::optional<int> side_of(std::string_view text) {
    int value = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failed != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

// "a" or "an" before a number, as it is spoken: an 8, an 11, an 18, an 80, an 11000.
std::string article_for(int number) {
    const std::string digits = std::to_string(number);
    const bool eleven_or_eighteen = digits.starts_with("11") || digits.starts_with("18");
    return digits.front() == '8' || (eleven_or_eighteen && digits.size() % 3 == 2) ? "an " : "a ";
}

// "a 100x100 torus", from "T100,100"; a sphere has one side for both, and a side of 0 is
// endless.
std::string grid_words(std::string_view grid) {
    const char* kind = grid_kind(grid.front());
    const std::string_view sides = grid.substr(1);
    const std::size_t comma = sides.find(',');
    const std::optional<int> width = side_of(sides.substr(0, comma));
    const std::optional<int> height =
        comma == std::string_view::npos ? width : side_of(sides.substr(comma + 1));
    if (kind == nullptr || !width || !height) return "a grid " + shown_text(grid);
    const std::string named = kind;
    if (*width == 0 && *height == 0) return "an endless " + named;
    if (*width == 0)
        return "a " + named + " endless in width, " + std::to_string(*height) + " high";
    if (*height == 0)
        return "a " + named + " " + std::to_string(*width) + " wide, endless in height";
    return article_for(*width) + std::to_string(*width) + "x" + std::to_string(*height) + " " +
           named;
}

// The grid after the rule's ':', without blanks; "" when there is none.
std::string_view grid_of(std::string_view rule) {
    const std::size_t colon = rule.find(':');
    return colon == std::string_view::npos ? std::string_view() : trimmed(rule.substr(colon + 1));
}

} // namespace

bool is_field_plane_rule(std::string_view rule) {
    return lower_case(grid_of(rule)) ==
           "p" + std::to_string(PLANE_WIDTH) + "," + std::to_string(PLANE_HEIGHT);
}

std::string rule_refusal(std::string_view rule) {
    const std::size_t colon = rule.find(':');
    const std::string_view birth_and_survival = trimmed(rule.substr(0, colon));
    if (!is_conway_rule(birth_and_survival))
        return "the rule " + shown_text(rule) + " is not B3/S23";
    if (colon == std::string_view::npos || is_field_plane_rule(rule)) return "";
    const std::string_view grid = grid_of(rule);
    if (grid.empty()) return "the rule " + shown_text(rule) + " has no grid after its ':'";
    return "the rule " + shown_text(rule) + " is for " + grid_words(grid) +
           ", not this 75x20 plane";
}
