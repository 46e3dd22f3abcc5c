// Measures the web page: the weight of each file of the site (as served, and compressed
// with gzip), the time from navigation to the first whole frame, and from a key press to
// the frame that shows its effect, in headless Chromium. Figures, not checks.
//
// Usage: node page_bench.js SITE CHROMIUM RUN_DIR PATTERNS_DIR
// (NODE_PATH names the node_modules holding puppeteer-core)
"use strict";

const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const { serveFolder, withFolderInChromium } = require("../../tests/xtermjs/browser_run.js");

const [SITE, CHROMIUM, RUN_DIR, PATTERNS_DIR] = process.argv.slice(2);
const LOADS = 7;
const PRESSES = 40;

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function weights() {
  let total = 0;
  let totalGzip = 0;
  console.log("file                 bytes    gzip -9");
  for (const name of fs.readdirSync(SITE).sort()) {
    const bytes = fs.readFileSync(path.join(SITE, name));
    const gzip = zlib.gzipSync(bytes, { level: 9 }).length;
    total += bytes.length;
    totalGzip += gzip;
    console.log(`${name.padEnd(18)} ${String(bytes.length).padStart(8)} ${String(gzip).padStart(10)}`);
  }
  console.log(`${"all".padEnd(18)} ${String(total).padStart(8)} ${String(totalGzip).padStart(10)}`);
}

const serveSite = () => serveFolder(SITE, {
  ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm",
}, "text/plain");

// Navigation to the first frame drawn whole, in a fresh context each time (nothing cached).
async function firstFrames(browser, origin) {
  const times = [];
  for (let i = 0; i < LOADS; i++) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ width: 1000, height: 800, deviceScaleFactor: 1 });
    await page.goto(origin + "/");
    await page.waitForFunction(
      () => performance.getEntriesByName("textlife-first-frame").length > 0);
    times.push(await page.evaluate(
      () => performance.getEntriesByName("textlife-first-frame")[0].startTime));
    await context.close();
  }
  console.log(`navigation to the first whole frame: median ${median(times).toFixed(1)} ms ` +
              `(${times.map((t) => t.toFixed(0)).join(", ")}) over ${LOADS} fresh loads`);
}

// From the key's keydown event to the render that follows it, for each press; and to the
// moment the program hands its frame to the terminal, which is the program's own share.
async function keyToFrame(page, key, what) {
  await page.evaluate(() => {
    window.benchDown = null;
    window.benchTimes = [];
    window.benchProgramTimes = [];
    if (!window.benchHooked) {
      window.benchHooked = true;
      const term = window.textlifePage.term;
      document.addEventListener("keydown", (e) => {
        window.benchDown = e.timeStamp;
        window.benchWritten = false;
      }, true);
      const write = term.write.bind(term);
      term.write = (data, callback) => {
        if (window.benchDown !== null && !window.benchWritten) {
          window.benchWritten = true;
          window.benchProgramTimes.push(performance.now() - window.benchDown);
        }
        return write(data, callback);
      };
      term.onRender(() => {
        if (window.benchDown === null) return;
        window.benchTimes.push(performance.now() - window.benchDown);
        window.benchDown = null;
      });
    }
  });
  const bytesBefore = await page.evaluate(() => window.textlifePage.bytes());
  for (let i = 0; i < PRESSES; i++) {
    const count = await page.evaluate(() => window.benchTimes.length);
    await page.keyboard.press(key);
    await page.waitForFunction((n) => window.benchTimes.length > n, {}, count);
  }
  const times = await page.evaluate(() => window.benchTimes);
  const programTimes = await page.evaluate(() => window.benchProgramTimes);
  const bytes = await page.evaluate(() => window.textlifePage.bytes()) - bytesBefore;
  console.log(`key press to frame, ${what}: median ${median(times).toFixed(1)} ms, ` +
              `slowest ${Math.max(...times).toFixed(1)} ms over ${PRESSES} presses, ` +
              `${(bytes / PRESSES).toFixed(0)} bytes a frame; key to the program's frame ` +
              `${median(programTimes).toFixed(2)} ms`);
}

weights();
withFolderInChromium(CHROMIUM, RUN_DIR, serveSite(), async (browser, origin) => {
  await firstFrames(browser, origin);
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 800, deviceScaleFactor: 1 });
  await page.goto(origin + "/");
  await page.waitForFunction(() => window.textlifePage.state() === "playing");
  console.log(`the first frame: ${await page.evaluate(() => window.textlifePage.bytes())} bytes`);
  await keyToFrame(page, "r", "Run on the empty field");
  const input = await page.$("#pattern-file");
  const games = await page.evaluate(() => window.textlifePage.games());
  await input.uploadFile(path.join(PATTERNS_DIR, "gosper_glider_gun.rle"));
  await page.waitForFunction((n) => window.textlifePage.games() > n, {}, games);
  await keyToFrame(page, "r", "Run with the Gosper glider gun");
  await page.keyboard.press("n");
  await keyToFrame(page, "1", "a digit typed into an answer");
});
