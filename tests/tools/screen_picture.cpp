// Draws what a user sees of textlife as an SVG picture: the real program in a
// pseudo-terminal, read back through the terminal emulator, cell by cell in its colours.
#include "console/cp437.hpp"
#include "game_terminal.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// The PC palette as a colour text screen shows it.
constexpr std::array<const char*, 16> PALETTE = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

constexpr int CELL_WIDTH = 10;
constexpr int CELL_HEIGHT = 20;

const char* colour(int pc, const char* fallback) {
    return pc >= 0 && pc < 16 ? PALETTE[static_cast<std::size_t>(pc)] : fallback;
}

void append_escaped(std::string& out, char32_t ch) {
    switch (ch) {
    case U'&':
        out += "&amp;";
        break;
    case U'<':
        out += "&lt;";
        break;
    case U'>':
        out += "&gt;";
        break;
    default:
        append_utf8(out, ch);
    }
}

std::string svg_of(const VtermScreen& screen) {
    const int rows = 25, columns = 80;
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        std::to_string(columns * CELL_WIDTH) + "\" height=\"" + std::to_string(rows * CELL_HEIGHT) +
        "\" font-family=\"monospace\" " +
        "font-size=\"16\">\n<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            const char* bg = colour(screen.background(r, c), "#000000");
            if (std::string(bg) != "#000000") {
                svg += "<rect x=\"" + std::to_string((c - 1) * CELL_WIDTH) + "\" y=\"" +
                       std::to_string((r - 1) * CELL_HEIGHT) + "\" width=\"" +
                       std::to_string(CELL_WIDTH) + "\" height=\"" + std::to_string(CELL_HEIGHT) +
                       "\" fill=\"" + bg + "\"/>\n";
            }
            char32_t ch = screen.character(r, c);
            if (ch == 0 || ch == U' ') continue;
            svg += "<text x=\"" + std::to_string((c - 1) * CELL_WIDTH) + "\" y=\"" +
                   std::to_string(r * CELL_HEIGHT - 5) + "\" fill=\"" +
                   colour(screen.foreground(r, c), "#aaaaaa") + "\">";
            append_escaped(svg, ch);
            svg += "</text>\n";
        }
    }
    svg += "</svg>\n";
    return svg;
}

// Places a cell through the New cell dialogue, as a user types it.
::testing::AssertionResult place(GameTerminal& session, int x, int y) {
    return session.send_keys("n" + std::to_string(x) + "\r" + std::to_string(y) + "\r");
}

// Ends the tool with the harness's account of what went wrong.
int failure(const ::testing::AssertionResult& result) {
    std::cerr << "screen_picture: " << result.message() << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: screen_picture PROGRAM OUTPUT.svg\n";
        return 2;
    }
    GameTerminal session({.program = argv[1]});
    if (auto up = session.wait_for_text(23, 65, "Tick 0"); !up) return failure(up);
    // A glider, a blinker and a block, a few generations on.
    const int cells[][2] = {{3, 2},   {4, 3},   {2, 4},   {3, 4},   {4, 4},   {30, 10},
                            {31, 10}, {32, 10}, {60, 15}, {61, 15}, {60, 16}, {61, 16}};
    for (const auto& cell : cells) {
        if (auto sent = place(session, cell[0], cell[1]); !sent) return failure(sent);
    }
    if (auto sent = session.send_keys("rrrrr"); !sent) return failure(sent);
    if (auto ran = session.wait_for_text(23, 65, "Tick 5"); !ran) return failure(ran);
    if (auto quiet = session.wait_for_quiet(); !quiet) return failure(quiet);
    std::ofstream(argv[2]) << svg_of(session.screen());
    session.send_keys("q");
    if (auto ended = session.wait_for_exit(); !ended) return failure(ended);
    std::cout << "wrote " << argv[2] << "\n";
    return 0;
}
