// Saving files atomically: the new content or the old, never half, and no file left over.
#include "null_device.hpp"
#include "patterns/atomic_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sched.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

// The link stays a link; the file at its end, in another directory, gets the content, and
// no temporary file is left in either directory.
TEST_F(AtomicFileTest, FollowsSymbolicLinksAndKeepsThem) {
    fs::create_directory(dir_ / "games");
    fs::create_directory(dir_ / "links");
    { std::ofstream(dir_ / "games" / "field.rle") << "the old field\n"; }
    struct LinkCase {
        const char* name;
        fs::path link;
        fs::path points_to;
    };
    const LinkCase cases[] = {
        {"absolute link", dir_ / "links" / "absolute.rle", dir_ / "games" / "field.rle"},
        {"relative link", dir_ / "links" / "relative.rle", "../games/field.rle"},
        {"link to a link", dir_ / "links" / "twice.rle", "relative.rle"},
    };
    for (const LinkCase& c : cases)
        fs::create_symlink(c.points_to, c.link);
    int saves = 0;
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = "save " + std::to_string(++saves) + "\n";
        EXPECT_EQ(check_file_creatable(c.link), "");
        ASSERT_EQ(save_file_atomically(c.link, content), "");
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_EQ(fs::read_symlink(c.link), c.points_to);
        EXPECT_EQ(contents(dir_ / "games" / "field.rle"), content);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "games"), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "links"), fs::directory_iterator()), 3);
}

// As the shell's > does, a link to nothing makes the file it names.
TEST_F(AtomicFileTest, ALinkToNothingMakesItsFile) {
    fs::create_symlink("new.rle", dir_ / "field.rle");
    ASSERT_EQ(save_file_atomically(dir_ / "field.rle", "o!\n"), "");
    EXPECT_TRUE(fs::is_symlink(dir_ / "field.rle"));
    EXPECT_EQ(contents(dir_ / "new.rle"), "o!\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"field.rle", "new.rle"}));
}

TEST_F(AtomicFileTest, RefusesALoopOfLinks) {
    fs::create_symlink("b", dir_ / "a");
    fs::create_symlink("a", dir_ / "b");
    EXPECT_EQ(check_file_creatable(dir_ / "a"), "Too many levels of symbolic links");
    EXPECT_EQ(save_file_atomically(dir_ / "a", "o!\n"), "Too many levels of symbolic links");
}

// The temporary name does not grow with the saved name: a name of the longest length the
// file system takes is saved like any other.
TEST_F(AtomicFileTest, SavesUnderANameOfTheLongestLength) {
    const std::string longest(static_cast<std::size_t>(pathconf(dir_.c_str(), _PC_NAME_MAX)), 'n');
    EXPECT_EQ(check_file_creatable(dir_ / longest), "");
    ASSERT_EQ(save_file_atomically(dir_ / longest, "first\n"), "");
    ASSERT_EQ(save_file_atomically(dir_ / longest, "second\n"), "");
    EXPECT_EQ(contents(dir_ / longest), "second\n");
    EXPECT_EQ(entries(), std::vector<std::string>{longest});
}

// Replacing is by rename: the other names of a hard-linked file keep the old content.
TEST_F(AtomicFileTest, AHardLinkedFileIsReplacedUnderThisNameOnly) {
    { std::ofstream(dir_ / "field.rle") << "old\n"; }
    fs::create_hard_link(dir_ / "field.rle", dir_ / "other.rle");
    ASSERT_EQ(save_file_atomically(dir_ / "field.rle", "new\n"), "");
    EXPECT_EQ(contents(dir_ / "field.rle"), "new\n");
    EXPECT_EQ(contents(dir_ / "other.rle"), "old\n");
}

// A FIFO is written into, not replaced: its reader gets the content, and it stays a FIFO.
TEST_F(AtomicFileTest, WritesIntoAFifo) {
    const fs::path fifo = dir_ / "field.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(check_file_creatable(fifo), "");
    // The reader is there first, and never waits: a save that went elsewhere fails here.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(save_file_atomically(fifo, "x = 1, y = 1\no!\n"), "");
    char got[64] = {};
    EXPECT_EQ(read(reader, got, sizeof got - 1), 16);
    close(reader);
    EXPECT_EQ(std::string(got), "x = 1, y = 1\no!\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entries(), std::vector<std::string>{"field.fifo"});
}

// The save comes as the program ends: a FIFO nobody reads is given up after a while, said.
TEST_F(AtomicFileTest, GivesUpOnAFifoNobodyReads) {
    const fs::path fifo = dir_ / "field.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(save_file_atomically(fifo, "o!\n"), "No such device or address");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// As in --save >(gzip > field.rle.gz): the name of a pipe's end, written into.
TEST_F(AtomicFileTest, WritesIntoAPipeByItsDescriptorsName) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string name = "/dev/fd/" + std::to_string(ends[1]);
    EXPECT_EQ(check_file_creatable(name), "");
    ASSERT_EQ(save_file_atomically(name, "o!\n"), "");
    close(ends[1]);
    char got[16] = {};
    EXPECT_EQ(read(ends[0], got, sizeof got), 3);
    close(ends[0]);
    EXPECT_EQ(std::string(got), "o!\n");
}

// A character device is written into and stays one: the null device, made here where device
// nodes may be made (a fault could then replace only this one), else reached through a link.
TEST_F(AtomicFileTest, WritesIntoACharacterDevice) {
    const fs::path device = dir_ / "null";
    if (!make_null_device(device)) fs::create_symlink("/dev/null", device);
    EXPECT_EQ(check_file_creatable(device), "");
    EXPECT_EQ(save_file_atomically(device, "o!\n"), "");
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(entries(), std::vector<std::string>{"null"});
}

// The temporary names this program gives its new files: ".textlife-" and six letters.
bool is_our_temporary(const std::string& name) {
    constexpr std::string_view PREFIX = ".textlife-";
    return name.size() == PREFIX.size() + 6 && name.starts_with(PREFIX) &&
           std::all_of(name.begin() + PREFIX.size(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// What happened in a directory to the names of temporary files, as inotify saw it.
struct TemporaryEvents {
    int named = 0;   // a temporary name made
    int written = 0; // data written to a file while it bore a temporary name
    int renamed = 0; // a temporary name renamed away
};

TemporaryEvents temporary_events(int inotify_fd) {
    TemporaryEvents seen;
    alignas(inotify_event) char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(inotify_fd, buffer, sizeof buffer);
        if (n <= 0) return seen;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0 || !is_our_temporary(event->name)) continue;
            if (event->mask & IN_CREATE) ++seen.named;
            if (event->mask & (IN_MODIFY | IN_CLOSE_WRITE)) ++seen.written;
            if (event->mask & IN_MOVED_FROM) ++seen.renamed;
        }
    }
}

// Killed at any moment while it saves again and again, the saver leaves the old content
// or the new, whole, and (but for a kill in the instant between naming the new file and
// renaming it) no temporary file. How often a kill lands in that instant depends on how
// the machine schedules the saver, so what is checked is what holds at every kill: the
// file whole, and anything left over a temporary of ours, whole as well, for it is named
// only once written. That nothing is written while a temporary name exists, which keeps
// the instant an instant, is watched through inotify. A temporary named from the start
// is written under its name, and most kills leave it half written.
TEST_F(AtomicFileTest, AKillLeavesAWholeFileAndHardlyEverATemporaryOne) {
    const fs::path field = dir_ / "field.rle";
    const std::string first(1 << 20, 'a');
    const std::string second(2 << 20, 'b');
    ASSERT_EQ(save_file_atomically(field, first), "");

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir_.c_str(),
                                IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM),
              0);
    constexpr int SAVES = 4;
    for (int save = 0; save < SAVES; ++save)
        ASSERT_EQ(save_file_atomically(field, save % 2 ? first : second), "");
    const TemporaryEvents seen = temporary_events(watch);
    close(watch);
    EXPECT_EQ(seen.named, SAVES);
    EXPECT_EQ(seen.written, 0) << "data written to a file under a temporary name";
    EXPECT_EQ(seen.renamed, SAVES);

    std::mt19937 random(21);
    constexpr int KILLS = 100;
    int left_over = 0;
    for (int kill_number = 0; kill_number < KILLS; ++kill_number) {
        const pid_t saver = fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            for (int save = 0;; ++save)
                save_file_atomically(field, save % 2 ? first : second);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 10000));
        kill(saver, SIGKILL);
        waitpid(saver, nullptr, 0);
        const std::string now = contents(field);
        ASSERT_TRUE(now == first || now == second) << now.size() << " bytes";
        for (const std::string& name : entries()) {
            if (name == "field.rle") continue;
            ++left_over;
            EXPECT_TRUE(is_our_temporary(name)) << name;
            const std::string kept = contents(dir_ / name);
            EXPECT_TRUE(kept == first || kept == second)
                << name << " left with " << kept.size() << " bytes";
            fs::remove(dir_ / name);
        }
    }
    RecordProperty("temporaries_left", left_over);
    std::printf("temporaries left by %d kills: %d\n", KILLS, left_over);
}

// A replaced file keeps its mode exactly: execute bits, a group's own bits and the
// set-group-ID bit too, not only the read and write bits.
TEST_F(AtomicFileTest, AReplacedFileKeepsItsModeExactly) {
    const fs::path field = dir_ / "field.rle";
    for (const mode_t mode : {0754, 0700, 02640, 0604}) {
        SCOPED_TRACE(std::to_string(mode));
        { std::ofstream(field) << "old\n"; }
        ASSERT_EQ(chmod(field.c_str(), mode), 0);
        struct stat before {};
        ASSERT_EQ(stat(field.c_str(), &before), 0);
        ASSERT_EQ(before.st_mode & 07777, mode) << "the file system would not take the mode";
        ASSERT_EQ(save_file_atomically(field, "new\n"), "");
        struct stat after {};
        ASSERT_EQ(stat(field.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(contents(field), "new\n");
        fs::remove(field);
    }
}

// Writes text to a file, as /proc's files want it: at once, whole.
bool write_proc_file(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool wrote = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return wrote;
}

// A mount namespace of this process's own, where mounts touch nobody else: as root, or as
// any user through a user namespace of its own, where it is root. False where the system
// allows neither.
bool enter_own_mount_namespace() {
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        if (!write_proc_file("/proc/self/setgroups", "deny") ||
            !write_proc_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !write_proc_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A rename that fails, here onto a mount point (another file bind-mounted over the saved
// one, in a mount namespace of the test's own), is reported in the system's words; the file
// keeps its old content and no temporary file stays behind.
TEST_F(AtomicFileTest, AFailedRenameIsReportedAndLeavesNoTemporaryFile) {
    const fs::path field = dir_ / "field.rle";
    const fs::path cover = dir_ / "cover.rle";
    { std::ofstream(field) << "old\n"; }
    { std::ofstream(cover) << "the file mounted over it\n"; }
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    constexpr int CANNOT_MOUNT = 77;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        if (!enter_own_mount_namespace() ||
            mount(cover.c_str(), field.c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(CANNOT_MOUNT);
        const std::string error = save_file_atomically(field, "new\n");
        [[maybe_unused]] const ssize_t wrote = write(report[1], error.data(), error.size());
        _exit(0);
    }
    close(report[1]);
    std::string error;
    char chunk[256];
    for (ssize_t got; (got = read(report[0], chunk, sizeof chunk)) > 0;)
        error.append(chunk, static_cast<std::size_t>(got));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == CANNOT_MOUNT)
        GTEST_SKIP() << "no mount namespace of our own here, as root or through a user namespace";
    EXPECT_EQ(error, "Device or resource busy");
    EXPECT_EQ(contents(field), "old\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"cover.rle", "field.rle"}));
}

} // namespace
