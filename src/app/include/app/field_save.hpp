// Saving the field as RLE when the game ends.
#pragma once

#include <string>
#include <vector>

// From now on, every end of the program but a crash writes the field to path, once the
// terminal is restored; a failure is said on standard error and turns status 0 into 1.
// The save opens with Golly's extended header, which gives the generation and places the
// field on Golly's bounded 75x20 plane (B3/S23:P75,20), whose cells run from -37,-10 to
// 37,9; then the notes (the loaded file's "#N", "#O" and "#C" lines), as many as keep the
// save within the size a pattern file may have; then the header with that plane's rule.
void save_field_at_exit(const std::string& path, const std::vector<std::string>& notes = {});
// The RLE text such a save writes for the field as it stands now.
std::string field_rle(const std::vector<std::string>& notes = {});
