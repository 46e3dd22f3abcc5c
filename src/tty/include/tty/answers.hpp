// The questions the program asks the terminal at start, and what the answers tell: the
// settings to give back, and what may be set up once they are known.
#pragma once

#include "output/escapes.hpp"

#include <string>
#include <string_view>
#include <utility>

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

// The conversation with one terminal: the questions asked once, the answers taken as they
// come, and the setup and restore strings that follow from them.
class Answers {
  public:
    // ask: the questions go out with the first setup; only a terminal that is both the
    // keyboard and the screen can answer them. known: what the terminal is known to start
    // with, until its answers say otherwise.
    Answers(bool ask, CursorDialect dialect, TerminalAnswers known = {})
        : ask_(ask), dialect_(dialect), answers_(std::move(known)) {}

    // The setup to send with the next frame: at start, and after every stop. The first
    // one asks the questions before the setup changes what they ask about.
    std::string take_setup();
    // What the answers that came since the last setup allow to set up; empty when nothing.
    std::string take_answer_setup();
    // Takes an answer the key decoder gave; returns whether the restore string changed.
    bool take(std::string_view answer);
    // The questions went out and not every answer has come.
    bool pending() const { return questions_sent_ && !answers_.all_in; }
    // What gives the terminal back as it was, as far as it told.
    std::string restore() const { return restore_sequence(answers_.told, dialect_); }

  private:
    bool ask_;
    CursorDialect dialect_;
    bool questions_sent_ = false;
    TerminalAnswers answers_;
    // An answer changed what the setup holds, and the next frame should send it.
    bool answer_setup_due_ = false;
};
