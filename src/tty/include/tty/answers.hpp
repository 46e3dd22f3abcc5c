// The questions the program asks the terminal at start, and what the answers tell: the
// settings to give back, and what may be set up once they are known.
#pragma once

#include "output/escapes.hpp"
#include "output/presenter.hpp"

#include <string>
#include <string_view>

struct TerminalAnswers {
    // The settings the terminal told, which the program must give back.
    TerminalSettings told;
    // The secondary device attributes as the terminal answered them ("\x1b[>41;379;0c"):
    // which terminal this is. Empty until told.
    std::string identity;
    // The terminal draws its cursor in its default foreground, not in the cursor colour
    // (mlterm's underline): its foreground is asked after, and set where too dark to see.
    bool cursor_in_foreground = false;
    // The terminal can neither tell its cursor's shape nor give back its user's own: DECSCUSR
    // 0 is a blinking block there whatever the user chose (QTermWidget, qterminal's engine).
    bool shape_unresettable = false;
    // How many primary device attributes came: each round of questions ends with that
    // question, so its answer shows the round's other answers are all in.
    int attributes_answers = 0;
    // What the terminal that answered carries beyond every terminal's sequences.
    TerminalRepertoire repertoire;
};

// The questions for a terminal whose cursor is told in this dialect: the cursor colour and
// shape where the program may change them, the identity, and last the device attributes
// that every terminal answers, so their answer shows the others are all in.
std::string_view terminal_questions(CursorDialect dialect);

// Takes one answer as the key decoder reported it (without its terminator). Answers that
// are malformed or not to these questions change nothing.
void read_terminal_answer(std::string_view answer, TerminalAnswers& answers);

// Whether a colour as a terminal spells it ("rgb:0000/0000/0000", "#000") is too dark to
// see on the game's black cells; a colour not understood counts as dark.
bool is_dark_colour(std::string_view colour);

// The conversation with one terminal: the questions asked once, the answers taken as they
// come, and the setup and restore strings that follow from them.
class Answers {
  public:
    // ask: the questions go out with the first setup; only a terminal that is both the
    // keyboard and the screen, and answers at all, can answer them.
    Answers(bool ask, CursorDialect dialect) : ask_(ask), dialect_(dialect) {}

    // The setup to send with the next frame: at start, and after every stop. The first
    // one asks the questions before the setup changes what they ask about.
    std::string take_setup();
    // What the answers that came since the last setup allow or ask to send: the settings
    // they call for, and the one question that follows from an answer (the foreground, where
    // the cursor is drawn in it). Empty when nothing.
    std::string take_answer_setup();
    // Takes an answer the key decoder gave; returns whether the restore string changed.
    bool take(std::string_view answer);
    // Questions went out and not every answer has come.
    bool pending() const { return answers_.attributes_answers < rounds_asked_; }
    // Questions went out and which terminal this is may still be told.
    bool identity_pending() const { return pending() && answers_.identity.empty(); }
    TerminalRepertoire repertoire() const { return answers_.repertoire; }
    // The terminal can neither tell nor give back its cursor's shape.
    bool shape_unresettable() const { return answers_.shape_unresettable; }
    // The shape is left as the user had it, so the restore gives none back; returns whether
    // that changed the restore.
    bool leave_shape_alone();
    // What gives the terminal back as it was, as far as it told.
    std::string restore() const { return restore_sequence(answers_.told, dialect_); }
    // Which terminal this is, as its secondary device attributes said; empty until told.
    const std::string& identity() const { return answers_.identity; }
    // How many answers the restore brings back from a host that answers a colour set as if
    // asked (as vim's terminal does): it answered one during the game, and the restore sets
    // that colour again. They must be read before the program lets go of the terminal.
    int restore_answers() const;

  private:
    // What the answers in so far call for: settings the program then makes, and a question.
    void decide();

    bool ask_;
    CursorDialect dialect_;
    // Rounds of questions sent: the first at start, a second where an answer calls for it.
    int rounds_asked_ = 0;
    TerminalAnswers answers_;
    // An answer changed what the setup holds, and the next frame should send it.
    bool answer_setup_due_ = false;
    // The foreground is to be asked, and has been.
    bool foreground_question_due_ = false;
    bool foreground_asked_ = false;
    // Each colour's first answer is to the question; one after it answers a set.
    bool foreground_heard_ = false;
    bool cursor_colour_heard_ = false;
    bool foreground_set_answered_ = false;
    bool cursor_colour_set_answered_ = false;
};
