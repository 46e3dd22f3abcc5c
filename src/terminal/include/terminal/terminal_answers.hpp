// What the program asks the terminal at start, what it learns from the answers, and the
// strings that set the terminal up and give it back as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The terminal's own settings that the program changes and must give back.
struct TerminalAnswers {
    // The cursor shape, as DECSCUSR numbers it (0 to 6).
    std::optional<int> cursor_shape;
    // The cursor colour as the terminal spelled it ("rgb:0000/0000/0000").
    std::optional<std::string> cursor_colour;
    // The default foreground, spelled the same way.
    std::optional<std::string> foreground;
    // The terminal answered the last question: every answer that will come has come.
    bool all_in = false;
};

// The questions: the cursor colour and shape, then the device attributes that every
// terminal answers, last, so their answer shows the others are all in.
std::string_view terminal_questions();

// Takes one answer as the key decoder reported it (without its terminator). Answers that
// are malformed or not to these questions change nothing.
void read_terminal_answer(std::string_view answer, TerminalAnswers& answers);

// Sets the terminal up for the program: sent with the first frame and after every stop.
std::string_view setup_sequence(bool linux_console);

// What the answers allow to set up besides: the default foreground in the cursor's grey,
// where the terminal said what it was and so can have it back. Sent once the answer is
// in, and after every stop.
std::string answer_setup(const TerminalAnswers& answers, bool linux_console = false);

// Undoes the setup and what the frames changed, giving back what the answers told where
// they came, and parks the cursor at the start of row 25 on a row of the terminal's own
// colours.
std::string restore_sequence(const TerminalAnswers& answers, bool linux_console);
