// Saving the field as RLE when the game ends.
#pragma once

#include <string>

// From now on, every end of the program but a crash writes the field to path, once the
// terminal is restored; a failure is said on standard error and turns status 0 into 1.
void save_field_at_exit(const std::string& path);
