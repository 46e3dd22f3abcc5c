// Saving where the user points: a file so that a reader sees the old file or the new one,
// never half of either; a FIFO or a device by writing into it.
#pragma once

#include <string>
#include <string_view>

// Saves content to path. A file (or nothing yet) is replaced in one step: the content goes
// into a new file in its directory, unnamed where the file system allows it (O_TMPFILE)
// so that a kill leaves nothing behind, else under a short temporary name; it is flushed
// to the disk and renamed over path. A symbolic link is followed to its end, and the file
// there is replaced in its own directory, the link kept. A hard-linked file is replaced
// under this name only: its other names keep the old content. A FIFO, a character device
// or a descriptor's file that has no name of its own (/dev/fd/N) is written into as it is,
// a FIFO's reader waited for a few seconds; meanwhile SIGHUP, SIGINT, SIGQUIT and SIGTERM
// end the program at once, by their default action. On any failure the new file is removed and
// whatever path held is left whole. Returns what went wrong (the system's words), or an
// empty string. A directory, a block device or a file the user may not write is not
// replaced. A file that existed keeps its permissions; a new one gets the usual ones for
// the user's umask.
std::string save_file_atomically(const std::string& path, std::string_view content);

// Whether save_file_atomically could write path now: the file's directory takes a new
// file, and path is not a directory nor a file the user may not write. A FIFO is not
// opened, so its reader is left for the save. Leaves nothing behind. Returns what is
// wrong, or "".
std::string check_file_creatable(const std::string& path);
