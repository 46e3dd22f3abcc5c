// Runs the game in xterm.js, the terminal of VS Code, JupyterLab and web ssh clients: in
// @xterm/headless, the program's output fed in and its answers sent back, and in @xterm/xterm
// in Chromium with real key presses. Each screen is compared with the screen the program
// itself holds for the same keys, cell by cell in character and colour (palette index).
//
// Usage: node xtermjs_suite.js PROGRAM MODEL_TOOL CHROMIUM RUN_DIR
// (NODE_PATH names the node_modules holding the pinned packages)
"use strict";

const { spawn } = require("child_process");
const path = require("path");

const [PROGRAM, MODEL_TOOL, CHROMIUM, RUN_DIR] = process.argv.slice(2);
const BRIDGE = path.join(__dirname, "pty_bridge.py");
const SETTLE_LIMIT_MS = 5000;
// Answers held back this long arrive well after the first screen and the first keys.
const HELD_ANSWERS_MS = 1500;
// The pause after Ctrl+C drops the keys typed meanwhile; the key that ends it comes after.
const BREAK_PAUSE_MS = 1000;

const { passed, pass, Failure, sleep, launchChromium } = require("./browser_run.js");
const { spelled, modelAfter: modelOf, READ_TERMINAL, differences, screenText, EDITING_KEYS } =
  require("./screen_compare.js");
const modelAfter = (chunks) => modelOf(MODEL_TOOL, chunks);

// --- the program in a pseudo-terminal, joined to one xterm.js ---

class Session {
  // terminal: write(bytes) shows output, read() the screen; onData from it goes to answer().
  constructor(name, terminal, { holdAnswers = 0 } = {}) {
    this.name = name;
    this.terminal = terminal;
    this.holdAnswers = holdAnswers;
    this.chunks = [];
    this.keying = null; // while a key is pressed, the bytes xterm.js sends for it
    this.bridge = spawn("python3", [BRIDGE, "xterm-256color", PROGRAM],
                        { stdio: ["pipe", "pipe", "pipe"] });
    this.output = Promise.resolve();
    this.bridge.stdout.on("data", (data) => {
      this.output = this.output.then(() => terminal.write(data));
    });
    this.stderr = "";
    this.bridge.stderr.on("data", (data) => { this.stderr += data; });
    this.ended = new Promise((resolve) => this.bridge.on("close", resolve));
  }

  // What xterm.js sends: the bytes of a key being pressed, else an answer to a question.
  fromTerminal(data) {
    if (this.keying !== null) {
      this.keying += data;
      this.bridge.stdin.write(Buffer.from(data, "binary"));
    } else if (this.holdAnswers) {
      setTimeout(() => this.bridge.stdin.write(Buffer.from(data, "binary")), this.holdAnswers);
    } else {
      this.bridge.stdin.write(Buffer.from(data, "binary"));
    }
  }

  // Bytes typed as they are, for the headless terminal, which has no keyboard.
  type(bytes) {
    this.bridge.stdin.write(Buffer.from(bytes, "binary"));
    this.chunks.push(bytes);
  }

  // A real key press in the page; returns the bytes xterm.js sent for it.
  async press(action) {
    this.keying = "";
    await action();
    const deadline = Date.now() + SETTLE_LIMIT_MS;
    while (this.keying === "" && Date.now() < deadline) await sleep(10);
    const bytes = this.keying;
    this.keying = null;
    this.chunks.push(bytes);
    return bytes;
  }

  async check(what) {
    const model = modelAfter(this.chunks);
    const deadline = Date.now() + SETTLE_LIMIT_MS;
    for (;;) {
      await this.output;
      const shown = await this.terminal.read();
      const found = differences(shown, model);
      if (found.length === 0) {
        pass(`${this.name}: ${what}`);
        return model;
      }
      if (Date.now() > deadline) {
        throw new Failure(`${this.name}: ${what}: xterm.js differs from the model:\n  ` +
                          found.join("\n  ") + "\nxterm.js:\n" + screenText(shown.rows) +
                          "\nmodel:\n" + screenText(model.cells));
      }
      await sleep(50);
    }
  }

  async end(expected) {
    const timer = sleep(SETTLE_LIMIT_MS).then(() => "timeout");
    if ((await Promise.race([this.ended, timer])) === "timeout") {
      this.bridge.kill("SIGKILL");
      throw new Failure(`${this.name}: the program did not end`);
    }
    await this.output;
    const status = this.stderr.trim().split("\n").pop();
    if (status !== expected) {
      throw new Failure(`${this.name}: the program ended with "${status}", not "${expected}"`);
    }
  }

  kill() {
    if (this.bridge.exitCode === null) this.bridge.kill("SIGKILL");
  }
}

// The user's settings after the program has ended: nothing of the program's left pinned.
function checkGivenBack(name, state, colours) {
  if (state.cursorStyle !== undefined || state.cursorBlink !== undefined) {
    throw new Failure(`${name}: after Quit xterm.js keeps the program's cursor ` +
                      `(${state.cursorStyle}, blink ${state.cursorBlink}) instead of following ` +
                      "the user's setting");
  }
  if (colours && (state.colours.cursor !== colours.cursor ||
                  state.colours.foreground !== colours.foreground)) {
    throw new Failure(`${name}: after Quit the colours are ${JSON.stringify(state.colours)}, ` +
                      `not the user's ${JSON.stringify(colours)}`);
  }
  pass(`${name}: after Quit ${colours ? "the cursor shape and colours follow" :
                                        "the cursor shape follows"} the user's settings`);
}

// --- @xterm/headless ---

function headlessTerminal() {
  const { Terminal } = require("@xterm/headless");
  const term = new Terminal({ cols: 80, rows: 25, allowProposedApi: true });
  const read = eval(READ_TERMINAL);
  return {
    term,
    write: (data) => new Promise((resolve) => term.write(data, resolve)),
    read: async () => read(term),
    dispose: () => term.dispose(),
  };
}

// A session of the program in a headless terminal of its own, its answers sent back.
function headlessSession(sessions, name, options) {
  const terminal = headlessTerminal();
  const run = new Session(name, terminal, options);
  sessions.push(run);
  terminal.term.onData((data) => run.fromTerminal(data));
  return { terminal, run };
}

async function headlessRuns(sessions) {
  {
    const { terminal, run } = headlessSession(sessions, "headless");
    await run.check("start-up screen");
    run.type("n");
    await run.check("the x question, its cursor an underline");
    run.type("99\r");
    await run.check("a refused answer: Redo from start");
    for (const keys of ["10\r", "5\r", "n11\r5\r", "n12\r5\r", "r"]) run.type(keys);
    await run.check("a blinker after Run");
    // More Runs: xterm.js keeps a cursor saved at the counter and the Runs come back to it.
    run.type("rrr");
    await run.check("the blinker after four Runs");
    run.type("n3");
    run.type("\x03");
    await run.check("Ctrl+C in an answer: *Break*, Hit any key to return to system");
    await sleep(BREAK_PAUSE_MS);
    run.type("x");
    await run.end("exit 0");
    pass("headless: a key after the pause ends the program with status 0");
    terminal.dispose();
  }
  {
    const { terminal, run } = headlessSession(sessions, "headless, answers held back",
                                              { holdAnswers: HELD_ANSWERS_MS });
    await run.check("start-up screen before the answers");
    run.type("n1");
    await run.check("keys typed before the answers came");
    await sleep(HELD_ANSWERS_MS + 500);
    run.type("2\r3\r");
    await run.check("no answer taken for a key");
    run.type("q");
    await run.end("exit 0");
    checkGivenBack("headless, answers held back", await terminal.read(), null);
    terminal.dispose();
  }
  {
    const { terminal, run } = headlessSession(sessions, "headless, Quit");
    await run.check("start-up screen");
    run.type("n");
    await run.check("the answer cursor");
    run.type("\x1b[2~");
    await run.check("insert: the answer cursor a block");
    run.type("\x1b");
    await sleep(200);
    run.type("5\r5\rq");
    await run.end("exit 0");
    checkGivenBack("headless, Quit", await terminal.read(), null);
    terminal.dispose();
  }
}

// --- @xterm/xterm in Chromium ---

// The user's own settings, which the program must leave as it found them.
const USER_OPTIONS = {
  cols: 80, rows: 25, cursorStyle: "bar", cursorBlink: true,
  theme: { cursor: "#ff8800", foreground: "#d0d0d0" },
};
const USER_COLOURS = { cursor: "#ff8800", foreground: "#d0d0d0" };

async function browserRun(sessions, browser) {
  const page = await browser.newPage();
  const xtermDir = path.dirname(require.resolve("@xterm/xterm/package.json"));
  await page.setContent('<html><body><div id="terminal"></div></body></html>');
  await page.addStyleTag({ path: path.join(xtermDir, "css", "xterm.css") });
  await page.addScriptTag({ path: path.join(xtermDir, "lib", "xterm.js") });
  let run = null;
  await page.exposeFunction("fromTerminal", (data) => run && run.fromTerminal(data));
  await page.evaluate((options) => {
    window.term = new window.Terminal(options);
    window.term.open(document.getElementById("terminal"));
    window.term.onData((data) => window.fromTerminal(data));
    window.term.onBinary((data) => window.fromTerminal(data));
    window.term.focus();
  }, USER_OPTIONS);
  const terminal = {
    write: (data) => page.evaluate((b64) => new Promise((resolve) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      window.term.write(bytes, resolve);
    }), Buffer.from(data).toString("base64")),
    read: () => page.evaluate(`(${READ_TERMINAL})(window.term)`),
  };
  run = new Session("xterm.js in Chromium", terminal);
  sessions.push(run);
  await run.check("start-up screen");
  const type = async (text) => {
    for (const ch of text) await run.press(() => page.keyboard.press(ch === "\r" ? "Enter" : ch));
  };
  await type("n");
  await run.check("the x question, its cursor an underline");
  await type("1234");
  for (const [name, expected, modifiers, key] of EDITING_KEYS) {
    const bytes = await run.press(async () => {
      for (const m of modifiers) await page.keyboard.down(m);
      await page.keyboard.press(key);
      for (const m of modifiers.slice().reverse()) await page.keyboard.up(m);
    });
    if (bytes !== expected) {
      throw new Failure(`xterm.js sent "${spelled(bytes)}" for ${name}, not ` +
                        `"${spelled(expected)}"`);
    }
    if (name === "Esc") await sleep(200);
    await run.check(`${name}, sent as "${spelled(bytes)}"`);
    if (name === "Ctrl+End" || name === "Backspace") await type("56");
  }
  await type("7\r");
  await run.check("the answer after editing");
  await type("8\rq");
  await run.end("exit 0");
  checkGivenBack("xterm.js in Chromium", await terminal.read(), USER_COLOURS);
  await page.close();
}

async function main() {
  const sessions = [];
  let browser = null;
  const stop = () => {
    for (const s of sessions) s.kill();
  };
  process.on("exit", stop);
  try {
    await headlessRuns(sessions);
    browser = await launchChromium(CHROMIUM, RUN_DIR);
    await browserRun(sessions, browser);
  } catch (error) {
    console.log(`FAIL ${error instanceof Failure ? error.message : error.stack}`);
    console.log(`${passed.length} passed, 1 failed`);
    process.exitCode = 1;
  } finally {
    stop();
    if (browser) await browser.close().catch(() => {});
  }
  if (!process.exitCode) console.log(`${passed.length} passed, 0 failed`);
}

main();
