// Every key spelling recorded from real terminals (tests/terminal_keys) decodes to the PC
// keys its data file says the game must get.
#include "input/key_decoder.hpp"

#include "spelled_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

// Failure messages show keys as the data files write them.
void PrintTo(const PcKey& key, std::ostream* os) {
    if (key.extended()) {
        *os << "0 " << int(key.scan);
    } else {
        *os << int(key.code);
    }
}

namespace {

using Keys = std::vector<PcKey>;

// One line of a data file: key | bytes in hex, "-" or "kept" | PC keys.
struct Recording {
    std::string where; // file:line, for the failure message
    std::string key;
    std::string bytes;
    Keys keys;
};

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::stringstream stream(text);
    for (std::string field; std::getline(stream, field, separator);)
        fields.push_back(trimmed(field));
    return fields;
}

std::optional<std::string> parse_bytes(const std::string& hex) {
    std::string bytes;
    for (const std::string& pair : split(hex, ' ')) {
        if (pair.size() != 2 || !std::isxdigit(static_cast<unsigned char>(pair[0])) ||
            !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return std::nullopt;
        bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
    }
    return bytes;
}

// "97, 98" is two ordinary keys, "0 72" one extended key, "-" none.
std::optional<Keys> parse_keys(const std::string& text) {
    Keys keys;
    if (text == "-") return keys;
    for (const std::string& key : split(text, ',')) {
        const std::vector<std::string> codes = split(key, ' ');
        try {
            if (codes.size() == 1) {
                keys.push_back(ordinary_key(static_cast<std::uint8_t>(std::stoi(codes[0]))));
            } else if (codes.size() == 2 && codes[0] == "0") {
                keys.push_back(extended_key(static_cast<std::uint8_t>(std::stoi(codes[1]))));
            } else {
                return std::nullopt;
            }
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return keys;
}

std::vector<std::filesystem::path> data_files() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(TERMINAL_KEYS_DIR)) {
        if (entry.path().extension() == ".keys") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.stem() < b.stem(); });
    return files;
}

// The spellings a terminal sends; lines that do not parse are failures of their own.
std::vector<Recording> recordings(const std::filesystem::path& file) {
    std::vector<Recording> found;
    std::ifstream in(file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        const std::string where = file.filename().string() + ":" + std::to_string(number);
        const std::vector<std::string> fields = split(line, '|');
        if (fields.size() != 3) {
            ADD_FAILURE() << where << ": not three fields: " << line;
            continue;
        }
        if (fields[1] == "-" || fields[1] == "kept") continue;
        const std::optional<std::string> bytes = parse_bytes(fields[1]);
        const std::optional<Keys> keys = parse_keys(fields[2]);
        if (!bytes || !keys) {
            ADD_FAILURE() << where << ": bytes or PC keys unreadable: " << line;
            continue;
        }
        found.push_back({where, fields[0], *bytes, *keys});
    }
    return found;
}

// The bytes as they arrive, then the quiet after them that settles a lone Esc. A key is
// never taken for an answer of the terminal.
Keys decode(const std::string& bytes) {
    const HostClock::time_point start{};
    KeyDecoder decoder(start);
    DecodedInputs decoded;
    decoder.feed(bytes, decoded);
    decoder.advance(start + ESC_TIMEOUT, decoded);
    Keys keys;
    for (const DecodedInput& item : decoded) {
        if (const PcKey* key = std::get_if<PcKey>(&item)) {
            keys.push_back(*key);
        } else {
            ADD_FAILURE() << "decoded as an answer: "
                          << spelled(std::get<TerminalAnswer>(item).bytes);
        }
    }
    return keys;
}

TEST(RecordedKeys, EveryTerminalOfTheSuiteHasItsRecording) {
    std::vector<std::string> names;
    for (const auto& file : data_files())
        names.push_back(file.stem().string());
    const std::vector<std::string> expected = {
        "Eterm",  "alacritty",      "gnome-terminal", "kitty",        "konsole",    "lxterminal",
        "mlterm", "pterm",          "qterminal",      "sakura",       "st",         "terminator",
        "urxvt",  "xfce4-terminal", "xterm",          "xterm+screen", "xterm+tmux", "zutty"};
    EXPECT_EQ(names, expected);
}

TEST(RecordedKeys, EverySpellingDecodesToItsPcKeys) {
    std::size_t checked = 0;
    for (const auto& file : data_files()) {
        for (const Recording& r : recordings(file)) {
            SCOPED_TRACE(r.where + " " + r.key + " " + spelled(r.bytes));
            EXPECT_EQ(decode(r.bytes), r.keys);
            ++checked;
        }
    }
    // Each file holds well over a hundred keys that reach the game.
    EXPECT_GT(checked, 18u * 100u);
}

} // namespace
