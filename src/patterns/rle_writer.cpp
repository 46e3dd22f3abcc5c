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

bool is_continuation_byte(char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) == 0x80;
}

// start, then text on the same line: no line end inside, at most limit bytes in all, and
// a cut never inside a UTF-8 character.
std::string one_line(std::string line, std::string_view text, std::size_t limit) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (line.size() == limit) {
            if (is_continuation_byte(text[at])) {
                while (!line.empty() && is_continuation_byte(line.back()))
                    line.pop_back();
                if (!line.empty()) line.pop_back();
            }
            break;
        }
        line += text[at] == '\n' || text[at] == '\r' ? ' ' : text[at];
    }
    return line + "\n";
}

// The runs of the pattern, row by row, ended by '!'.
std::string runs_text(const Pattern& pattern) {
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
    return lines.finish();
}

// The lines and comments of the head, as many as fit in room bytes, and then a comment that
// says how many did not.
std::string head_lines(const RleHead& head, std::size_t room) {
    std::vector<std::string> all;
    for (const std::string& line : head.lines)
        all.push_back(one_line("", line, MAX_KEPT_LINE));
    for (const std::string& comment : head.comments)
        all.push_back(one_line("#C ", comment, MAX_RLE_LINE));
    std::size_t total = 0;
    for (const std::string& line : all)
        total += line.size();
    if (total <= room) {
        std::string text;
        for (const std::string& line : all)
            text += line;
        return text;
    }
    const auto note = [&](std::size_t left_out) {
        return "#C " + std::to_string(left_out) + " lines of comments left out to keep the file " +
               "within " + std::to_string(head.max_size) + " bytes\n";
    };
    // Room for the note, whatever the count it gives.
    const std::size_t note_room = note(all.size()).size();
    std::string text;
    std::size_t kept = 0;
    while (kept < all.size() && text.size() + all[kept].size() + note_room <= room)
        text += all[kept++];
    return text + note(all.size() - kept);
}

} // namespace

std::string write_rle(const Pattern& pattern, const std::vector<std::string>& comments) {
    return write_rle(pattern, RleHead{{}, comments, std::nullopt});
}

std::string write_rle(const Pattern& pattern, const RleHead& head) {
    std::string place;
    std::string rule = "B3/S23";
    if (head.place) {
        place = "#CXRLE Pos=" + std::to_string(head.place->x) + "," +
                std::to_string(head.place->y) + " Gen=" + std::to_string(head.place->generation) +
                "\n";
        rule += ":P" + std::to_string(PLANE_WIDTH) + "," + std::to_string(PLANE_HEIGHT);
    }
    const std::string tail = "x = " + std::to_string(pattern.width) +
                             ", y = " + std::to_string(pattern.height) + ", rule = " + rule + "\n" +
                             runs_text(pattern);
    const std::size_t fixed = place.size() + tail.size();
    const std::size_t room = head.max_size > fixed ? head.max_size - fixed : 0;
    return place + head_lines(head, room) + tail;
}
