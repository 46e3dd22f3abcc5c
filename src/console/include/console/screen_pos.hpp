// Screen positions whose row and column cannot be swapped by mistake.
#pragma once

// A screen row, 1..25 (the past-the-end state aside, positions are 1-based).
struct Row {
    int value;
    constexpr explicit Row(int v) : value(v) {}
    constexpr operator int() const { return value; }
};

// A screen column, 1..80, or 81 just past the end of the row.
struct Col {
    int value;
    constexpr explicit Col(int v) : value(v) {}
    constexpr operator int() const { return value; }
};
