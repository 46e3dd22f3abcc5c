// Saving through a new file in the same directory, flushed, then renamed over the old one.
#include "patterns/atomic_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string error_text() {
    return std::strerror(errno);
}

// The directory part of path, for flushing the rename; "." when path has none.
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A new, empty file beside path, named path with a unique suffix so it lands in the same
// directory and the rename stays within one file system. Returns its descriptor or -1.
int create_beside(const std::string& path, std::vector<char>& name) {
    const std::string pattern = path + ".XXXXXX";
    name.assign(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkostemp(name.data(), O_CLOEXEC);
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

// What keeps path itself from being replaced: being a directory, or a file the user may
// not write (replacing it through the directory would go round its permissions).
std::string path_refusal(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return "";
    if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
    if (access(path.c_str(), W_OK) != 0) return error_text();
    return "";
}

} // namespace

std::string save_file_atomically(const std::string& path, std::string_view content) {
    if (std::string refusal = path_refusal(path); !refusal.empty()) return refusal;
    const mode_t mode = saved_mode(path);
    std::vector<char> name;
    const int fd = create_beside(path, name);
    if (fd < 0) return error_text();

    std::string error;
    if (!write_all(fd, content)) {
        error = error_text();
    } else if (fchmod(fd, mode) != 0) {
        error = error_text();
    } else if (fsync(fd) != 0) {
        error = error_text();
    }
    if (close(fd) != 0 && error.empty()) error = error_text();
    if (error.empty() && rename(name.data(), path.c_str()) != 0) error = error_text();
    if (!error.empty()) {
        unlink(name.data());
        return error;
    }
    // The rename itself reaches the disk when the directory is flushed; a failure here
    // leaves the new file in place, so it is not reported.
    const int directory = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return "";
}

std::string check_file_creatable(const std::string& path) {
    if (std::string refusal = path_refusal(path); !refusal.empty()) return refusal;
    std::vector<char> name;
    const int fd = create_beside(path, name);
    if (fd < 0) return error_text();
    close(fd);
    unlink(name.data());
    return "";
}
