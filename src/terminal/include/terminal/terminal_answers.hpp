// What the program asks the terminal at start, and what it learns from the answers.
#pragma once

#include "output/escapes.hpp"

#include <string_view>

struct TerminalAnswers {
    // The settings the terminal told, which the program must give back.
    TerminalSettings told;
    // The terminal answered the last question: every answer that will come has come.
    bool all_in = false;
};

// What the terminal that TERM names is known to start with where it does not answer, told
// as its answers would tell it; answers that come in take its place. colorfgbg is the
// COLORFGBG variable, where rxvt-unicode says which of its colours is the foreground (in
// which it draws a cursor of no colour of its own), or "default" when none is.
TerminalAnswers known_answers(std::string_view term, std::string_view colorfgbg);

// The questions: the cursor colour and shape, then the device attributes that every
// terminal answers, last, so their answer shows the others are all in.
std::string_view terminal_questions();

// Takes one answer as the key decoder reported it (without its terminator). Answers that
// are malformed or not to these questions change nothing.
void read_terminal_answer(std::string_view answer, TerminalAnswers& answers);
