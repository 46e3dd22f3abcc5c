// Reading a pattern file: bounded in size, any kind of file that can be read.
#include "patterns/pattern_file.hpp"

#include "patterns/pattern_reader.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

PatternResult system_failure() {
    PatternResult result;
    result.error = std::strerror(errno);
    return result;
}

} // namespace

PatternResult read_pattern_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return system_failure();
    // One byte beyond the limit tells a file at the limit from a larger one.
    std::string text(MAX_PATTERN_FILE_BYTES + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = read(fd, text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const PatternResult failed = system_failure();
            close(fd);
            return failed;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    close(fd);
    text.resize(filled);
    return read_pattern(text);
}
