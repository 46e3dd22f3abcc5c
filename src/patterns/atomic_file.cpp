// Saving where the user points: a file replaced in one step through a new file in its
// directory, a FIFO or a character device written into as it is.
#include "patterns/atomic_file.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string error_text() {
    return std::strerror(errno);
}

// The directory part of path; "." when path has none.
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// As many links as the system itself follows before it gives up (ELOOP).
constexpr int MAX_LINKS = 40;

// The name that is not a symbolic link at the end of path's chain of links, or "" with
// errno set. A link that points nowhere gives the name it points to, so the save creates
// the file there, as the shell's > does.
std::string follow_links(std::string path) {
    for (int followed = 0; followed <= MAX_LINKS; ++followed) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        std::vector<char> target(static_cast<std::size_t>(status.st_size) + 2);
        const ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
        if (length < 0) return "";
        const std::string next(target.data(), static_cast<std::size_t>(length));
        path = next.starts_with('/') || path.find('/') == std::string::npos
                   ? next
                   : directory_of(path) + "/" + next;
    }
    errno = ELOOP;
    return "";
}

// Where and how a save goes.
struct SaveTarget {
    // The file to write, links followed when it is replaced.
    std::string path;
    // Written into as it is (a FIFO, a character device, a descriptor's file that has no
    // name of its own) rather than replaced.
    bool written_into = false;
    // Why it cannot be saved to; "" when it can.
    std::string refusal;
};

SaveTarget target_of(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        if (errno != ENOENT) return {path, false, error_text()};
        // Nothing there, or a link to nothing: the file is made where the chain ends.
        std::string end = follow_links(path);
        if (end.empty()) return {path, false, error_text()};
        return {end, false, ""};
    }
    if (S_ISDIR(status.st_mode)) return {path, false, std::strerror(EISDIR)};
    if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) return {path, true, ""};
    if (!S_ISREG(status.st_mode)) return {path, false, "not a file, FIFO or character device"};
    // A file reached through /dev/fd/N after it lost its name leads to a name that is
    // not it; it is written into, as nothing else would reach it.
    const std::string end = follow_links(path);
    struct stat end_status {};
    const bool same_file = !end.empty() && stat(end.c_str(), &end_status) == 0 &&
                           end_status.st_dev == status.st_dev && end_status.st_ino == status.st_ino;
    if (!same_file) return {path, true, ""};
    return {end, false, ""};
}

// What keeps a file from being written: one the user may not write is not replaced
// through its directory either, as that would go round its permissions.
std::string write_refusal(const std::string& path) {
    if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0) return error_text();
    return "";
}

// The permissions the saved file gets: those of the file it replaces, or those a new file
// gets from the umask.
mode_t saved_mode(const std::string& path) {
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t wrote = write(fd, content.data(), content.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return false;
        content.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// Temporary names in a directory are this and six letters: short, so that they fit
// wherever the saved name fits, whatever its length.
constexpr std::string_view TEMPORARY_PREFIX = "/.textlife-";

std::string temporary_name(const std::string& directory) {
    static std::minstd_rand random(std::random_device{}());
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = directory + std::string(TEMPORARY_PREFIX);
    for (int i = 0; i < 6; ++i)
        name += LETTERS[random() % (sizeof LETTERS - 1)];
    return name;
}

// The same for mkostemp, which fills in the six letters itself.
std::string temporary_template(const std::string& directory) {
    return directory + std::string(TEMPORARY_PREFIX) + "XXXXXX";
}

// An unnamed new file in directory (O_TMPFILE), or -1: errno is EOPNOTSUPP (or EISDIR
// from older kernels) where the file system has no unnamed files.
int open_unnamed(const std::string& directory, mode_t mode) {
    return open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

bool has_no_unnamed_files(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Gives the unnamed file fd a temporary name in directory; "" with errno set when it
// cannot. Through /proc first, as any user may; through the descriptor itself where
// /proc is missing, which takes privilege.
std::string link_unnamed(int fd, const std::string& directory) {
    const std::string proc_path = "/proc/self/fd/" + std::to_string(fd);
    for (int tries = 0; tries < 100; ++tries) {
        const std::string name = temporary_name(directory);
        if (linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno == EEXIST) continue;
        if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return name;
        if (errno != EEXIST) return "";
    }
    return "";
}

// Writes content to fd with the file's mode and flushes it to the disk.
std::string fill(int fd, std::string_view content, mode_t mode) {
    if (!write_all(fd, content) || fchmod(fd, mode) != 0 || fsync(fd) != 0) return error_text();
    return "";
}

// Renames the named new file over path, or removes it; then flushes the directory so the
// rename itself reaches the disk (a failure there leaves the new file in place, so it is
// not reported).
std::string put_in_place(const std::string& name, const std::string& path) {
    if (rename(name.c_str(), path.c_str()) != 0) {
        const std::string error = error_text();
        unlink(name.c_str());
        return error;
    }
    const int directory = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return "";
}

// The file system's unnamed files: the data written and flushed with no name, then named
// and renamed over path at once, so a kill at any moment leaves nothing but a moment's
// name. False (nothing done) where the file system has none or it cannot be named.
bool replace_through_unnamed(const std::string& path, std::string_view content, mode_t mode,
                             std::string& error) {
    const int fd = open_unnamed(directory_of(path), mode);
    if (fd < 0 && has_no_unnamed_files(errno)) return false;
    if (fd < 0) {
        error = error_text();
        return true;
    }
    error = fill(fd, content, mode);
    if (!error.empty()) {
        close(fd);
        return true;
    }
    // Named and renamed with nothing between, so the name lives for an instant.
    const std::string name = link_unnamed(fd, directory_of(path));
    if (!name.empty()) error = put_in_place(name, path);
    close(fd);
    // Without /proc and without the privilege to link the descriptor itself the unnamed
    // file cannot be named; it goes with its descriptor, and a named one is made instead.
    return !name.empty();
}

// Elsewhere, a named new file from the start, renamed over path as soon as it is flushed.
std::string replace_through_named(const std::string& path, std::string_view content, mode_t mode) {
    std::string name = temporary_template(directory_of(path));
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return error_text();
    std::string error = fill(fd, content, mode);
    if (close(fd) != 0 && error.empty()) error = error_text();
    if (!error.empty()) {
        unlink(name.c_str());
        return error;
    }
    return put_in_place(name, path);
}

// How long a save waits for a FIFO's reader before it gives up.
constexpr auto FIFO_READER_WAIT = std::chrono::seconds(5);

// Opens a FIFO or a device to write into it. A FIFO nobody reads is waited for a while
// rather than for ever, since the save runs as the program ends.
int open_to_write_into(const std::string& path) {
    const auto give_up = std::chrono::steady_clock::now() + FIFO_READER_WAIT;
    for (;;) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            // Writes block again as usual once it is open.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO || std::chrono::steady_clock::now() >= give_up) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// While a save writes into a FIFO or a device, which may keep it waiting (for a reader, or
// for one that reads), the signals that end a program take their default action, so that a
// user who tires of the wait ends it by one at once: the program's own handlers only note a
// signal for later. A signal the program ignores (as under nohup) stays ignored.
class EndingSignalsAtOnce {
  public:
    EndingSignalsAtOnce() {
        for (std::size_t index = 0; index < std::size(SIGNALS); ++index) {
            struct sigaction taken_over {};
            taken_over.sa_handler = SIG_DFL;
            sigemptyset(&taken_over.sa_mask);
            sigaction(SIGNALS[index], nullptr, &saved_[index]);
            if (saved_[index].sa_handler != SIG_IGN)
                sigaction(SIGNALS[index], &taken_over, nullptr);
        }
    }
    ~EndingSignalsAtOnce() {
        for (std::size_t index = 0; index < std::size(SIGNALS); ++index)
            sigaction(SIGNALS[index], &saved_[index], nullptr);
    }
    EndingSignalsAtOnce(const EndingSignalsAtOnce&) = delete;
    EndingSignalsAtOnce& operator=(const EndingSignalsAtOnce&) = delete;

  private:
    static constexpr int SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
    struct sigaction saved_[std::size(SIGNALS)]{};
};

std::string write_into(const std::string& path, std::string_view content) {
    const EndingSignalsAtOnce at_once;
    const int fd = open_to_write_into(path);
    if (fd < 0) return error_text();
    // A file reached through a descriptor's name loses what it held; a FIFO or a device
    // takes no truncation.
    struct stat status {};
    std::string error;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ftruncate(fd, 0) != 0)
        error = error_text();
    if (error.empty() && !write_all(fd, content)) error = error_text();
    if (close(fd) != 0 && error.empty()) error = error_text();
    return error;
}

} // namespace

std::string save_file_atomically(const std::string& path, std::string_view content) {
    const SaveTarget target = target_of(path);
    if (!target.refusal.empty()) return target.refusal;
    if (std::string refusal = write_refusal(target.path); !refusal.empty()) return refusal;
    if (target.written_into) return write_into(target.path, content);
    const mode_t mode = saved_mode(target.path);
    std::string error;
    if (replace_through_unnamed(target.path, content, mode, error)) return error;
    return replace_through_named(target.path, content, mode);
}

std::string check_file_creatable(const std::string& path) {
    const SaveTarget target = target_of(path);
    if (!target.refusal.empty()) return target.refusal;
    if (std::string refusal = write_refusal(target.path); !refusal.empty()) return refusal;
    // A FIFO is not opened now: that would take its reader's place or wait for one.
    if (target.written_into) return "";
    const std::string directory = directory_of(target.path);
    int fd = open_unnamed(directory, 0600);
    if (fd >= 0) {
        close(fd);
        return "";
    }
    if (!has_no_unnamed_files(errno)) return error_text();
    std::string name = temporary_template(directory);
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return error_text();
    close(fd);
    unlink(name.c_str());
    return "";
}
