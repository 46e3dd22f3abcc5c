// Keyboard services: key polling for the command loop and prompted number input.
#include "console/keyboard.hpp"

#include "console/host.hpp"
#include "console/key_queue.hpp"
#include "console/line_editor.hpp"
#include "console/number_syntax.hpp"
#include "console/scan_codes.hpp"
#include "console/text_screen.hpp"

#include <cstdint>

namespace {

// An extended key gives two characters and an ordinary one gives one, so the length tells them
// apart. The braces keep the leading zero, where a C string would end.
std::string key_string(PcKey key) {
    if (key.extended()) return std::string{'\0', static_cast<char>(key.scan)};
    return std::string(1, static_cast<char>(key.code));
}

// The message that comes before "Redo from start", if the fault has one.
std::string_view message_for(AnswerError error) {
    switch (error) {
    case AnswerError::overflow:
        return "Overflow";
    case AnswerError::type_mismatch:
        return "Type mismatch";
    case AnswerError::none:
    case AnswerError::redo:
        break;
    }
    // An empty view tells input_number to go straight to "Redo from start".
    return {};
}

} // namespace

std::string poll_key() {
    // The host is asked only when the queue is empty.
    if (!key_pending()) console_host().read_pending_input();
    // Loops because a skipped Ctrl+Break may have another key behind it.
    while (key_pending()) {
        const PcKey key = take_key();
        // Ctrl+Break only means something while an answer is typed.
        if (key.extended() && key.scan == scan::CTRL_BREAK) continue;
        return key_string(key);
    }
    return "";
}

void wait_for_key() {
    ConsoleHost& host = console_host();
    while (!key_pending()) {
        // Input may end in the same call that queued its last keys, so the queue is checked again
        // and those keys are still read before the program ends.
        if (!host.wait_for_input(std::nullopt) && !key_pending()) host.exit_program(0);
    }
}

float input_number(std::string_view prompt) {
    write_text(prompt);
    for (;;) {
        const std::string answer = edit_line();
        end_line();
        const ParsedAnswer parsed = parse_number(answer);
        if (parsed.error == AnswerError::none) return parsed.value;
        if (const std::string_view message = message_for(parsed.error); !message.empty()) {
            // The answer's line has already ended, so this leaves a blank line above the message.
            end_line();
            write_text(message);
        }
        end_line();
        write_text("Redo from start");
        end_line();
        write_text(prompt);
    }
}
