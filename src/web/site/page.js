// The page: one xterm.js terminal of 80x25 in the PC's colours, and beneath it the game's
// own program (textlife.js and textlife.wasm), a fresh instance for every new game. The
// program's frames go to the terminal as they are; the terminal's keys go to the program.
"use strict";

(function () {
  // The events the game takes (PageEvent in page_events.hpp).
  const EVENT_KEYS = 1;
  const EVENT_BREAK = 2;
  const EVENT_SAVE = 3;
  const SAVE_NAME = "textlife.rle";

  // The PC's 16 colours in the terminal's order (red second, not blue): the program's
  // presenter maps its colour numbers onto these, as it does for every terminal.
  const PC_THEME = {
    background: "#000000",
    foreground: "#aaaaaa",
    cursor: "#aaaaaa",
    black: "#000000",
    red: "#aa0000",
    green: "#00aa00",
    yellow: "#aa5500",
    blue: "#0000aa",
    magenta: "#aa00aa",
    cyan: "#00aaaa",
    white: "#aaaaaa",
    brightBlack: "#555555",
    brightRed: "#ff5555",
    brightGreen: "#55ff55",
    brightYellow: "#ffff55",
    brightBlue: "#5555ff",
    brightMagenta: "#ff55ff",
    brightCyan: "#55ffff",
    brightWhite: "#ffffff",
  };

  // Fonts with every code page 437 glyph come first; nothing is fetched for them.
  const FONT_FAMILY = '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace';
  const FONT_SIZE = 16;

  // xterm.js makes its cell as wide as the font's advance, which at a whole font size is
  // rarely a whole number of pixels (9.63 for DejaVu Sans Mono at 16px): the size is
  // stretched a little until the advance, measured as xterm.js measures it, is whole. The
  // height xterm.js rounds up itself.
  function wholePixelFontSize(family, size) {
    const canvas = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(1, 1)
                                                          : document.createElement("canvas");
    const context = canvas.getContext("2d");
    const advance = (fontSize) => {
      context.font = `${fontSize}px ${family}`;
      return context.measureText("W").width;
    };
    const wanted = Math.max(1, Math.round(advance(size)));
    let fitted = size;
    for (let step = 0; step < 8; step++) {
      const width = advance(fitted);
      if (!(width > 0) || Math.abs(width - wanted) < 0.0005) break;
      fitted = (fitted * wanted) / width;
    }
    return fitted;
  }

  // 80x25, no scrollback (the PC's screen has none), whole-pixel cells.
  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    fontFamily: FONT_FAMILY,
    fontSize: wholePixelFontSize(FONT_FAMILY, FONT_SIZE),
    lineHeight: 1,
    letterSpacing: 0,
    cursorBlink: false,
    drawBoldTextInBrightColors: false,
    theme: PC_THEME,
  });
  const screenBox = document.getElementById("screen");
  term.open(screenBox);

  const status = document.getElementById("status");
  function say(text, refused) {
    status.textContent = text;
    status.classList.toggle("refused", Boolean(refused));
  }

  // The program, compiled once; each game instantiates it afresh.
  const compiled = fetch("textlife.wasm")
    .then((response) => response.arrayBuffer())
    .then((bytes) => WebAssembly.compile(bytes));

  let game = null; // the game the terminal shows
  let lastStart = null; // the pattern file the last game started with, if any
  let firstFrameShown = false;
  let gamesStarted = 0;
  let bytesShown = 0;
  const encoder = new TextEncoder();

  // One run of the program: what its host calls (page_library.js), and the page's events
  // that wait for it.
  class Game {
    constructor() {
      this.events = [];
      this.wake = null;
      this.timer = null;
      this.isStarted = false;
      this.isEnded = false;
      this.isRetired = false;
      this.errors = "";
    }

    write(bytes) {
      if (this.isRetired) return;
      bytesShown += bytes.length;
      term.write(bytes, () => {
        if (firstFrameShown) return;
        firstFrameShown = true;
        // The first whole frame is drawn at the next render.
        const once = term.onRender(() => {
          once.dispose();
          performance.mark("textlife-first-frame");
        });
      });
    }

    // The game sleeps until an event comes, or the time given (ms; -1 none) has passed.
    sleep(timeout, wake) {
      if (this.events.length > 0 || this.isRetired) {
        if (!this.isRetired) wake();
        return;
      }
      this.wake = wake;
      if (timeout >= 0) this.timer = setTimeout(() => this.wakeUp(), timeout);
    }

    wakeUp() {
      clearTimeout(this.timer);
      this.timer = null;
      const wake = this.wake;
      this.wake = null;
      if (wake) wake();
    }

    nextEvent(capacity) {
      const event = this.events[0];
      if (!event) return null;
      if (event.bytes && event.bytes.length > capacity) {
        // A long paste goes over in pieces; the decoder sees a whole key in each, as the
        // paste is typed characters.
        const piece = { kind: event.kind, bytes: event.bytes.subarray(0, capacity) };
        event.bytes = event.bytes.subarray(capacity);
        return piece;
      }
      this.events.shift();
      return event;
    }

    push(event) {
      if (this.isRetired) return;
      this.events.push(event);
      this.wakeUp();
    }

    download(bytes) {
      const url = URL.createObjectURL(new Blob([bytes], { type: "text/plain" }));
      const link = document.createElement("a");
      link.href = url;
      link.download = SAVE_NAME;
      document.body.appendChild(link);
      link.click();
      link.remove();
      // The download has taken the text by the time the user can ask again.
      setTimeout(() => URL.revokeObjectURL(url), 1000);
    }

    // The program has read its start and begun: it takes the terminal from the game before.
    started() {
      this.isStarted = true;
      gamesStarted++;
      if (game) game.retire();
      game = this;
      term.reset();
      say("");
    }

    ended(status) {
      this.isEnded = true;
      say(`The game has ended (status ${status}). Press Enter or click New game to play ` +
          "again; Save still saves this field.");
    }

    retire() {
      this.isRetired = true;
      this.events = [];
      clearTimeout(this.timer);
      this.wake = null;
    }
  }

  // Starts the program, with a pattern file ({name, file}) or without. A refused file is
  // said on the page and the game before goes on, as is a file the browser cannot read.
  async function startGame(start) {
    try {
      return await startProgram(start);
    } catch (error) {
      say(`textlife: ${start ? start.name + ": " : ""}${error.message || error}`, true);
      term.focus();
      return false;
    }
  }

  async function startProgram(start) {
    const next = new Game();
    const module = await createTextlife({
      page: next,
      print: (line) => console.log(line),
      printErr: (line) => { next.errors += line + "\n"; },
      instantiateWasm: (imports, receive) => {
        compiled.then((wasm) => WebAssembly.instantiate(wasm, imports))
          .then((instance) => receive(instance));
        return {};
      },
    });
    const args = [];
    if (start) {
      // As much of the file as the readers take, and one byte more to tell a larger one.
      const limit = module._pattern_file_limit();
      const bytes = new Uint8Array(await start.file.slice(0, limit + 1).arrayBuffer());
      module.FS.writeFile(start.name, bytes);
      // "--": a name that begins with "-" is still a file.
      args.push("--", start.name);
    }
    try {
      module.callMain(args);
    } catch (error) {
      next.errors += String(error) + "\n";
    }
    if (!next.isStarted) {
      say(next.errors.trim() || "textlife did not start", true);
      term.focus();
      return false;
    }
    lastStart = start;
    term.focus();
    return true;
  }

  // The file goes to the program under its own name, as it would be named on the command
  // line; a file the browser hands over without one (or one no file could have) gets one.
  function openFile(file) {
    if (!file) return;
    const name = file.name && file.name !== "." && file.name !== ".." ? file.name : "pattern";
    startGame({ name, file });
  }

  term.onData((data) => {
    if (!game) return;
    if (game.isEnded) {
      if (data === "\r") startGame(lastStart);
      return;
    }
    game.push({ kind: EVENT_KEYS, bytes: encoder.encode(data) });
  });

  // Ctrl+Break: no terminal has bytes for it, but the browser sees the key.
  term.attachCustomKeyEventHandler((event) => {
    const ctrlBreak = event.key === "Cancel" || (event.ctrlKey && event.code === "Pause");
    if (!ctrlBreak) return true;
    if (event.type === "keydown" && game && !game.isEnded) game.push({ kind: EVENT_BREAK });
    event.preventDefault();
    return false;
  });

  // The PC's beep: a short square wave, made here, nothing fetched.
  let audio = null;
  term.onBell(() => {
    audio = audio || new AudioContext();
    const tone = audio.createOscillator();
    const volume = audio.createGain();
    tone.type = "square";
    tone.frequency.value = 800;
    volume.gain.value = 0.05;
    tone.connect(volume).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.12);
  });

  const fileInput = document.getElementById("pattern-file");
  document.getElementById("open").addEventListener("click", () => fileInput.click());
  fileInput.addEventListener("change", () => {
    openFile(fileInput.files[0]);
    fileInput.value = "";
  });
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    screenBox.classList.add("dropping");
  });
  document.addEventListener("dragleave", () => screenBox.classList.remove("dropping"));
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    screenBox.classList.remove("dropping");
    openFile(event.dataTransfer.files[0]);
  });

  document.getElementById("save").addEventListener("click", () => {
    if (game) game.push({ kind: EVENT_SAVE });
    term.focus();
  });
  document.getElementById("new-game").addEventListener("click", () => startGame(lastStart));

  // Full screen, and in Chromium the keyboard locked to the page, so that Ctrl+W, Ctrl+T
  // and the like reach the game; holding Esc leaves.
  document.getElementById("full-screen").addEventListener("click", async () => {
    try {
      await document.documentElement.requestFullscreen();
      if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock();
    } catch (error) {
      say(`Full screen is not available here: ${error.message}`);
    }
    term.focus();
  });

  // Ctrl+W and the like close the page without asking the game: the browser asks the user
  // first while a game is on.
  window.addEventListener("beforeunload", (event) => {
    if (!game || game.isEnded) return;
    event.preventDefault();
    event.returnValue = "";
  });

  // For the tests and the benchmark: the terminal, whether a game is on, how many began,
  // and the bytes the games have given the terminal.
  window.textlifePage = {
    term,
    state: () => (!game ? "starting" : game.isEnded ? "ended" : "playing"),
    games: () => gamesStarted,
    bytes: () => bytesShown,
  };

  startGame(null);
})();
