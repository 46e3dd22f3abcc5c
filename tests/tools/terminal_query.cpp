// Asks the terminal it runs in for the state a program may change and must give back:
// cursor shape, cursor colour, cursor shown, cursor blink, metaSendsEscape. Writes the
// replies, as they came, to a file, so two calls around a program can be compared.
#include "raw_terminal.hpp"
#include "read_until.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// Every query goes out at once; the device attributes query comes last because every
// terminal answers it, and answers in order, so its reply means all replies are in.
constexpr std::string_view QUERIES = "\x1bP$q q\x1b\\" // DECRQSS for DECSCUSR: cursor shape
                                     "\x1b]12;?\x1b\\" // OSC 12 query: cursor colour
                                     "\x1b[?25$p"      // DECRQM 25: cursor shown
                                     "\x1b[?12$p"      // DECRQM 12: cursor blinking
                                     "\x1b[?1036$p"    // DECRQM 1036: metaSendsEscape
                                     "\x1b[c";         // DA1: primary device attributes

// A terminal that answers nothing at all is not waited for longer than this.
constexpr std::chrono::milliseconds GIVE_UP{2000};

// The DA1 reply is CSI ? ... c; nothing else the queries bring ends so.
bool has_device_attributes(const std::string& replies) {
    const std::size_t start = replies.rfind("\x1b[?");
    if (start == std::string::npos) return false;
    for (std::size_t i = start + 3; i < replies.size(); ++i) {
        const char c = replies[i];
        if (c == 'c') return true;
        if (!(c >= '0' && c <= '9') && c != ';') return false;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: terminal_query REPLIES\n");
        return 2;
    }
    RawTerminal raw;
    if (!raw.active()) {
        std::fprintf(stderr, "terminal_query: standard input is not a terminal\n");
        return 1;
    }
    // Eterm knows no DCS and prints the request's text ("$q q") where the cursor stands.
    const char* term = std::getenv("TERM");
    std::string_view queries = QUERIES;
    if (term != nullptr && std::string_view(term).starts_with("Eterm"))
        queries.remove_prefix(queries.find("\x1b]12;"));
    if (write(STDOUT_FILENO, queries.data(), queries.size()) != ssize_t(queries.size())) return 1;

    std::string replies;
    read_input_until(
        GIVE_UP, [&replies] { return has_device_attributes(replies); },
        [&replies](std::string_view bytes) { replies.append(bytes); });

    // A terminal that does not know a query may show it as text (pterm shows the DCS's
    // "$q q"): the row is erased again for what the shell writes next.
    constexpr std::string_view ERASE_ROW = "\r\x1b[2K"; // CR, EL 2
    if (write(STDOUT_FILENO, ERASE_ROW.data(), ERASE_ROW.size()) != ssize_t(ERASE_ROW.size()))
        return 1;

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fwrite(replies.data(), 1, replies.size(), out);
    std::fclose(out);
    return has_device_attributes(replies) ? 0 : 1;
}
