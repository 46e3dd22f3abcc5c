// The Linux console: it does not know DECSCUSR and would print its final "q", so under
// TERM=linux the cursor shape goes through the console's own sequence, on the way out too.
#include "pty_process.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

// Whether the output holds a DECSCUSR: CSI, digits, a space and q.
bool holds_decscusr(const std::string& output) {
    for (std::size_t at = output.find("\x1b["); at != std::string::npos;
         at = output.find("\x1b[", at + 1)) {
        std::size_t i = at + 2;
        while (i < output.size() && std::isdigit(static_cast<unsigned char>(output[i])))
            ++i;
        if (output.compare(i, 2, " q") == 0) return true;
    }
    return false;
}

// Everything the program writes until it falls quiet.
std::string read_until_quiet(PtyProcess& program) {
    std::string all;
    for (std::string chunk = program.read(300ms); !chunk.empty(); chunk = program.read(150ms))
        all += chunk;
    return all;
}

TEST(LinuxConsole, CursorShapeNeverUsesDecscusr) {
    PtyOptions options;
    options.program = TEXTLIFE_BINARY;
    options.term = "linux";
    PtyProcess program(options);
    std::string output = read_until_quiet(program);
    // New cell shows the underline cursor; Ins turns it into the insert-mode half block.
    ASSERT_TRUE(program.write("n"));
    output += read_until_quiet(program);
    ASSERT_TRUE(program.write("\x1b[2~"));
    output += read_until_quiet(program);
    ASSERT_TRUE(program.write("5\r5\rq"));
    const auto status = program.wait_exit(5000ms);
    output += program.read(100ms);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, exited_with(0));

    EXPECT_FALSE(holds_decscusr(output)) << "DECSCUSR sent";
    EXPECT_NE(output.find("\x1b[?2c"), std::string::npos) << "no underline cursor";
    EXPECT_NE(output.find("\x1b[?4c"), std::string::npos) << "no half-block cursor";
    EXPECT_NE(output.find("\x1b[?0c"), std::string::npos) << "cursor shape not restored";
}

} // namespace
