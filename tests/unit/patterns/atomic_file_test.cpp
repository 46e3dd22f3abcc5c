// Saving files atomically: the new content or the old, never half, and no file left over.
#include "patterns/atomic_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/textlife-save-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The names in the directory, so that a left-over new file shows.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(AtomicFileTest, NewFileGetsTheContentAndTheUmaskPermissions) {
    const mode_t old_mask = umask(022);
    const std::string error = save_file_atomically(dir_ / "field.rle", "x = 1, y = 1\no!\n");
    umask(old_mask);
    ASSERT_EQ(error, "");
    EXPECT_EQ(contents(dir_ / "field.rle"), "x = 1, y = 1\no!\n");
    EXPECT_EQ(fs::status(dir_ / "field.rle").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(entries(), std::vector<std::string>{"field.rle"});
}

TEST_F(AtomicFileTest, ReplacesAnOldFileKeepingItsPermissions) {
    { std::ofstream(dir_ / "field.rle") << "the old field, longer than the new one\n"; }
    fs::permissions(dir_ / "field.rle", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(save_file_atomically(dir_ / "field.rle", "new\n"), "");
    EXPECT_EQ(contents(dir_ / "field.rle"), "new\n");
    EXPECT_EQ(fs::status(dir_ / "field.rle").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(entries(), std::vector<std::string>{"field.rle"});
}

// A write that fails half-way (here at a file size limit, which holds for every user,
// root included) leaves the old file whole and removes the new one.
TEST_F(AtomicFileTest, FailedWriteLeavesTheOldFileWhole) {
    const std::string old_text = "the old field\n";
    { std::ofstream(dir_ / "field.rle") << old_text; }
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = save_file_atomically(dir_ / "field.rle", std::string(100, 'o'));
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(contents(dir_ / "field.rle"), old_text);
    EXPECT_EQ(entries(), std::vector<std::string>{"field.rle"});
}

TEST_F(AtomicFileTest, RefusesWhatCannotBeWritten) {
    fs::create_directory(dir_ / "sub");
    { std::ofstream(dir_ / "plain") << "a file, not a directory\n"; }
    struct RefusalCase {
        const char* name;
        fs::path path;
        std::string error;
    };
    const RefusalCase cases[] = {
        {"missing directory", dir_ / "missing" / "field.rle", "No such file or directory"},
        {"a file where the directory should be", dir_ / "plain" / "field.rle", "Not a directory"},
        {"a directory", dir_ / "sub", "Is a directory"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_file_creatable(c.path), c.error);
        EXPECT_EQ(save_file_atomically(c.path, "o!\n"), c.error);
    }
    EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
    EXPECT_EQ(contents(dir_ / "plain"), "a file, not a directory\n");
}

TEST_F(AtomicFileTest, CheckLeavesNothingBehind) {
    EXPECT_EQ(check_file_creatable(dir_ / "field.rle"), "");
    EXPECT_TRUE(fs::is_empty(dir_));
}

} // namespace
