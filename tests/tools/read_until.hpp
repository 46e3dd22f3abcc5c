// Reading what a terminal sends back to a question, for the test tools that ask it one.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <poll.h>
#include <string_view>
#include <unistd.h>

// Reads standard input a chunk at a time and hands each chunk to take, until done() says
// enough has come, the input ends, or limit has passed since the call.
template <typename Done, typename Take>
void read_input_until(std::chrono::milliseconds limit, Done done, Take take) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&in, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) return;
        take(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}
