// Pattern files read from disk: the system's reason when a file cannot be read, and the
// size limit applied before the content is looked at.
#include "patterns/pattern_file.hpp"
#include "patterns/pattern_reader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(PatternFile, ReadsOrGivesTheReason) {
    char name[] = "/tmp/textlife-pattern-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const fs::path dir = name;
    { std::ofstream(dir / "glider.rle") << "x = 3, y = 3\nbo$2bo$3o!\n"; }
    { std::ofstream(dir / "huge.cells") << std::string(MAX_PATTERN_FILE_BYTES + 1, '.'); }

    struct FileCase {
        const char* name;
        fs::path path;
        std::string error;
    };
    const FileCase cases[] = {
        {"a pattern", dir / "glider.rle", ""},
        {"a missing file", dir / "missing.rle", "No such file or directory"},
        {"a directory", dir, "Is a directory"},
        {"a file over the limit", dir / "huge.cells",
         "the file is larger than 1 MB (1048576 bytes)"},
        // Endless, yet only the limit and one byte more are read.
        {"an endless device", "/dev/zero", "the file is larger than 1 MB (1048576 bytes)"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PatternResult read = read_pattern_file(c.path);
        EXPECT_EQ(read.error, c.error);
        if (read.ok()) {
            EXPECT_EQ(read.pattern.runs.size(), 3u); // bo, 2bo, 3o
        }
    }
    fs::remove_all(dir);
}

} // namespace
