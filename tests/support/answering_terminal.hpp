// A terminal for the end-to-end harness that answers the program's questions the way real
// hosts do at their worst: late, cut into pieces with pauses between them, and answering a
// colour that is set as if it had been asked (vim's terminal). It reads what the program
// writes and writes its answers into the terminal from a thread of its own, on time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

struct AnsweringTerminal {
    using Duration = std::chrono::milliseconds;
    // How long after the questions (or a colour set) the first byte of the answers comes.
    Duration late{0};
    // The answers cut into pieces of this many bytes with this pause after each: 0 writes
    // each round of answers whole.
    std::size_t piece = 0;
    Duration pause{0};
    // A colour set (OSC 10 or 11 with a colour) answered with the current colour, as vim's
    // terminal answers it.
    bool answers_colour_sets = false;
    // The secondary device attributes it answers: vim's terminal (libvterm) by default.
    std::string identity = "\x1b[>0;100;0c";
};

class Answerer {
  public:
    using clock_type = std::chrono::steady_clock;

    // Writes the answers to fd, which stays the caller's; stop() before closing it.
    Answerer(int fd, AnsweringTerminal how);
    ~Answerer() { stop(); }
    Answerer(const Answerer&) = delete;
    Answerer& operator=(const Answerer&) = delete;

    // Everything the program has written so far: the questions and sets in it not yet seen
    // are answered (the rest once more of it has come).
    void saw_output(std::string_view output);
    // Every answer due so far is written.
    bool idle();
    // How many bytes of answers have been written.
    std::size_t written();
    void stop();

  private:
    struct Piece {
        clock_type::time_point due;
        std::string bytes;
    };
    // Appends the answer to the sequence at the start of rest, if any; returns the sequence's
    // length, or 0 when rest may be the start of a sequence not yet all there.
    std::size_t answer_to(std::string_view rest, std::string& answers) const;
    void schedule(const std::string& answers);
    void run();

    int fd_;
    AnsweringTerminal how_;
    std::size_t seen_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Piece> pieces_;
    bool writing_ = false;
    bool stopping_ = false;
    std::size_t written_ = 0;
    std::thread thread_;
};
