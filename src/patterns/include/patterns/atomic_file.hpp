// Writing a file so that a reader sees the old file or the new one, never half of either.
#pragma once

#include <string>
#include <string_view>

// Writes content to a new file in path's directory, flushes it to the disk and renames it
// over path; on any failure the new file is removed and whatever path held is left whole.
// Returns what went wrong (the system's words), or an empty string. A directory or a file
// the user may not write is not replaced. A file that existed keeps its permissions;
// a new one gets the usual ones for the user's umask.
std::string save_file_atomically(const std::string& path, std::string_view content);

// Whether save_file_atomically could write path now: its directory takes a new file, and
// path is not a directory nor a file the user may not write. Leaves nothing behind.
// Returns what is wrong, or "".
std::string check_file_creatable(const std::string& path);
