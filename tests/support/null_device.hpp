// A null device of the test's own, made where the test may make device nodes.
#pragma once

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Makes a character device at path that is the null device, open to all, and says whether
// it could. Whether a device node may be made is found out by trying, not told by the user
// id: root in a user namespace (unshare -r, rootless containers) is refused, and under
// fakeroot the call pretends and leaves a plain file, told apart here because it keeps what
// is written to it, where the null device stays empty. Nothing is left where it fails.
inline bool make_null_device(const std::string& path) {
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return false;
    bool works = false;
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat after {};
        works = write(fd, "x", 1) == 1 && fstat(fd, &after) == 0 && after.st_size == 0;
        close(fd);
    }
    // mknod applies the umask: the device is opened to all as the null device is.
    if (works) works = chmod(path.c_str(), 0666) == 0;
    if (!works) unlink(path.c_str());
    return works;
}
