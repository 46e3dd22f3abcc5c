// The real program in a pseudo-terminal: bytes the terminal receives, response times, the
// rate of typed-ahead Runs and processor time spent idle.
#include "game_terminal.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// Output is taken as finished once nothing more has come for this long; the time counted
// ends with the last byte, so the wait itself never counts.
constexpr std::chrono::milliseconds QUIET = 50ms;
constexpr std::chrono::milliseconds LIMIT = 10s;
constexpr auto IDLE_TIME = 5s;
constexpr int BURST_RUNS = 10000;
// How long a terminal has left the program's questions unanswered when Quit comes.
constexpr auto SILENT_TERMINAL_AGE = 1100ms;

struct Response {
    std::size_t bytes = 0;
    clock_type::time_point last_byte{};
};

// Everything the program writes until it falls quiet. The screen is never looked at, so
// the emulator does no work while the clock runs.
Response read_until_quiet(GameTerminal& program) {
    Response response;
    response.last_byte = clock_type::now();
    const auto deadline = response.last_byte + LIMIT;
    while (clock_type::now() < deadline) {
        const std::size_t chunk = program.pump(QUIET);
        if (chunk == 0) break;
        response.last_byte = clock_type::now();
        response.bytes += chunk;
    }
    return response;
}

double seconds(clock_type::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Sends keys and returns what they brought, timed from the send to the last byte.
Response respond(GameTerminal& program, std::string_view keys, clock_type::time_point& sent) {
    sent = clock_type::now();
    program.send_keys(keys);
    return read_until_quiet(program);
}

// xterm 379's answer to the secondary device attributes.
constexpr const char* XTERM_IDENTITY = "\x1b[>41;379;0c";

// Starting the program and drawing its first screen, the questions and modes included: in a
// terminal that answers nothing (0), and in one that answers as xterm does, at once (1),
// where the first frame waits for the answer and draws with REP.
void BM_StartupFrame(benchmark::State& state) {
    std::size_t bytes = 0;
    GameOptions options;
    if (state.range(0) == 1) options.answering = AnsweringTerminal{.identity = XTERM_IDENTITY};
    for (auto _ : state) {
        const auto started = clock_type::now();
        GameTerminal program(options);
        const Response frame = read_until_quiet(program);
        state.SetIterationTime(seconds(frame.last_byte - started));
        bytes = frame.bytes;
        program.send_keys("q");
        program.wait_for_exit(LIMIT);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StartupFrame)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// One Run of a blinker: the cells it redraws and the counter; in a terminal that answers
// nothing (0), and in one that answers as xterm does (1), with REP and DECSC/DECRC.
void BM_RunBlinker(benchmark::State& state) {
    GameOptions options;
    if (state.range(0) == 1) options.answering = AnsweringTerminal{.identity = XTERM_IDENTITY};
    GameTerminal program(options);
    read_until_quiet(program);
    clock_type::time_point sent;
    respond(program, "n10\r5\rn11\r5\rn12\r5\r", sent);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Response frame = respond(program, "r", sent);
        state.SetIterationTime(seconds(frame.last_byte - sent));
        bytes += frame.bytes;
    }
    state.counters["bytes_per_run"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RunBlinker)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

// A whole New cell dialogue: the key, the x answer, the y answer and the redraw after it.
void BM_NewCellDialogue(benchmark::State& state) {
    GameTerminal program;
    read_until_quiet(program);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Only the program's own work counts, not the waits for quiet between the steps.
        double busy = 0;
        for (std::string_view keys : {"n", "40\r", "10\r"}) {
            clock_type::time_point sent;
            const Response step = respond(program, keys, sent);
            busy += seconds(step.last_byte - sent);
            bytes += step.bytes;
        }
        state.SetIterationTime(busy);
    }
    state.counters["bytes_per_dialogue"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_NewCellDialogue)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Ten thousand Run keys typed ahead in one write, then New cell: its prompt can only
// appear once every Run before it is done, so it marks the end of the burst.
void BM_TypedAheadRunsThroughPty(benchmark::State& state) {
    for (auto _ : state) {
        GameTerminal program;
        read_until_quiet(program);
        const std::size_t before = program.raw_output().size();
        const auto sent = clock_type::now();
        program.send_keys(std::string(BURST_RUNS, 'r') + "n", LIMIT);
        if (!program.wait_for_output("Enter the x-coordinate:", before, LIMIT)) {
            state.SkipWithError("the prompt after the burst never came");
            return;
        }
        const auto done = clock_type::now();
        state.SetIterationTime(seconds(done - sent));
        state.counters["runs_per_second"] = BURST_RUNS / seconds(done - sent);
        program.send_keys("\x03");
    }
}
BENCHMARK(BM_TypedAheadRunsThroughPty)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Quit, from the key to the program's end: on a terminal that answered its questions, and
// on one that never did, the questions asked over a second before.
void BM_Quit(benchmark::State& state) {
    const bool answered = state.range(0) != 0;
    for (auto _ : state) {
        GameTerminal program;
        read_until_quiet(program);
        if (answered) {
            program.send_keys("\x1b[?64;1;2;22c"); // DA1's answer: every answer is in
            read_until_quiet(program);
        } else {
            std::this_thread::sleep_for(SILENT_TERMINAL_AGE);
        }
        const auto sent = clock_type::now();
        program.send_keys("q");
        // The terminal tells at once when the program's side is closed, as it is at the end.
        const auto deadline = sent + LIMIT;
        while (!program.output_ended() && clock_type::now() < deadline)
            program.pump(LIMIT);
        const auto ended = clock_type::now();
        if (!program.wait_for_exit(LIMIT)) {
            state.SkipWithError("the program did not end after Quit");
            return;
        }
        state.SetIterationTime(seconds(ended - sent));
    }
    state.SetLabel(answered ? "terminal answered" : "terminal never answered");
}
BENCHMARK(BM_Quit)->Arg(1)->Arg(0)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Processor time while the program waits for a command with nothing to do.
void BM_IdleAtCommandWait(benchmark::State& state) {
    for (auto _ : state) {
        GameTerminal program;
        read_until_quiet(program);
        const long long before = program.cpu_time_us();
        std::this_thread::sleep_for(IDLE_TIME);
        const long long after = program.cpu_time_us();
        if (before < 0 || after < 0) {
            state.SkipWithError("no processor time for the program in /proc");
            return;
        }
        state.SetIterationTime(seconds(IDLE_TIME));
        state.counters["idle_cpu_us"] = static_cast<double>(after - before);
        state.counters["idle_cpu_percent"] =
            100.0 * static_cast<double>(after - before) / 1e6 / seconds(IDLE_TIME);
    }
}
BENCHMARK(BM_IdleAtCommandWait)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
