// Plays the web page (build-web/site) in headless Chromium with real key presses, and
// compares each screen with the screen the program itself holds for the same keys, cell by
// cell; loads patterns through the file input and by dropping them, compares a downloaded
// save with the terminal program's --save, and counts what the page does while no key comes.
//
// Usage: node web_suite.js SITE PROGRAM MODEL_TOOL CHROMIUM RUN_DIR PATTERNS_DIR
// (NODE_PATH names the node_modules holding puppeteer-core)
"use strict";

const { execFileSync, spawnSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const {
  spelled, modelAfter, READ_TERMINAL, differences, screenText, EDITING_KEYS,
} = require("../xtermjs/screen_compare.js");
const {
  passed, pass, Failure, sleep, launchChromium, serveFolder,
} = require("../xtermjs/browser_run.js");

const [SITE, PROGRAM, MODEL_TOOL, CHROMIUM, RUN_DIR, PATTERNS_DIR] = process.argv.slice(2);
// How long the page may take to show what the model shows, on a loaded machine.
const SETTLE_LIMIT_MS = 10000;
// How long the page is watched while it waits for a key.
const IDLE_WATCH_MS = 2000;
// The share of the watch the page may spend in tasks of its own (Chromium's housekeeping
// included); a page that polls or ticks spends many times more.
const IDLE_TASK_SHARE = 0.05;

// A static server as plain as any: files by name, one generic type for the wasm.
const serveSite = () => serveFolder(SITE, {
  ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
}, "application/octet-stream");

// --- the terminal program, for its own save and its own refusals ---

// Runs the terminal program with keys from a pipe; returns its standard error and status.
function runProgram(args, keys, cwd) {
  const run = spawnSync(PROGRAM, args, { input: keys, cwd, encoding: "latin1" });
  return { stderr: run.stderr, status: run.status };
}

// --- the page ---

class PageRun {
  constructor(page, origin) {
    this.page = page;
    this.origin = origin;
    this.chunks = [];
  }

  async open() {
    await this.page.goto(this.origin + "/");
    await this.page.waitForFunction(
      () => window.textlifePage && window.textlifePage.state() === "playing");
    // What xterm.js hands the game is written down in the page.
    await this.page.evaluate(() => {
      window.sentKeys = [];
      window.textlifePage.term.onData((data) => window.sentKeys.push(data));
    });
  }

  // A new game: the model's keys start afresh.
  record() {
    this.chunks = [];
  }

  // A real key press (with modifiers held); returns the bytes xterm.js sent for it, which
  // the model is given as one chunk, as the page gives them to the game.
  async press(key, modifiers = []) {
    const before = await this.page.evaluate(() => window.sentKeys.length);
    for (const m of modifiers) await this.page.keyboard.down(m);
    await this.page.keyboard.press(key);
    for (const m of modifiers.slice().reverse()) await this.page.keyboard.up(m);
    const sent = await this.page.evaluate((n) => window.sentKeys.slice(n), before);
    // xterm.js hands a key over at once, in the key's own event.
    for (const data of sent) this.chunks.push(Buffer.from(data, "utf8").toString("latin1"));
    return sent.join("");
  }

  // Characters as an input method or a paste hands them over, not as key presses.
  async sendCharacters(text) {
    const before = await this.page.evaluate(() => window.sentKeys.length);
    await this.page.keyboard.sendCharacter(text);
    const sent = await this.page.evaluate((n) => window.sentKeys.slice(n), before);
    for (const data of sent) this.chunks.push(Buffer.from(data, "utf8").toString("latin1"));
  }

  async type(text) {
    for (const ch of text) await this.press(ch === "\r" ? "Enter" : ch);
  }

  read() {
    return this.page.evaluate(`(${READ_TERMINAL})(window.textlifePage.term)`);
  }

  state() {
    return this.page.evaluate(() => window.textlifePage.state());
  }

  status() {
    return this.page.evaluate(() => document.getElementById("status").textContent);
  }

  // Waits until the page shows the model's screen for the chunks sent (or the ones given).
  async check(what, chunks = this.chunks) {
    const model = modelAfter(MODEL_TOOL, chunks);
    const ended = model.state !== "waiting";
    const deadline = Date.now() + SETTLE_LIMIT_MS;
    for (;;) {
      const shown = await this.read();
      const found = ended ? endDifferences(shown, model) : differences(shown, model);
      if (found.length === 0) {
        pass(what);
        return model;
      }
      if (Date.now() > deadline) {
        throw new Failure(`${what}: the page differs from the model:\n  ` +
                          found.join("\n  ") + "\npage:\n" + screenText(shown.rows) +
                          "\nmodel:\n" + screenText(model.cells));
      }
      await sleep(50);
    }
  }

  games() {
    return this.page.evaluate(() => window.textlifePage.games());
  }

  // Waits for a game after the given count of them to begin.
  async waitForGame(count, what) {
    const deadline = Date.now() + SETTLE_LIMIT_MS;
    while ((await this.games()) <= count || (await this.state()) !== "playing") {
      if (Date.now() > deadline) throw new Failure(`${what}: no new game began`);
      await sleep(50);
    }
  }

  async waitForState(wanted, what) {
    const deadline = Date.now() + SETTLE_LIMIT_MS;
    while ((await this.state()) !== wanted) {
      if (Date.now() > deadline) throw new Failure(`${what}: the page is not ${wanted}`);
      await sleep(50);
    }
  }

  // Presses x until the program ends: the pause after "*Break*" drops the keys typed in
  // it, as the model's screen does not depend on how many were dropped.
  async endTheStop(what) {
    const deadline = Date.now() + SETTLE_LIMIT_MS;
    while ((await this.state()) !== "ended") {
      if (Date.now() > deadline) throw new Failure(`${what}: no key ended the stop`);
      await this.page.keyboard.press("x");
      await sleep(200);
    }
  }
}

// The screen a program leaves as a terminal program does: the last screen on rows 1 to 24,
// the terminal given back (row 25 in its own colours, its own cursor shown there, where a
// shell's prompt would come). Here a new game comes there instead.
function endDifferences(shown, model) {
  const found = [];
  const lastScreen = { cells: model.cells.slice(0, 24), cursor: { visible: false } };
  const shownScreen = { rows: shown.rows.slice(0, 24), cursor: { visible: false } };
  found.push(...differences(shownScreen, lastScreen));
  if (shown.rows[24].some((c) => c.ch !== " " || c.bg !== "default")) {
    found.push("row 25 is not blank in the terminal's own colours");
  }
  if (!shown.cursor.visible || shown.cursor.row !== 25 || shown.cursor.column !== 1 ||
      shown.cursorStyle !== undefined) {
    found.push(`the cursor is not the user's own at row 25: ${JSON.stringify(shown.cursor)} ` +
               `${shown.cursorStyle}`);
  }
  return found;
}

// --- the checks ---

async function startUpScreen(run) {
  await run.check("start-up screen, cell by cell");
  const cells = await run.page.evaluate(() => {
    const d = window.textlifePage.term._core._renderService.dimensions;
    return { width: d.css.cell.width, height: d.css.cell.height,
             device: d.device.char.width };
  });
  if (!Number.isInteger(cells.width) || !Number.isInteger(cells.height) ||
      Math.abs(cells.device - Math.round(cells.device)) > 0.01) {
    throw new Failure(`cells are not whole pixels: ${JSON.stringify(cells)}`);
  }
  pass(`whole-pixel cells of ${cells.width}x${cells.height}`);
}

async function gliderAndFiveRuns(run) {
  for (const [x, y] of [[2, 1], [3, 2], [1, 3], [2, 3], [3, 3]]) await run.type(`n${x}\r${y}\r`);
  await run.check("a glider placed with New cell");
  for (let i = 0; i < 5; i++) await run.type("r");
  const model = await run.check("the glider after five Runs");
  if (!model.cells[22].map((c) => c.ch).join("").includes("Tick 5")) {
    throw new Failure("the model's counter does not say Tick 5");
  }
}

async function editingKeys(run) {
  await run.type("n");
  await run.check("the x question, its cursor an underline");
  await run.type("1234");
  for (const [name, expected, modifiers, key] of EDITING_KEYS) {
    const bytes = await run.press(key, modifiers);
    if (bytes !== expected) {
      throw new Failure(`the page sent "${spelled(bytes)}" for ${name}, not ` +
                        `"${spelled(expected)}"`);
    }
    await run.check(`editing: ${name}`);
    if (name === "Ctrl+End" || name === "Backspace") await run.type("56");
  }
  await run.type("7\r");
  await run.check("the answer after editing");
  await run.type("8\r");
  await run.check("the cell placed after editing");
}

// Keys a browser would act on itself: xterm.js hands them to the game and keeps the
// browser from them (the event's default prevented), in an answer, where each does
// something, and F5 at the commands.
const BROWSER_KEYS = [
  ["F5", "F5", []], ["Ctrl+R", "r", ["Control"]], ["Ctrl+L", "l", ["Control"]],
  ["Ctrl+F", "f", ["Control"]], ["Ctrl+B", "b", ["Control"]], ["Ctrl+K", "k", ["Control"]],
  ["Ctrl+E", "e", ["Control"]], ["Ctrl+U", "u", ["Control"]],
];

async function browserKeys(run) {
  await run.page.evaluate(() => {
    window.addEventListener("keydown", (e) => { window.lastKeyDown = e; }, true);
  });
  const prevented = () => run.page.evaluate(() => window.lastKeyDown.defaultPrevented);
  await run.press("F5");
  if (!(await prevented())) throw new Failure("F5 was left to the browser");
  await run.check("F5 at the commands opens New cell, the browser kept from it");
  await run.type("12 34 5");
  for (const [name, key, modifiers] of BROWSER_KEYS.slice(1)) {
    await run.press(key, modifiers);
    if (!(await prevented())) throw new Failure(`${name} was left to the browser`);
    await run.check(`${name} in an answer reaches the game, the browser kept from it`);
    if (name === "Ctrl+U") await run.type("6");
  }
  await run.type("\r7\r");
  await run.check("the answer after the browser's keys");
}

// Keys that beep in an answer, one bell each and nothing else, and keys that do nothing.
const BEEPING_KEYS = [
  ["Up", "ArrowUp", []], ["Down", "ArrowDown", []], ["PgUp", "PageUp", []],
  ["PgDn", "PageDown", []], ["Ctrl+Home", "Home", ["Control"]], ["Alt+X", "x", ["Alt"]],
];

async function beepsAndSilences(run) {
  await run.page.evaluate(() => {
    window.bells = 0;
    window.textlifePage.term.onBell(() => window.bells++);
  });
  const bells = () => run.page.evaluate(() => window.bells);
  await run.type("n12");
  for (const [name, key, modifiers] of BEEPING_KEYS) {
    const before = await bells();
    await run.press(key, modifiers);
    await run.check(`${name} in an answer changes nothing on the screen`);
    const deadline = Date.now() + SETTLE_LIMIT_MS;
    while ((await bells()) !== before + 1) {
      if (Date.now() > deadline) {
        throw new Failure(`${name}: ${(await bells()) - before} bells, not one`);
      }
      await sleep(50);
    }
    pass(`${name} in an answer beeps once`);
  }
  const before = await bells();
  for (const key of ["F1", "F12"]) await run.press(key);
  await run.check("F1 and F12 in an answer do nothing");
  await run.type("\r3\r");
  await run.check("the answer after the beeps");
  if ((await bells()) !== before) throw new Failure("F1 or F12 beeped");
}

async function badAnswers(run) {
  await run.type("nabc\r");
  await run.check('a bad answer: "Redo from start"');
  await run.type("1E39\r");
  await run.check('a bad answer: "Overflow", "Redo from start"');
  // Glyphs of code page 437 beyond ASCII, as UTF-8 from the browser: shown, and no number.
  // ¶ is the glyph of code 20, a control code, which a typed character never becomes.
  await run.sendCharacters("é¶░");
  await run.check("glyphs typed into an answer: é and ░ shown, ¶ not taken for Ctrl+T");
  // Control codes that edit nothing are typed, and drawn as the PC draws them.
  for (const key of ["a", "d", "q"]) await run.press(key, ["Control"]);
  await run.check("Ctrl+A, Ctrl+D and Ctrl+Q typed into an answer: ☺, ♦ and ◄ shown");
  await run.type("\r");
  await run.check('glyphs are no number: "Redo from start"');
  await run.type("99\r");
  await run.check("an answer out of range: asked again");
  await run.type("4\r4\r");
  await run.check("then answered");
}

async function breakAndAKey(run, how, press, chunk) {
  await run.type("n1");
  await press();
  // The model is told Ctrl+C for both: Ctrl+Break has no bytes of a terminal.
  const chunks = run.chunks.concat(chunk ? [] : ["\x03"]);
  await run.check(`${how} in an answer: "*Break*", "Hit any key to return to system"`, chunks);
  await run.endTheStop(how);
  await run.check(`${how}: a key ends the program, the last screen stays`,
                  chunks.concat(["x"]));
  if (!/ended/.test(await run.status())) throw new Failure(`${how}: the page says no end`);
  pass(`${how}: the page says the game has ended`);
}

async function quitAndNewGame(run) {
  await run.type("n5\r5\r");
  await run.type("q");
  await run.waitForState("ended", "Quit");
  await run.check("Quit: the last screen stays");
  await run.page.keyboard.press("r");
  await sleep(300);
  if (endDifferences(await run.read(), modelAfter(MODEL_TOOL, run.chunks)).length !== 0 ||
      (await run.state()) !== "ended") {
    throw new Failure("a key after Quit reached the ended game");
  }
  pass("keys after Quit change nothing");
  await run.page.keyboard.press("Enter");
  await run.waitForState("playing", "Enter after Quit");
  run.record();
  await run.check("Enter starts a new game: the start-up screen");
}

async function newGameButton(run) {
  await run.type("n7\r7\r");
  await run.page.click("#new-game");
  await sleep(100);
  await run.waitForState("playing", "New game");
  run.record();
  await run.check("New game while playing: the start-up screen");
}

// The page's Save, taken from Chromium's downloads.
async function downloadSave(run, downloads) {
  const file = path.join(downloads, "textlife.rle");
  fs.rmSync(file, { force: true });
  await run.page.click("#save");
  const deadline = Date.now() + SETTLE_LIMIT_MS;
  while (!fs.existsSync(file)) {
    if (Date.now() > deadline) throw new Failure("Save downloaded nothing");
    await sleep(50);
  }
  return fs.readFileSync(file, "latin1");
}

// The terminal program's save for the same pattern and keys, through --save.
function terminalSave(patternDir, patternName, keys) {
  const saved = path.join(RUN_DIR, "terminal-save.rle");
  fs.rmSync(saved, { force: true });
  const args = ["--save", saved].concat(patternName ? [patternName] : []);
  const run = runProgram(args, keys + "q", patternDir);
  if (run.status !== 0) throw new Failure(`the terminal program failed: ${run.stderr}`);
  return fs.readFileSync(saved, "latin1");
}

async function openThroughInput(run, file) {
  const input = await run.page.$("#pattern-file");
  await input.uploadFile(file);
}

// Drops the file on the page as a file manager would.
async function dropOnPage(run, file) {
  const bytes = fs.readFileSync(file).toString("base64");
  await run.page.evaluate((name, b64) => {
    const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], name));
    document.getElementById("screen").dispatchEvent(
      new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, path.basename(file), bytes);
}

async function patternsAndSaves(run, downloads) {
  const keys = "n10\r10\rrr";
  // The empty field first: the save is the terminal program's for the same keys.
  await run.type(keys);
  let page = await downloadSave(run, downloads);
  if (page !== terminalSave(RUN_DIR, null, keys)) {
    throw new Failure(`the page's save differs from the terminal program's:\n${page}`);
  }
  pass("Save downloads the terminal program's --save for the same keys");

  // A pattern through the file input: the same save, with its notes and generation.
  const pattern = path.join(PATTERNS_DIR, "gosper_glider_gun.rle");
  const games = await run.games();
  await openThroughInput(run, pattern);
  await run.waitForGame(games, "the file input");
  run.record();
  await run.type(keys);
  page = await downloadSave(run, downloads);
  const terminal = terminalSave(PATTERNS_DIR, path.basename(pattern), keys);
  if (page !== terminal) {
    throw new Failure(`after the file input, the page's save differs:\n${page}\n` +
                      `the terminal program's:\n${terminal}`);
  }
  pass("a pattern opened through the file input plays as the terminal program's");

  // A refused file, dropped: the terminal program's own refusal, and the game goes on.
  const bad = path.join(RUN_DIR, "not a pattern.rle");
  fs.writeFileSync(bad, "x = 3, y = 1\nfoo!\n");
  const refusal = runProgram([path.basename(bad)], "", RUN_DIR);
  const screenBefore = await run.read();
  await dropOnPage(run, bad);
  const wanted = refusal.stderr.trim();
  const deadline = Date.now() + SETTLE_LIMIT_MS;
  while ((await run.status()) !== wanted) {
    if (Date.now() > deadline) {
      throw new Failure(`a dropped bad file says "${await run.status()}", not "${wanted}"`);
    }
    await sleep(50);
  }
  if (refusal.status !== 2 || !wanted.startsWith("textlife: ")) {
    throw new Failure(`the terminal program did not refuse the file: ${refusal.stderr}`);
  }
  if (JSON.stringify((await run.read()).rows) !== JSON.stringify(screenBefore.rows) ||
      (await run.state()) !== "playing") {
    throw new Failure("a refused file stopped the game before");
  }
  pass(`a dropped bad file is refused as the terminal program refuses it: "${wanted}"`);

  // A good file dropped starts it.
  const gamesBeforeDrop = await run.games();
  await dropOnPage(run, pattern);
  await run.waitForGame(gamesBeforeDrop, "a dropped file");
  run.record();
  page = await downloadSave(run, downloads);
  if (page !== terminalSave(PATTERNS_DIR, path.basename(pattern), "")) {
    throw new Failure(`a dropped pattern's save differs:\n${page}`);
  }
  pass("a pattern dropped on the page starts the game with it");
}

// What the page does while the game waits for a key: the callbacks its scripts schedule
// (timers, animation frames, posted messages) must be none, and its main thread's tasks
// next to nothing.
async function idleWatch(run, client, what) {
  await sleep(300);
  await run.page.evaluate(() => { window.scheduled = 0; });
  const before = await client.send("Performance.getMetrics");
  await sleep(IDLE_WATCH_MS);
  const after = await client.send("Performance.getMetrics");
  const scheduled = await run.page.evaluate(() => window.scheduled);
  const metric = (m, name) => m.metrics.find((x) => x.name === name).value;
  const busy = metric(after, "TaskDuration") - metric(before, "TaskDuration");
  if (scheduled !== 0) {
    throw new Failure(`${what}: the page scheduled ${scheduled} callbacks while no key came`);
  }
  if (busy > (IDLE_WATCH_MS / 1000) * IDLE_TASK_SHARE) {
    throw new Failure(`${what}: the page was busy ${(busy * 1000).toFixed(1)} ms of ` +
                      `${IDLE_WATCH_MS} ms while no key came`);
  }
  pass(`${what}: no callback scheduled, tasks ${(busy * 1000).toFixed(1)} ms in ` +
       `${IDLE_WATCH_MS} ms`);
}

// Counts every callback the page's scripts schedule, from before they run.
function countScheduling() {
  window.scheduled = 0;
  for (const name of ["setTimeout", "setInterval", "requestAnimationFrame",
                      "requestIdleCallback", "queueMicrotask"]) {
    const original = window[name];
    if (!original) continue;
    window[name] = function (...args) {
      window.scheduled++;
      return original.apply(this, args);
    };
  }
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (...args) {
    window.scheduled++;
    return post.apply(this, args);
  };
}

async function main() {
  let browser = null;
  let server = null;
  try {
    server = await serveSite();
    const origin = `http://127.0.0.1:${server.address().port}`;
    browser = await launchChromium(CHROMIUM, RUN_DIR);
    const downloads = path.join(RUN_DIR, "downloads");
    fs.mkdirSync(downloads, { recursive: true });
    const browserSession = await browser.target().createCDPSession();
    await browserSession.send("Browser.setDownloadBehavior",
                              { behavior: "allow", downloadPath: downloads });

    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 800, deviceScaleFactor: 1 });
    await page.evaluateOnNewDocument(countScheduling);
    // Nothing but the site itself: every request goes to its origin.
    const elsewhere = [];
    page.on("request", (request) => {
      const url = request.url();
      if (!url.startsWith(origin + "/") && !url.startsWith("blob:") &&
          !url.startsWith("data:")) elsewhere.push(url);
    });
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    const client = await page.createCDPSession();
    await client.send("Performance.enable");

    const run = new PageRun(page, origin);
    await run.open();
    await startUpScreen(run);
    await idleWatch(run, client, "idle at the command wait");
    await gliderAndFiveRuns(run);
    await editingKeys(run);
    await browserKeys(run);
    await beepsAndSilences(run);
    await badAnswers(run);
    await run.type("n");
    await idleWatch(run, client, "idle at the answer wait");
    await run.type("1\r1\r");
    await breakAndAKey(run, "Ctrl+C", () => run.press("c", ["Control"]), true);
    await run.page.click("#new-game");
    await run.waitForState("playing", "New game after the stop");
    run.record();
    await run.check("New game after the stop: the start-up screen");
    await breakAndAKey(run, "Ctrl+Break", () => run.press("Pause", ["Control"]), false);
    await run.page.click("#new-game");
    await run.waitForState("playing", "New game after Ctrl+Break");
    run.record();
    await quitAndNewGame(run);
    await newGameButton(run);
    await patternsAndSaves(run, downloads);

    if (elsewhere.length) throw new Failure(`the page fetched from elsewhere: ${elsewhere}`);
    pass("every request went to the site's own origin");
    if (errors.length) throw new Failure(`the page threw: ${errors.join("; ")}`);
  } catch (error) {
    console.log(`FAIL ${error instanceof Failure ? error.message : error.stack}`);
    console.log(`${passed.length} passed, 1 failed`);
    process.exitCode = 1;
  } finally {
    if (browser) await browser.close().catch(() => {});
    if (server) server.close();
  }
  if (!process.exitCode) console.log(`${passed.length} passed, 0 failed`);
}

main();
