"""The screen as a host shows it, read through tmux (each cell's character and colours from
capture-pane), and the program's own screen for the same keys (from model_screen), compared
cell by cell."""

import subprocess

# The 16 colours as xterm shows them, for SGR 30-37 and 90-97 and the first 16 of 256.
ANSI_RGB = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205),
            (0, 205, 205), (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0),
            (255, 255, 0), (92, 92, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
CUBE_STEPS = (0, 95, 135, 175, 215, 255)

# What the game's colours are called when the host may show them in any shade: PC 0 black,
# 3 cyan, 4 red, 7 light grey.
PC_CLASSES = {0: "black", 3: "cyan", 4: "red", 7: "grey", 15: "grey"}


def rgb_of_256(n):
    if n < 16:
        return ANSI_RGB[n]
    if n < 232:
        n -= 16
        return (CUBE_STEPS[n // 36], CUBE_STEPS[n // 6 % 6], CUBE_STEPS[n % 6])
    level = 8 + (n - 232) * 10
    return (level, level, level)


def colour_class(rgb):
    """A shade's name as the game's colours go; "default" for the host's own colour."""
    if rgb is None:
        return "default"
    r, g, b = rgb
    if max(rgb) <= 90:
        return "black"
    if r >= 100 and g * 8 < r * 5 and b * 8 < r * 5:
        return "red"
    if g >= 100 and b >= 100 and r * 5 < min(g, b) * 4 and abs(g - b) < 60:
        return "cyan"
    if max(rgb) - min(rgb) <= 60:
        return "grey"
    return f"rgb{rgb}"


def apply_sgr(parameters, pen):
    """pen is [foreground, background], each an RGB or None for the default."""
    values = [int(p) if p.isdigit() else 0 for p in parameters.split(";")] or [0]
    i = 0
    while i < len(values):
        v = values[i]
        if v == 0:
            pen[0] = pen[1] = None
        elif 30 <= v <= 37 or 90 <= v <= 97:
            pen[0] = ANSI_RGB[v - 30 if v < 90 else v - 90 + 8]
        elif 40 <= v <= 47 or 100 <= v <= 107:
            pen[1] = ANSI_RGB[v - 40 if v < 100 else v - 100 + 8]
        elif v == 39:
            pen[0] = None
        elif v == 49:
            pen[1] = None
        elif v in (38, 48) and i + 1 < len(values):
            which = 0 if v == 38 else 1
            if values[i + 1] == 5 and i + 2 < len(values):
                pen[which] = rgb_of_256(values[i + 2])
                i += 2
            elif values[i + 1] == 2 and i + 4 < len(values):
                pen[which] = tuple(values[i + 2:i + 5])
                i += 4
        i += 1


def parse_capture(text, rows, columns):
    """capture-pane -p -e output: rows of (character, foreground, background) cells."""
    screen = []
    pen = [None, None]
    for line in text.split("\n")[:rows]:
        cells = []
        i = 0
        while i < len(line):
            if line.startswith("\x1b[", i):
                end = i + 2
                while end < len(line) and not line[end].isalpha():
                    end += 1
                if end < len(line) and line[end] == "m":
                    apply_sgr(line[i + 2:end], pen)
                i = end + 1
                continue
            cells.append((line[i], pen[0], pen[1]))
            i += 1
        # Trailing blanks are left out, and with them what colours they have.
        cells += [(" ", None, None)] * (columns - len(cells))
        screen.append(cells[:columns])
    while len(screen) < rows:
        screen.append([(" ", None, None)] * columns)
    return screen


class Model:
    """The program's own screen after some keys, as model_screen prints it."""

    def __init__(self, tool, chunks):
        out = subprocess.run([tool, "--unicode", *chunks], capture_output=True, text=True,
                             check=True).stdout.split("\n")
        self.cells = []
        for line in out[:25]:
            row = []
            for i in range(0, len(line), 8):
                attribute = int(line[i + 6:i + 8], 16)
                row.append((chr(int(line[i:i + 6], 16)), attribute & 0x0F, attribute >> 4 & 7))
            self.cells.append(row)
        cursor = out[25].split()
        self.cursor = (int(cursor[1]), int(cursor[2])) if cursor[3] == "visible" else None
        self.ended = out[26].startswith("status")

    def row_text(self, row):
        return "".join(c for c, _, _ in self.cells[row - 1]).rstrip()


def differences(model, pane, rows, origin=(0, 0), limit=6):
    """The cells of rows (1-based) that differ, character or colour class, as text."""
    found = []
    top, left = origin
    for row in rows:
        for column in range(1, 81):
            ch, fg, bg = model.cells[row - 1][column - 1]
            shown, shown_fg, shown_bg = pane[top + row - 1][left + column - 1]
            problem = None
            if shown != ch:
                problem = f"{shown!r} where the program has {ch!r}"
            elif ch != " " and colour_class(shown_fg) not in (PC_CLASSES.get(fg), "default"
                                                              if fg == 7 else None):
                problem = f"{ch!r} in {colour_class(shown_fg)}, not {PC_CLASSES.get(fg, fg)}"
            elif colour_class(shown_bg) not in ("default", PC_CLASSES.get(bg)):
                problem = f"background {colour_class(shown_bg)}, not {PC_CLASSES.get(bg, bg)}"
            if problem:
                found.append(f"row {row}, column {column}: {problem}")
    if len(found) > limit:
        found[limit:] = [f"and {len(found) - limit} more cells"]
    return found
