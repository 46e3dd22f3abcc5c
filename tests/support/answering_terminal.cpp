// The answering terminal: questions found in the program's output, answers written on time.
#include "answering_terminal.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

struct Reply {
    std::string_view question;
    std::string_view answer;
};

// What the terminal answers: a dark cursor (so the program sets its grey), a steady block,
// and its device attributes.
constexpr std::array<Reply, 5> REPLIES = {{
    {"\x1b]12;?\x07", "\x1b]12;rgb:0000/0000/0000\x07"}, // OSC 12 ?: the cursor colour
    {"\x1b]10;?\x07", "\x1b]10;rgb:0000/0000/0000\x07"}, // OSC 10 ?: the foreground
    {"\x1bP$q q\x1b\\", "\x1bP1$r2 q\x1b\\"},            // DECRQSS SP q: a steady block
    {"\x1b[c", "\x1b[?1;2c"},                            // DA1
    {"\x1b[>c", ""},                                     // DA2: the identity, given apart
}};
constexpr std::string_view COLOUR_SET = "\x1b]1"; // OSC 10 or 11 and a colour, then BEL
// No question or set is longer: beyond it, an unfinished one is not waited for.
constexpr std::size_t LONGEST = 64;

} // namespace

Answerer::Answerer(int fd, AnsweringTerminal how)
    : fd_(fd), how_(std::move(how)), thread_([this] { run(); }) {}

std::size_t Answerer::answer_to(std::string_view rest, std::string& answers) const {
    for (const Reply& reply : REPLIES) {
        if (rest.starts_with(reply.question)) {
            answers.append(reply.answer.empty() ? std::string_view(how_.identity) : reply.answer);
            return reply.question.size();
        }
        if (reply.question.starts_with(rest)) return 0;
    }
    if (how_.answers_colour_sets && rest.size() > COLOUR_SET.size() &&
        rest.starts_with(COLOUR_SET) && (rest[3] == '0' || rest[3] == '1') &&
        rest.substr(4).starts_with(';')) {
        const std::size_t end = rest.find('\x07');
        if (end == std::string_view::npos) return 0;
        // vim answers with the colour it has, whatever was set.
        answers.append(rest.substr(0, 4));
        answers.append(";rgb:0000/0000/0000\x07");
        return end + 1;
    }
    // Perhaps a colour set not yet all there.
    if (rest.size() < 5 && (std::string_view("\x1b]10;").starts_with(rest) ||
                            std::string_view("\x1b]11;").starts_with(rest)))
        return 0;
    return 1;
}

void Answerer::saw_output(std::string_view output) {
    std::string answers;
    while (seen_ < output.size()) {
        const std::size_t esc = output.find('\x1b', seen_);
        if (esc == std::string_view::npos) {
            seen_ = output.size();
            break;
        }
        seen_ = esc;
        std::size_t taken = answer_to(output.substr(esc), answers);
        if (taken == 0) {
            // Perhaps a question not yet all there; never wait for one longer than any.
            if (output.size() - esc < LONGEST) break;
            taken = 1;
        }
        seen_ += taken;
    }
    if (!answers.empty()) schedule(answers);
}

void Answerer::schedule(const std::string& answers) {
    std::lock_guard lock(mutex_);
    clock_type::time_point due = clock_type::now() + how_.late;
    const std::size_t piece = how_.piece == 0 ? answers.size() : how_.piece;
    for (std::size_t at = 0; at < answers.size(); at += piece) {
        pieces_.push_back({due, answers.substr(at, piece)});
        due += how_.pause;
    }
    wake_.notify_all();
}

bool Answerer::idle() {
    std::lock_guard lock(mutex_);
    return pieces_.empty() && !writing_;
}

std::size_t Answerer::written() {
    std::lock_guard lock(mutex_);
    return written_;
}

void Answerer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

void Answerer::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (pieces_.empty()) {
            wake_.wait(lock);
            continue;
        }
        if (const auto now = clock_type::now(); now < pieces_.front().due) {
            // A sleep for the time left, not a wait until the due time: a condition variable
            // hands the kernel the deadline itself, which under faketime (reprotest's clock
            // variation) lies months after the kernel's own clock. Short, so that stop()
            // is heard at once.
            const auto left = std::min<clock_type::duration>(pieces_.front().due - now,
                                                             std::chrono::milliseconds(10));
            lock.unlock();
            std::this_thread::sleep_for(left);
            lock.lock();
            continue;
        }
        std::string bytes = std::move(pieces_.front().bytes);
        pieces_.pop_front();
        writing_ = true;
        lock.unlock();
        std::string_view left = bytes;
        while (!left.empty()) {
            const ssize_t n = ::write(fd_, left.data(), left.size());
            if (n > 0) {
                left.remove_prefix(static_cast<std::size_t>(n));
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd writable{fd_, POLLOUT, 0};
                poll(&writable, 1, 10);
            } else {
                break; // the terminal is gone
            }
        }
        lock.lock();
        written_ += bytes.size() - left.size();
        writing_ = false;
    }
}
