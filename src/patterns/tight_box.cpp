// Cells gathered at a file's own coordinates and moved into the box they fill.
#include "formats.hpp"

#include <algorithm>

void TightBox::add(int x, int y, int length) {
    const int right = x + length - 1;
    if (runs_.empty()) {
        left_ = x;
        top_ = y;
        right_ = right;
        bottom_ = y;
    }
    left_ = std::min(left_, x);
    top_ = std::min(top_, y);
    right_ = std::max(right_, right);
    bottom_ = std::max(bottom_, y);
    runs_.push_back({x, y, length});
}

Pattern TightBox::pattern() const {
    Pattern pattern;
    if (runs_.empty()) return pattern;
    // Coordinates stay within a few MAX_PATTERN_NUMBER either way, so the sides fit an int.
    pattern.width = right_ - left_ + 1;
    pattern.height = bottom_ - top_ + 1;
    pattern.runs.reserve(runs_.size());
    for (const LiveRun& run : runs_)
        pattern.runs.push_back({run.x - left_, run.y - top_, run.length});
    return pattern;
}
