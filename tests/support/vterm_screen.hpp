// A terminal emulator for tests: bytes in, then what a user would see, cell by cell.
#pragma once

#include "console/screen_model.hpp"

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

// Colour numbers returned for a cell whose colour is not one of the 16 palette colours.
inline constexpr int DEFAULT_COLOUR = -1; // the terminal's own default (SGR 39 / 49)
inline constexpr int OTHER_COLOUR = -2;   // 256-colour or direct RGB

enum class TerminalCursorShape { block, underline, bar };

// A set of the screen's cells: bit column - 1 of element row - 1.
using ScreenCells = std::array<std::bitset<SCREEN_COLUMNS>, SCREEN_ROWS>;

// The colours the terminal writes with now: PC palette numbers 0..15 (or DEFAULT_COLOUR,
// OTHER_COLOUR) and blink.
struct TerminalPen {
    int fg = DEFAULT_COLOUR;
    int bg = DEFAULT_COLOUR;
    bool blink = false;
};

class VtermScreen {
  public:
    VtermScreen(int rows, int columns);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    // Feeds bytes as a program's output reaches the terminal (UTF-8).
    void feed(std::string_view bytes);
    void resize(int rows, int columns);
    // A hard reset (RIS): blank, default modes and colours, no bells counted, as new.
    void reset();
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // Positions are 1-based, as on the program's screen.
    // The character shown; a cell never written shows a space.
    char32_t character(int row, int column) const;
    // The code page 437 byte whose glyph the cell shows (a space as 32), if there is one.
    std::optional<std::uint8_t> cp437_byte(int row, int column) const;
    // The terminal's palette index of the colours, or DEFAULT_COLOUR / OTHER_COLOUR.
    int foreground_index(int row, int column) const;
    int background_index(int row, int column) const;
    // The same colours as PC palette numbers 0..15 (no blink), or DEFAULT_COLOUR / OTHER_COLOUR.
    int foreground(int row, int column) const;
    int background(int row, int column) const;
    bool blink(int row, int column) const;
    // Bold, underline, italic, reverse or strike: attributes the program never uses.
    bool other_attributes(int row, int column) const;
    // Every column of the row, as UTF-8; trimmed_row_text drops the trailing spaces.
    std::string row_text(int row) const;
    std::string trimmed_row_text(int row) const;

    TerminalPen pen() const;
    int cursor_row() const;
    int cursor_column() const;
    bool cursor_visible() const { return cursor_visible_; }
    TerminalCursorShape cursor_shape() const { return cursor_shape_; }
    // Bells received since construction.
    int bells() const { return bells_; }
    // The rows that scrolled off the top, oldest first, without trailing blanks.
    const std::vector<std::string>& scrolled_off() const { return scrolled_off_; }

    // Compares the top-left 80x25 cells (character, foreground with blink, background,
    // no other attributes) and the cursor (visibility; position and shape when shown)
    // with the model. "" when they agree, else a description of the first differences.
    std::string compare_with(const Screen& model) const;
    // The same for the given cells only and the cursor, for a caller that knows the other
    // cells still agree.
    std::string compare_cells_with(const Screen& model, const ScreenCells& cells) const;
    // The cells of the top-left 80x25 the terminal has changed since the last call.
    ScreenCells take_changed_cells();

  private:
    // libvterm's callbacks, which report the cursor and bells.
    friend struct VtermCallbacks;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_;
    int columns_;
    bool cursor_visible_ = true;
    TerminalCursorShape cursor_shape_ = TerminalCursorShape::block;
    int bells_ = 0;
    std::vector<std::string> scrolled_off_;
    ScreenCells changed_cells_;
};
