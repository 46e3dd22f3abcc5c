// What the suites and tools that drive headless Chromium share: the run's report, Chromium
// started as the suites start it, and a static server for a folder.
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");

const passed = [];
function pass(name) {
  passed.push(name);
  console.log(`ok   ${name}`);
}
class Failure extends Error {}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Chromium headless, its profile in the run's directory.
function launchChromium(chromium, runDir) {
  const puppeteer = require("puppeteer-core");
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    pipe: true, // no debugging port: nothing another user could reach
    userDataDir: path.join(runDir, "chromium"),
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-extensions"],
  });
}

// Serves the folder's files by name on 127.0.0.1 (any free port), each with the type its
// ending has in types, else fallbackType; resolves to the server.
function serveFolder(folder, types, fallbackType) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = path.join(folder, name === "/" ? "index.html" : name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || fallbackType });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Serves the folder, starts Chromium, runs work(browser, origin) and closes both; a failure
// is printed and fails the run.
async function withFolderInChromium(chromium, runDir, serving, work) {
  const server = await serving;
  const browser = await launchChromium(chromium, runDir);
  try {
    await work(browser, `http://127.0.0.1:${server.address().port}`);
  } catch (error) {
    console.error(error);
    process.exitCode = 1;
  } finally {
    await browser.close();
    server.close();
  }
}

module.exports = { passed, pass, Failure, sleep, launchChromium, serveFolder, withFolderInChromium };
