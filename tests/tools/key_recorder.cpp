// Records, byte for byte, what a real terminal sends for each key to the game: run inside
// the terminal, it sets the terminal up as the game does, reads the keyboard in the game's
// raw mode and appends every byte to a file until SIGTERM; then it undoes the set-up.
#include "input/key_decoder.hpp"
#include "read_until.hpp"
#include "tty/answers.hpp"
#include "tty/profile.hpp"
#include "tty/signals.hpp"
#include "tty/tty.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A terminal that leaves a question unanswered is not waited for longer than this.
constexpr std::chrono::milliseconds ANSWER_WAIT{2000};

// The set-up asks the terminal questions, as the game's does; their answers come in before
// any key is pressed and are taken as the game takes them, so they stay out of the
// recording and the answers' own set-up (the cursor colour) is sent as the game sends it.
void take_answers(Tty& tty, Answers& answers) {
    KeyDecoder decoder;
    DecodedInputs decoded;
    read_input_until(
        ANSWER_WAIT, [&answers] { return !answers.pending(); },
        [&](std::string_view bytes) {
            decoder.feed(bytes, decoded);
            for (const DecodedInput& item : decoded) {
                if (const auto* answer = std::get_if<TerminalAnswer>(&item))
                    answers.take(answer->bytes);
            }
            decoded.clear();
        });
    tty.write_all(answers.take_answer_setup(), Patience::until_written);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: key_recorder RECORDING\n"
                             "  appends every byte typed to RECORDING; RECORDING.ready appears\n"
                             "  once the keyboard is in raw mode; SIGTERM ends the recording\n");
        return 2;
    }
    const std::string recording = argv[1];
    const int out = open(recording.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        std::perror(recording.c_str());
        return 1;
    }

    Tty tty(STDIN_FILENO, STDOUT_FILENO);
    if (!tty.input_is_terminal()) {
        std::fprintf(stderr, "key_recorder: standard input is not a terminal\n");
        return 1;
    }
    install_signal_handlers();
    tty.enter_raw_mode(Tty::TypedAhead::dropped);
    // The terminal's answers to questions would be recorded as keys.
    const TerminalProfile profile = terminal_profile_from_environment();
    Answers answers(false, profile.cursor_dialect());
    tty.write_all(answers.take_setup(), Patience::until_written);
    take_answers(tty, answers);
    // The file that says the recorder listens; whoever presses the keys waits for it.
    const std::string ready = recording + ".ready";
    const int ready_fd = open(ready.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (ready_fd < 0) {
        std::perror(ready.c_str());
        return 1;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    write_all(ready_fd, pid.data(), pid.size());
    close(ready_fd);

    char buffer[256];
    bool recorded = true;
    while (pending_terminate_signal() == 0 && recorded) {
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) continue; // EINTR: look at the signal again
        if (waits[1].revents != 0) drain_signal_wake();
        if (waits[0].revents == 0) continue;
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        recorded = write_all(out, buffer, static_cast<std::size_t>(n));
    }
    close(out);
    tty.write_all(answers.restore(), Patience::a_moment);
    tty.leave_raw_mode();
    return recorded ? 0 : 1;
}
