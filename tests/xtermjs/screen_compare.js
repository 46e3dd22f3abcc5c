// The program's own screen (from model_screen) against a terminal's, cell by cell in
// character and colour (palette index), for the xterm.js suite and the web page's suite.
"use strict";

const { execFileSync } = require("child_process");

// The PC's colour order (blue first) against the ANSI palette's (red first).
const PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7];

// Bytes as model_screen takes them: C's spelling.
function spelled(bytes) {
  let out = "";
  for (const ch of bytes) {
    const code = ch.charCodeAt(0);
    if (ch === "\\") out += "\\\\";
    else if (code >= 0x20 && code < 0x7f) out += ch;
    else out += "\\x" + code.toString(16).padStart(2, "0");
  }
  return out;
}

// The screen the program holds after the chunks, each what the terminal sent at once.
function modelAfter(modelTool, chunks) {
  const out = execFileSync(modelTool, ["--unicode", ...chunks.map(spelled)], {
    encoding: "utf8",
  });
  const lines = out.split("\n");
  const cells = lines.slice(0, 25).map((line) => {
    const row = [];
    for (let i = 0; i < line.length; i += 8) {
      const attr = parseInt(line.slice(i + 6, i + 8), 16);
      row.push({
        ch: String.fromCodePoint(parseInt(line.slice(i, i + 6), 16)),
        fg: PC_TO_ANSI[attr & 7] + (attr & 8),
        bg: PC_TO_ANSI[(attr >> 4) & 7],
        blink: (attr & 0x80) !== 0,
      });
    }
    return row;
  });
  const [, row, column, visible, shape] = lines[25].split(" ");
  return {
    cells,
    cursor: { row: +row, column: +column, visible: visible === "visible", shape },
    state: lines[26],
  };
}

// Runs in the page and in Node alike: every cell of the screen, the cursor, and the state a
// program may change and must give back (xterm.js keeps these inside its core).
const READ_TERMINAL = `(term) => {
  const buffer = term.buffer.active;
  const colour = (palette, isDefault, value) =>
    palette ? value : isDefault ? "default" : "rgb " + value.toString(16);
  const rows = [];
  for (let y = 0; y < term.rows; y++) {
    const line = buffer.getLine(buffer.viewportY + y);
    const row = [];
    for (let x = 0; x < term.cols; x++) {
      const cell = line.getCell(x);
      row.push({
        ch: cell.getChars() || " ",
        fg: colour(cell.isFgPalette(), cell.isFgDefault(), cell.getFgColor()),
        bg: colour(cell.isBgPalette(), cell.isBgDefault(), cell.getBgColor()),
        blink: cell.isBlink() !== 0,
      });
    }
    rows.push(row);
  }
  const core = term._core;
  const modes = core.coreService.decPrivateModes;
  const theme = core._themeService;
  return {
    rows,
    cursor: { row: buffer.cursorY + 1, column: buffer.cursorX + 1,
              visible: !core.coreService.isCursorHidden },
    cursorStyle: modes.cursorStyle, cursorBlink: modes.cursorBlink,
    colours: theme ? { cursor: theme.colors.cursor.css,
                       foreground: theme.colors.foreground.css } : null,
  };
}`;

function differences(shown, model) {
  const found = [];
  for (let r = 0; r < model.cells.length && found.length < 8; r++) {
    for (let c = 0; c < 80 && found.length < 8; c++) {
      const got = shown.rows[r][c];
      const want = model.cells[r][c];
      // A blank shows no ink: its foreground cannot be seen and is not compared.
      const inkMatters = want.ch !== " ";
      if (got.ch !== want.ch || got.bg !== want.bg || got.blink !== want.blink ||
          (inkMatters && got.fg !== want.fg)) {
        found.push(`row ${r + 1} column ${c + 1}: shown ${JSON.stringify(got)}, ` +
                   `model ${JSON.stringify(want)}`);
      }
    }
  }
  const want = model.cursor;
  if (want.visible !== shown.cursor.visible) {
    found.push(`cursor ${shown.cursor.visible ? "shown" : "hidden"}, model ` +
               `${want.visible ? "shows" : "hides"} it`);
  } else if (want.visible) {
    if (want.row !== shown.cursor.row || want.column !== shown.cursor.column) {
      found.push(`cursor at ${shown.cursor.row},${shown.cursor.column}, model at ` +
                 `${want.row},${want.column}`);
    }
    const style = want.shape === "underline" ? "underline" : "block";
    if (shown.cursorStyle !== style) {
      found.push(`cursor style ${shown.cursorStyle}, model ${want.shape}`);
    }
  }
  return found;
}

function screenText(rows) {
  return rows.map((row, i) => `${String(i + 1).padStart(2)} |${row.map((c) => c.ch).join("")}|`)
    .join("\n");
}

// What xterm.js sends for each editing key (name, bytes, modifiers held, key pressed); each
// must reach the program.
const EDITING_KEYS = [
  ["Ins", "\x1b[2~", [], "Insert"],
  ["Del", "\x1b[3~", [], "Delete"],
  ["Home", "\x1b[H", [], "Home"],
  ["End", "\x1b[F", [], "End"],
  ["Left", "\x1b[D", [], "ArrowLeft"],
  ["Right", "\x1b[C", [], "ArrowRight"],
  ["Ctrl+Left", "\x1b[1;5D", ["Control"], "ArrowLeft"],
  ["Ctrl+Right", "\x1b[1;5C", ["Control"], "ArrowRight"],
  ["Ctrl+End", "\x1b[1;5F", ["Control"], "End"],
  ["Shift+Tab", "\x1b[Z", ["Shift"], "Tab"],
  ["Tab", "\t", [], "Tab"],
  ["Backspace", "\x7f", [], "Backspace"],
  ["Esc", "\x1b", [], "Escape"],
];

module.exports = { spelled, modelAfter, READ_TERMINAL, differences, screenText, EDITING_KEYS };
