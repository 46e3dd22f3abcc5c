"""Reads the program's screen from a screenshot: finds the 80x25 cell grid from what the
program draws, then tells the colour of the ink and the background in any cell."""

from collections import Counter

from x_display import Failure

# Where the program draws what the checks look at (rows and columns counted from 1).
COMMAND_ROW = 23
COMMAND_LETTER_COLUMNS = (1, 12, 26, 43, 49)  # N, D, C, R, Q
TICK_LABEL_COLUMNS = range(65, 69)
COUNTER_COLUMNS = range(69, 73)
FIELD_ROWS = range(1, 21)
FIELD_COLUMNS = range(1, 76)
ANSWER_COLUMN = 24


def is_red(p):
    r, g, b = p
    # Palette reds run from pure red to alacritty's pink; anti-aliasing keeps the proportion.
    return r >= 100 and g * 8 < r * 5 and b * 8 < r * 5


def is_cyan(p):
    r, g, b = p
    return g >= 100 and b >= 100 and r * 5 < min(g, b) * 4 and abs(g - b) < 60


def is_grey_ink(p):
    return min(p) >= 90 and max(p) - min(p) <= 60


def is_dark(p):
    return max(p) <= 90


def differs(p, q):
    return sum(abs(a - b) for a, b in zip(p, q)) > 60


def clusters(values, gap):
    """Splits sorted distinct numbers into runs where neighbours are at most gap apart."""
    runs = []
    for v in sorted(set(values)):
        if runs and v - runs[-1][-1] <= gap:
            runs[-1].append(v)
        else:
            runs.append([v])
    return runs


class Grid:
    """Pixel boxes of the cells, found from the command letters (red, row 23) and the dots
    of column 1 (rows 1 to 20)."""

    def __init__(self, image):
        red = [(x, y) for y in range(image.height) for x in range(image.width)
               if is_red(image.pixel(x, y))]
        if not red:
            raise Failure("no red command letters on the screen")
        letters = clusters([x for x, _ in red], gap=3)
        if len(letters) != len(COMMAND_LETTER_COLUMNS):
            raise Failure(f"{len(letters)} red patches on the screen where the command line "
                          f"has {len(COMMAND_LETTER_COLUMNS)} red letters")
        centres = [(run[0] + run[-1]) / 2 for run in letters]
        first, last = COMMAND_LETTER_COLUMNS[0], COMMAND_LETTER_COLUMNS[-1]
        self.width = (centres[-1] - centres[0]) / (last - first)
        self.left = centres[0] - (first - 0.5) * self.width
        for column, centre in zip(COMMAND_LETTER_COLUMNS, centres):
            if abs(self.x_centre(column) - centre) > self.width / 3:
                raise Failure(f"a red letter stands at x={centre:.0f}, not in column {column}")
        ys = [y for _, y in red]
        top, bottom = min(ys), max(ys)
        command_centre = (top + bottom) / 2

        # The middle half of column 1: clear of the window's border.
        x0 = int(self.x_centre(1) - self.width / 4)
        x1 = int(self.x_centre(1) + self.width / 4) + 1
        inked = [y for y in range(0, top) for x in range(x0, x1)
                 if is_grey_ink(image.pixel(x, y))]
        rows = clusters(inked, gap=1)
        # Nearest the command row: the x label on row 21, above it the dots of rows 20 to 1.
        if len(rows) < 21:
            raise Failure(f"column 1 shows {len(rows)} marks above the command line, not the "
                          "20 field cells and the x label")
        dots = [(run[0] + run[-1]) / 2 for run in rows[-21:-1]]
        self.height = (dots[-1] - dots[0]) / 19
        self.top = command_centre - (COMMAND_ROW - 0.5) * self.height
        if self.width < 4 or self.height < 6:
            raise Failure(f"cells of {self.width:.1f}x{self.height:.1f} pixels found, too small")

    def x_centre(self, column):
        return self.left + (column - 0.5) * self.width

    def y_centre(self, row):
        return self.top + (row - 0.5) * self.height

    def box(self, row, column):
        """The pixels of a cell, one pixel in from each edge where the next cell may bleed."""
        x0 = int(round(self.left + (column - 1) * self.width)) + 1
        y0 = int(round(self.top + (row - 1) * self.height)) + 1
        x1 = int(round(self.left + column * self.width)) - 1
        y1 = int(round(self.top + row * self.height)) - 1
        return [(x, y) for y in range(y0, y1) for x in range(x0, x1)]

    def corner(self, row, column):
        x = int(round(self.left + (column - 1) * self.width)) + 1
        y = int(round(self.top + (row - 1) * self.height)) + 1
        return (x, y)

    def describe(self):
        return (f"cells {self.width:.2f}x{self.height:.2f} px from "
                f"({self.left:.0f}, {self.top:.0f})")


def cell_pixels(image, grid, row, column):
    return [image.pixel(x, y) for x, y in grid.box(row, column)]


def background(image, grid, row, column):
    return image.pixel(*grid.corner(row, column))


def count_in_cell(image, grid, row, column, test):
    return sum(1 for p in cell_pixels(image, grid, row, column) if test(p))


def counter_cells(image, grid):
    """The pixels of the counter's cells, to tell one counter from the next."""
    return [cell_pixels(image, grid, COMMAND_ROW, column) for column in COUNTER_COLUMNS]


def field_cells(image, grid):
    """The pixels of every field cell, to tell one field from another."""
    return [cell_pixels(image, grid, row, column) for row in FIELD_ROWS for column in FIELD_COLUMNS]


def check_start_screen(image, grid):
    """The colours of the first screen; returns a list of what is wrong."""
    problems = []
    for column in COMMAND_LETTER_COLUMNS:
        if count_in_cell(image, grid, COMMAND_ROW, column, is_red) == 0:
            problems.append(f"command letter at row {COMMAND_ROW}, column {column} is not red")
    for column in (2, 13, 27, 44, 50):
        if count_in_cell(image, grid, COMMAND_ROW, column, is_grey_ink) == 0:
            problems.append(f"command name at row {COMMAND_ROW}, column {column} is not grey")
    for column in TICK_LABEL_COLUMNS:
        if count_in_cell(image, grid, COMMAND_ROW, column, is_cyan):
            problems.append(f"\"Tick\" at column {column} is cyan; only the counter is")
    if not any(count_in_cell(image, grid, COMMAND_ROW, c, is_cyan) for c in COUNTER_COLUMNS):
        problems.append(f"no cyan counter in columns {COUNTER_COLUMNS[0]}-{COUNTER_COLUMNS[-1]}")
    for row in FIELD_ROWS:
        for column in FIELD_COLUMNS:
            pixels = cell_pixels(image, grid, row, column)
            if not any(is_grey_ink(p) for p in pixels):
                problems.append(f"field cell row {row}, column {column} shows no grey dot")
            if any(is_red(p) or is_cyan(p) for p in pixels):
                problems.append(f"field cell row {row}, column {column} has red or cyan ink")
    black = background(image, grid, 1, 1)
    if not is_dark(black):
        problems.append(f"the screen's background {black} is not the palette's black")
    for row in range(1, 26):
        for column in range(1, 81):
            p = background(image, grid, row, column)
            if differs(p, black):
                problems.append(f"background at row {row}, column {column} is {p}, not {black}")
    return problems[:20]


def cursor_ink(image, grid, row, column, empty_column):
    """The pixels of an empty cell that differ from the background of another empty cell on
    the same row: the cursor's ink, none where it cannot be seen. The cell is taken to its
    full height and a pixel beyond, since an underline cursor sits on its bottom edge and the
    rows above and below are empty where the checks look."""
    reference = background(image, grid, row, empty_column)
    x0 = int(round(grid.left + (column - 1) * grid.width)) + 1
    x1 = int(round(grid.left + column * grid.width)) - 1
    y0 = max(0, int(round(grid.top + (row - 1) * grid.height)) - 1)
    y1 = min(image.height, int(round(grid.top + row * grid.height)) + 2)
    pixels = (image.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1))
    return [p for p in pixels if differs(p, reference)]


def cursor_pixels(image, grid, row, column, empty_column):
    """How many pixels of the cursor's ink show in an empty cell."""
    return len(cursor_ink(image, grid, row, column, empty_column))


class CursorLook:
    """How a cursor in an empty cell looks over shots taken through a blink period: its
    colour (the commonest colour of its ink; None where it never showed), whether it blinks
    (gone, or nearly, in a shot after one that showed it) and its shape (a block, filling
    more than half the cell at its fullest, or a bar or underline). Shots before the first
    that shows it are passed over: a terminal may not have drawn it yet."""

    def __init__(self, images, grid, row, column, empty_column, visible):
        counts = []
        colours = Counter()
        for image in images:
            ink = cursor_ink(image, grid, row, column, empty_column)
            if len(ink) < visible and not counts:
                continue
            counts.append(len(ink))
            colours.update(ink)
        self.colour = colours.most_common(1)[0][0] if colours else None
        self.blinks = bool(counts) and min(counts) * 4 <= max(counts)
        self.block = bool(counts) and max(counts) * 2 > grid.width * grid.height

    def same_as(self, other, shape=True):
        """Alike in colour and blink, and in shape unless shape is False."""
        if self.colour is None or other.colour is None:
            return self.colour is other.colour and self.blinks == other.blinks
        return (self.blinks == other.blinks and (self.block == other.block or not shape)
                and not differs(self.colour, other.colour))

    def __str__(self):
        if self.colour is None:
            return "not seen"
        return (f"{'blinking' if self.blinks else 'steady'} "
                f"{'block' if self.block else 'underline or bar'}, colour {self.colour}")
