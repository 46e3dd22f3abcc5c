// SGR sequences for the PC palette, naming only the parts of the pen that change.
#include "output/sgr.hpp"

#include "console/screen_model.hpp"

namespace {

constexpr std::uint8_t BRIGHT_FLAG = 8;

bool blinks(std::uint8_t fg) {
    return (fg & BLINK_FLAG) != 0;
}
std::uint8_t base_colour(std::uint8_t fg) {
    return fg & (BLINK_FLAG - 1);
}

void append_parameter(std::string& out, bool& first, int parameter) {
    if (!first) out += ';';
    out += std::to_string(parameter);
    first = false;
}

} // namespace

int foreground_parameter(std::uint8_t fg) {
    std::uint8_t colour = base_colour(fg);
    // 30..37 for the dark half, 90..97 for the bright half.
    int first = (colour & BRIGHT_FLAG) != 0 ? 90 : 30;
    return first + PC_TO_ANSI[colour & (BRIGHT_FLAG - 1)];
}

int background_parameter(std::uint8_t bg) {
    return 40 + PC_TO_ANSI[bg & (BRIGHT_FLAG - 1)];
}

void append_pen_change(std::string& out, const std::optional<Pen>& active, Pen wanted) {
    std::string parameters;
    bool first = true;
    if (!active) {
        append_parameter(parameters, first, 0); // SGR 0: reset all attributes
        append_parameter(parameters, first, foreground_parameter(wanted.fg));
        append_parameter(parameters, first, background_parameter(wanted.bg));
        if (blinks(wanted.fg)) append_parameter(parameters, first, 5); // SGR 5: blink
    } else {
        if (base_colour(active->fg) != base_colour(wanted.fg)) {
            append_parameter(parameters, first, foreground_parameter(wanted.fg));
        }
        if ((active->bg & (BRIGHT_FLAG - 1)) != (wanted.bg & (BRIGHT_FLAG - 1))) {
            append_parameter(parameters, first, background_parameter(wanted.bg));
        }
        if (blinks(active->fg) != blinks(wanted.fg)) {
            // SGR 5: blink; SGR 25: blink off
            append_parameter(parameters, first, blinks(wanted.fg) ? 5 : 25);
        }
    }
    if (parameters.empty()) return;
    out += "\x1b["; // CSI ... m: SGR, select graphic rendition
    out += parameters;
    out += 'm';
}

int pen_change_cost(const std::optional<Pen>& active, Pen wanted) {
    // Counted rather than written: the presenter weighs a colour change for every pair of
    // runs it might draw one after the other. Colour parameters have two digits, blink on
    // one (5) and blink off two (25).
    int parameter_bytes = 0;
    int parameters = 0;
    auto add = [&](int digits) {
        parameter_bytes += digits;
        ++parameters;
    };
    if (!active) {
        add(1); // 0
        add(2);
        add(2);
        if (blinks(wanted.fg)) add(1);
    } else {
        if (base_colour(active->fg) != base_colour(wanted.fg)) add(2);
        if ((active->bg & (BRIGHT_FLAG - 1)) != (wanted.bg & (BRIGHT_FLAG - 1))) add(2);
        if (blinks(active->fg) != blinks(wanted.fg)) add(blinks(wanted.fg) ? 1 : 2);
    }
    if (parameters == 0) return 0;
    // CSI, the parameters and the semicolons between them, m.
    return 2 + parameter_bytes + (parameters - 1) + 1;
}
