"""The screen the program itself holds after given keys, from the model_screen tool, and its
comparison with a terminal's screen cell by cell."""

import subprocess


class Model:
    def __init__(self, cells, cursor, state):
        self.cells = cells  # 25 rows of 80 (character, attribute) pairs
        self.cursor = cursor  # row, column, visible, shape
        self.state = state  # "waiting", or "status N" once the program has ended

    def row_text(self, row):
        return "".join(chr(ch) for ch, _ in self.cells[row - 1])


def model_after(tool, chunks):
    """The screen after each chunk of bytes has been sent while the program waited for a key;
    chunks spelled as C writes bytes ("\\x1b[2~")."""
    out = subprocess.run([tool, *chunks], capture_output=True, text=True, check=True).stdout
    lines = out.splitlines()
    cells = [[(int(line[i:i + 2], 16), int(line[i + 2:i + 4], 16))
              for i in range(0, len(line), 4)] for line in lines[:25]]
    _, row, column, visible, shape = lines[25].split()
    cursor = {"row": int(row), "column": int(column), "visible": visible == "visible",
              "shape": shape}
    return Model(cells, cursor, lines[26])


def cell_differences(shown, model, rows=range(1, 26), limit=8):
    """Lines naming the first cells where the screen shown differs from the model."""
    found = []
    for row in rows:
        for column in range(1, 81):
            got, want = shown[row - 1][column - 1], model.cells[row - 1][column - 1]
            if got != want:
                found.append(f"row {row} column {column}: shown {got[0]:#04x}/{got[1]:02x}, "
                             f"model {want[0]:#04x}/{want[1]:02x}")
                if len(found) == limit:
                    return found
    return found


def screen_text(cells):
    return "\n".join(f"{r + 1:2} |" + "".join(chr(ch) if 32 <= ch < 127 else "?"
                                             for ch, _ in row) + "|"
                     for r, row in enumerate(cells))
