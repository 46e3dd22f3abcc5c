// Entry point of the web page's build: the same command line and start pattern as the
// terminal's program (the page hands over the pattern file opened), then the page beneath
// the console and the game.
#include "app/field_save.hpp"
#include "app/play.hpp"
#include "patterns/pattern_reader.hpp"
#include "web/page_host.hpp"

#include <emscripten.h>

#include <string>
#include <vector>

namespace {

// The loaded file's name, author and comment lines, which its save keeps.
std::vector<std::string> start_notes;

std::string saved_field() {
    return field_rle(start_notes);
}

} // namespace

// The most of a pattern file the readers take, and one byte more tells a larger one: all
// of a dropped file the page needs to hand over.
extern "C" EMSCRIPTEN_KEEPALIVE int pattern_file_limit() {
    return static_cast<int>(MAX_PATTERN_FILE_BYTES);
}

int main(int argc, char** argv) {
    return play_from_command_line(argc, argv, [](const StartState& start) {
        start_notes = start.notes;
        start_page(saved_field);
    });
}
