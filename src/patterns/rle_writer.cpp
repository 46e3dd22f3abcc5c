// The RLE writer: runs sorted and merged row by row, written as count-and-tag items that
// are never split across lines.
#include "patterns/rle_writer.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

// Sorted by row, then column, with runs that overlap or touch made one.
std::vector<LiveRun> merged_runs(std::vector<LiveRun> runs) {
    std::sort(runs.begin(), runs.end(), [](const LiveRun& a, const LiveRun& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    std::vector<LiveRun> merged;
    for (const LiveRun& run : runs) {
        if (run.length <= 0) continue;
        if (!merged.empty() && merged.back().y == run.y &&
            run.x <= merged.back().x + merged.back().length) {
            LiveRun& last = merged.back();
            last.length = std::max(last.length, run.x + run.length - last.x);
        } else {
            merged.push_back(run);
        }
    }
    return merged;
}

// Gathers items into lines of at most MAX_RLE_LINE characters.
class RleLines {
  public:
    void add(int count, char tag) {
        std::string item = count == 1 ? std::string() : std::to_string(count);
        item += tag;
        if (!line_.empty() && line_.size() + item.size() > MAX_RLE_LINE) flush();
        line_ += item;
    }
    std::string finish() {
        flush();
        return std::move(text_);
    }

  private:
    void flush() {
        text_ += line_;
        text_ += '\n';
        line_.clear();
    }
    std::string text_;
    std::string line_;
};

// start, then text on the same line: no line end inside, at most limit characters in all.
std::string one_line(std::string line, std::string_view text, std::size_t limit) {
    for (char ch : text) {
        if (line.size() == limit) break;
        line += ch == '\n' || ch == '\r' ? ' ' : ch;
    }
    return line + "\n";
}

} // namespace

std::string write_rle(const Pattern& pattern, const std::vector<std::string>& comments) {
    return write_rle(pattern, RleHead{{}, comments, std::nullopt});
}

std::string write_rle(const Pattern& pattern, const RleHead& head) {
    std::string text;
    for (const std::string& line : head.lines)
        text += one_line("", line, std::string::npos);
    for (const std::string& comment : head.comments)
        text += one_line("#C ", comment, MAX_RLE_LINE);
    if (head.place) {
        text += "#CXRLE Pos=" + std::to_string(head.place->x) + "," +
                std::to_string(head.place->y) + " Gen=" + std::to_string(head.place->generation) +
                "\n";
    }
    text += "x = " + std::to_string(pattern.width) + ", y = " + std::to_string(pattern.height) +
            ", rule = B3/S23\n";

    RleLines lines;
    int row = 0;
    int column = 0;
    for (const LiveRun& run : merged_runs(pattern.runs)) {
        if (run.y > row) {
            lines.add(run.y - row, '$');
            row = run.y;
            column = 0;
        }
        if (run.x > column) lines.add(run.x - column, 'b');
        lines.add(run.length, 'o');
        column = run.x + run.length;
    }
    lines.add(1, '!');
    return text + lines.finish();
}
