// A libvterm terminal read back cell by cell, in the program's own terms.
#include "vterm_screen.hpp"

#include "console/cp437.hpp"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace {

// The terminal's colour order back to the PC's: red and blue, cyan and brown trade places.
// Written out here rather than taken from the program, so a wrong table there shows.
constexpr std::array<int, 8> ANSI_TO_PC = {0, 4, 2, 6, 1, 5, 3, 7};

// Cells past this many are still counted, but compare_cells_with gives them only a total instead
// of a line each.
constexpr int MAX_REPORTED = 8;

// Every glyph back to its byte; a space is 32, not 0, which shows the same.
const std::unordered_map<char32_t, std::uint8_t>& glyph_to_byte() {
    static const auto table = [] {
        std::unordered_map<char32_t, std::uint8_t> reverse;
        // Byte 0 is left out because emplace keeps the first entry for a glyph: starting at 0
        // would tie the space to 0 instead of 32.
        for (int byte = 1; byte < 256; ++byte) {
            reverse.emplace(cp437_to_unicode(static_cast<std::uint8_t>(byte)),
                            static_cast<std::uint8_t>(byte));
        }
        return reverse;
    }();
    return table;
}

// Every byte's glyph, looked up once: comparing a screen looks up every cell's.
const std::array<char32_t, 256>& byte_to_glyph() {
    static const auto table = [] {
        std::array<char32_t, 256> glyphs{};
        for (int byte = 0; byte < 256; ++byte) {
            glyphs[static_cast<std::size_t>(byte)] =
                cp437_to_unicode(static_cast<std::uint8_t>(byte));
        }
        return glyphs;
    }();
    return table;
}

// What one cell shows, read from libvterm's cell once.
char32_t character_of(const VTermScreenCell& cell) {
    // libvterm marks a cell that holds nothing with a zero first code point. Combining marks,
    // which follow in chars[1] onwards, are not looked at.
    return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

// Negative markers pass through untouched. For 0 to 15 the low three bits go through the table and
// bit 3, the bright half, is kept: index 9 gives ANSI_TO_PC[1] + 8 = 4 + 8 = 12. Anything from 16
// up has no PC number.
int pc_colour(int index) {
    if (index < 0) return index;
    if (index >= 16) return OTHER_COLOUR;
    return ANSI_TO_PC[static_cast<std::size_t>(index & 7)] + (index & 8);
}

std::string utf8(char32_t character) {
    std::string out;
    append_utf8(out, character);
    return out;
}

std::string describe(char32_t character, int fg, bool blinking, int bg) {
    auto colour = [](int value) {
        if (value == DEFAULT_COLOUR) return std::string("default");
        if (value == OTHER_COLOUR) return std::string("other");
        return std::to_string(value);
    };
    // Room enough for the longest result: "U+", eight hex digits and the terminating zero make 11
    // bytes.
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    std::string text = "'" + utf8(character) + "' (" + code + ") fg " + colour(fg);
    if (blinking) text += " blinking";
    return text + " bg " + colour(bg);
}

const char* shape_name(TerminalCursorShape shape) {
    switch (shape) {
    case TerminalCursorShape::block:
        return "block";
    case TerminalCursorShape::underline:
        return "underline";
    case TerminalCursorShape::bar:
        return "bar";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new shape is not handled.
    return "?";
}

} // namespace

// The functions libvterm calls while it parses, plus the one checked way to read a cell. Each
// callback gets back, as user, the VtermScreen pointer its constructor registered. The struct
// stands outside the unnamed namespace because VtermScreen's friend declaration names it at global
// scope.
struct VtermCallbacks {
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<VtermScreen*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
        if (prop == VTERM_PROP_CURSORSHAPE) {
            switch (value->number) {
            case VTERM_PROP_CURSORSHAPE_UNDERLINE:
                self->cursor_shape_ = TerminalCursorShape::underline;
                break;
            case VTERM_PROP_CURSORSHAPE_BAR_LEFT:
                self->cursor_shape_ = TerminalCursorShape::bar;
                break;
            default:
                self->cursor_shape_ = TerminalCursorShape::block;
                break;
            }
        }
        // Nonzero tells libvterm the property was accepted, also for those ignored here; on zero
        // it would not store the new value.
        return 1;
    }
    // The rectangle is 0-based with exclusive ends. It is clipped to 80x25 because the terminal
    // may be larger than changed_cells_.
    static int damage(VTermRect rect, void* user) {
        auto* self = static_cast<VtermScreen*>(user);
        // The columns start_col..end_col - 1 of the 80, as a mask laid on each row.
        const int end_column = std::min(rect.end_col, SCREEN_COLUMNS);
        // Damage wholly right of column 80 leaves nothing to mark: on a 100-column terminal,
        // columns 85 to 90 give end_column 80, below start_col.
        if (rect.start_col >= end_column) return 1;
        std::bitset<SCREEN_COLUMNS> columns;
        columns.set();
        // For start_col 10 and end_column 15 the 80 set bits move right by 75, leaving bits 0 to
        // 4, and then left by 10, giving bits 10 to 14.
        columns >>= static_cast<std::size_t>(SCREEN_COLUMNS - (end_column - rect.start_col));
        columns <<= static_cast<std::size_t>(rect.start_col);
        for (int row = rect.start_row; row < std::min(rect.end_row, SCREEN_ROWS); ++row)
            self->changed_cells_[static_cast<std::size_t>(row)] |= columns;
        return 1;
    }
    static int bell(void* user) {
        ++static_cast<VtermScreen*>(user)->bells_;
        return 1;
    }
    static int sb_pushline(int cols, const VTermScreenCell* cells, void* user) {
        std::string text;
        for (int column = 0; column < cols; ++column)
            append_utf8(text, character_of(cells[column]));
        // On an all-blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
        // text is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        static_cast<VtermScreen*>(user)->scrolled_off_.push_back(std::move(text));
        return 1;
    }
    // Every cell read goes through here, so a wrong position in a test throws instead of reading
    // some other cell. Callers count from 1 and libvterm from 0: row 1, column 80 becomes {0, 79}.
    static VTermScreenCell cell(const VtermScreen& self, int row, int column) {
        if (row < 1 || row > self.rows_ || column < 1 || column > self.columns_) {
            throw std::out_of_range("no cell at row " + std::to_string(row) + ", column " +
                                    std::to_string(column));
        }
        VTermScreenCell cell{};
        vterm_screen_get_cell(self.screen_, VTermPos{row - 1, column - 1}, &cell);
        return cell;
    }
};

namespace {

// libvterm keeps the pointer to this table and does not copy it, so the table must outlive each
// VtermScreen; hence static storage. Callbacks not set here stay null, and libvterm skips those.
const VTermScreenCallbacks SCREEN_CALLBACKS = [] {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = VtermCallbacks::settermprop;
    callbacks.bell = VtermCallbacks::bell;
    callbacks.damage = VtermCallbacks::damage;
    callbacks.sb_pushline = VtermCallbacks::sb_pushline;
    return callbacks;
}();

// The default flag is tested first because libvterm keeps it beside the colour's type: a default
// colour would otherwise come out as an index or as OTHER_COLOUR. The caller passes the flag in,
// since foreground and background have separate ones.
int palette_index(const VTermColor& colour, bool is_default) {
    if (is_default) return DEFAULT_COLOUR;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return OTHER_COLOUR;
}

int foreground_index_of(const VTermScreenCell& cell) {
    return palette_index(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
}

int background_index_of(const VTermScreenCell& cell) {
    return palette_index(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
}

// Blink is not among these: the model has it too, so it is compared on its own.
bool other_attributes_of(const VTermScreenCell& cell) {
    return cell.attrs.bold || cell.attrs.underline || cell.attrs.italic || cell.attrs.reverse ||
           cell.attrs.strike;
}

} // namespace

// The callbacks are registered before the reset, so what the reset reports already reaches this
// object. libvterm holds this as a plain pointer, so the object must stay at its address.
VtermScreen::VtermScreen(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &SCREEN_CALLBACKS, this);
    vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
    // This releases screen_ too, which belongs to vt_ and must not be freed separately.
    vterm_free(vt_);
}

// The emulator is reset first because that can call back into this object; the members are set
// afterwards, so their values stand whatever was reported.
void VtermScreen::reset() {
    vterm_screen_reset(screen_, 1);
    cursor_visible_ = true;
    cursor_shape_ = TerminalCursorShape::block;
    bells_ = 0;
    scrolled_off_.clear();
    // Everything may look different now, so the next take_changed_cells hands out the whole
    // screen.
    for (auto& row : changed_cells_)
        row.set();
}

// Chunks may end anywhere: libvterm keeps an unfinished escape sequence or UTF-8 character for the
// next call. The flush delivers any damage still held back, so changed_cells_ is up to date on
// return.
void VtermScreen::feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

// rows_ and columns_ must follow the emulator's size, as cell() checks positions against them.
void VtermScreen::resize(int rows, int columns) {
    vterm_set_size(vt_, rows, columns);
    rows_ = rows;
    columns_ = columns;
}

char32_t VtermScreen::character(int row, int column) const {
    return character_of(VtermCallbacks::cell(*this, row, column));
}

std::optional<std::uint8_t> VtermScreen::cp437_byte(int row, int column) const {
    const auto& table = glyph_to_byte();
    auto found = table.find(character(row, column));
    if (found == table.end()) return std::nullopt;
    return found->second;
}

int VtermScreen::foreground_index(int row, int column) const {
    return foreground_index_of(VtermCallbacks::cell(*this, row, column));
}

int VtermScreen::background_index(int row, int column) const {
    return background_index_of(VtermCallbacks::cell(*this, row, column));
}

int VtermScreen::foreground(int row, int column) const {
    return pc_colour(foreground_index(row, column));
}

int VtermScreen::background(int row, int column) const {
    return pc_colour(background_index(row, column));
}

bool VtermScreen::blink(int row, int column) const {
    return VtermCallbacks::cell(*this, row, column).attrs.blink != 0;
}

bool VtermScreen::other_attributes(int row, int column) const {
    return other_attributes_of(VtermCallbacks::cell(*this, row, column));
}

std::string VtermScreen::row_text(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column)
        append_utf8(text, character(row, column));
    return text;
}

std::string VtermScreen::trimmed_row_text(int row) const {
    std::string text = row_text(row);
    // Only U+0020 is dropped; other characters that look blank, such as a no-break space, stay.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Read from the parser's state and not from a cell, so it shows colours that have been set before
// anything is written with them.
TerminalPen VtermScreen::pen() const {
    VTermState* state = vterm_obtain_state(vt_);
    VTermValue fg{};
    VTermValue bg{};
    VTermValue blink{};
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
    vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &blink);
    return TerminalPen{pc_colour(palette_index(fg.color, VTERM_COLOR_IS_DEFAULT_FG(&fg.color))),
                       pc_colour(palette_index(bg.color, VTERM_COLOR_IS_DEFAULT_BG(&bg.color))),
                       blink.boolean != 0};
}

// libvterm counts from 0. After a character in the last column its cursor stays there until the
// next one wraps.
int VtermScreen::cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int VtermScreen::cursor_column() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

// Taking clears the record, so the caller must compare or keep what it gets: a second call returns
// only later changes.
ScreenCells VtermScreen::take_changed_cells() {
    ScreenCells cells = changed_cells_;
    for (auto& row : changed_cells_)
        row.reset();
    return cells;
}

std::string VtermScreen::compare_with(const Screen& model) const {
    ScreenCells all;
    for (auto& row : all)
        row.set();
    return compare_cells_with(model, all);
}

// The cells asked for are compared first, then the cursor, whichever cells were given. A larger
// terminal is accepted and its cells beyond 80x25 are ignored; a smaller one is reported at once,
// since reading its missing cells would throw.
std::string VtermScreen::compare_cells_with(const Screen& model, const ScreenCells& cells) const {
    if (rows_ < SCREEN_ROWS || columns_ < SCREEN_COLUMNS) {
        return "the terminal is " + std::to_string(columns_) + "x" + std::to_string(rows_) +
               ", smaller than the screen\n";
    }
    const auto& glyphs = byte_to_glyph();
    // Built only when something differs: most comparisons find nothing.
    std::string out;
    int differences = 0;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        const std::bitset<SCREEN_COLUMNS>& columns = cells[static_cast<std::size_t>(row - 1)];
        if (columns.none()) continue;
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            if (!columns.test(static_cast<std::size_t>(column - 1))) continue;
            const Cell& want = model.at(Row{row}, Col{column});
            char32_t want_char = glyphs[want.ch];
            // The model keeps blink as a bit above the colour number in fg, so masking with all
            // the bits below it leaves the colour.
            int want_fg = want.fg & (BLINK_FLAG - 1);
            bool want_blink = (want.fg & BLINK_FLAG) != 0;
            // One read of the cell: comparing the whole screen is on the fuzzer's hot path.
            const VTermScreenCell cell = VtermCallbacks::cell(*this, row, column);
            char32_t got_char = character_of(cell);
            // want_fg is never negative, so a cell left in the terminal's default foreground
            // counts as different even if it looks the same.
            int got_fg = pc_colour(foreground_index_of(cell));
            bool got_blink = cell.attrs.blink != 0;
            int got_bg = pc_colour(background_index_of(cell));
            bool extra = other_attributes_of(cell);
            if (got_char == want_char && got_fg == want_fg && got_blink == want_blink &&
                got_bg == want.bg && !extra) {
                continue;
            }
            // Counting goes on past the limit for the closing line: 11 differing cells give 8
            // descriptions and "... and 3 more cells differ".
            if (++differences > MAX_REPORTED) continue;
            out += "row " + std::to_string(row) + ", column " + std::to_string(column) +
                   ": shows " + describe(got_char, got_fg, got_blink, got_bg) +
                   (extra ? " with other attributes" : "") + ", model has " +
                   describe(want_char, want_fg, want_blink, want.bg) + "\n";
        }
    }
    if (differences > MAX_REPORTED) {
        out += "... and " + std::to_string(differences - MAX_REPORTED) + " more cells differ\n";
    }
    // Position and shape are compared only when both sides show the cursor; a hidden one may stand
    // anywhere.
    if (cursor_visible_ != model.cursor_visible) {
        out += std::string("cursor ") + (cursor_visible_ ? "shown" : "hidden") + ", model has it " +
               (model.cursor_visible ? "shown" : "hidden") + "\n";
    } else if (model.cursor_visible) {
        // The model's column can pass the last one while the terminal's cursor stays on it: 81 is
        // compared as 80.
        int want_column = std::min(static_cast<int>(model.column), SCREEN_COLUMNS);
        if (cursor_row() != model.row || cursor_column() != want_column) {
            out += "cursor at row " + std::to_string(cursor_row()) + ", column " +
                   std::to_string(cursor_column()) + ", model has row " +
                   std::to_string(model.row) + ", column " + std::to_string(want_column) + "\n";
        }
        // Any model shape but underline is expected as a block, so a bar in the terminal is
        // reported as a difference.
        TerminalCursorShape want_shape = model.cursor_shape == CursorShape::underline
                                             ? TerminalCursorShape::underline
                                             : TerminalCursorShape::block;
        if (cursor_shape_ != want_shape) {
            out += std::string("cursor shape ") + shape_name(cursor_shape_) + ", model has " +
                   shape_name(want_shape) + "\n";
        }
    }
    return out;
}
