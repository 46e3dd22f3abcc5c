// Takes the README's picture of the web page: the Gosper glider gun opened through the file
// input and run for some generations, the page as headless Chromium draws it.
//
// Usage: node page_picture.js SITE CHROMIUM RUN_DIR PATTERN OUTPUT_PNG
"use strict";

const { serveFolder, withFolderInChromium } = require("../xtermjs/browser_run.js");

const [SITE, CHROMIUM, RUN_DIR, PATTERN, OUTPUT] = process.argv.slice(2);
const RUNS = 30;

const serving = serveFolder(SITE, {
  ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
}, "application/wasm");

withFolderInChromium(CHROMIUM, RUN_DIR, serving, async (browser, origin) => {
  const page = await browser.newPage();
  await page.setViewport({ width: 940, height: 760, deviceScaleFactor: 1 });
  await page.goto(origin + "/");
  await page.waitForFunction(() => window.textlifePage.state() === "playing");
  const games = await page.evaluate(() => window.textlifePage.games());
  await (await page.$("#pattern-file")).uploadFile(PATTERN);
  await page.waitForFunction((n) => window.textlifePage.games() > n, {}, games);
  for (let i = 0; i < RUNS; i++) await page.keyboard.press("r");
  // The last Run drawn, then the picture.
  await page.waitForFunction((n) => window.textlifePage.term.buffer.active.getLine(22)
    .translateToString().includes(`Tick ${n}`), {}, RUNS);
  await new Promise((resolve) => setTimeout(resolve, 300));
  await page.screenshot({ path: OUTPUT });
});
