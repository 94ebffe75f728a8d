// Whole-process measures of the web build in headless Chromium (SwiftShader WebGL), printed as a
// table: the download (each file as served, raw and gzip), navigation to the title menu drawn (a
// first visit and a second one through the service worker, with where the time goes), and the
// frame and tick rates on every screen and event.
//
//   make web-bench          (or: NODE_PATH=build/web-test/node_modules node bench/web_measure.js build/web)
"use strict";

const { chromium } = require("playwright-core");
const { spawn } = require("child_process");
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");

const siteDir = process.argv[2] || "build/web";
const serveScript = path.join(__dirname, "..", "web", "serve.py");
const SECONDS_PER_SCREEN = 3;

function serve() {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", [serveScript, siteDir, "0"], { stdio: ["ignore", "pipe", "inherit"] });
    server.on("error", reject);
    server.stdout.once("data", (text) => resolve({ url: /http:\/\/\S+\//.exec(String(text))[0], stop: () => server.kill() }));
  });
}

function download() {
  const rows = [];
  const walk = (dir) => {
    for (const name of fs.readdirSync(dir).sort()) {
      const full = path.join(dir, name);
      if (fs.statSync(full).isDirectory()) walk(full);
      else {
        const bytes = fs.readFileSync(full);
        rows.push({ file: path.relative(siteDir, full), raw: bytes.length, gzip: zlib.gzipSync(bytes, { level: 6 }).length });
      }
    }
  };
  walk(siteDir);
  return rows;
}

const kb = (n) => (n / 1024).toFixed(0).padStart(6) + " KB";

async function startup(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.fletchway && window.fletchway.startedAt, null, { timeout: 30000 });
  return page.evaluate(() => {
    const nav = performance.getEntriesByType("navigation")[0];
    const ends = {};
    for (const r of performance.getEntriesByType("resource")) ends[r.name.split("/").pop()] = r.responseEnd;
    return {
      html: nav.responseEnd,
      js: ends["fletchway.js"],
      wasm: ends["fletchway.wasm"],
      data: ends["fletchway.data"],
      runtime: window.fletchway.runtimeReadyAt,
      configured: window.fletchway.configuredAt,
      sound: window.fletchway.soundQueuedAt,
      launched: window.fletchway.launchedAt,
      drawn: window.fletchway.startedAt,
      controlled: !!navigator.serviceWorker.controller,
    };
  });
}

// Frames drawn and ticks run during `seconds` of the screen that is up.
async function rates(page, seconds) {
  return page.evaluate(async (s) => {
    const tick = () => JSON.parse(window.fletchway.command("dump")).tick;
    const intervals = [];
    const t0 = tick();
    const start = performance.now();
    let last = start;
    await new Promise((done) => {
      const step = (now) => {
        intervals.push(now - last);
        last = now;
        if (now - start < s * 1000) requestAnimationFrame(step);
        else done();
      };
      requestAnimationFrame(step);
    });
    const elapsed = (performance.now() - start) / 1000;
    intervals.sort((a, b) => a - b);
    return {
      fps: intervals.length / elapsed,
      tps: (tick() - t0) / elapsed,
      p95: intervals[Math.floor(intervals.length * 0.95)],
      screen: JSON.parse(window.fletchway.command("dump")).screen,
    };
  }, seconds);
}

(async () => {
  const rows = download();
  console.log("== download (" + siteDir + ")");
  for (const r of rows) console.log("  " + r.file.padEnd(28) + kb(r.raw) + "  gzip" + kb(r.gzip));
  const game = rows.filter((r) => /^(index\.html|fletchway\.(js|wasm|data))$/.test(r.file));
  console.log("  html + js + wasm + data      " + kb(game.reduce((a, r) => a + r.raw, 0)) + "  gzip" +
              kb(game.reduce((a, r) => a + r.gzip, 0)));
  console.log("  every file of the site       " + kb(rows.reduce((a, r) => a + r.raw, 0)) + "  gzip" +
              kb(rows.reduce((a, r) => a + r.gzip, 0)));

  const server = await serve();
  const browser = await chromium.launch({
    executablePath: process.env.FLETCHWAY_CHROMIUM || "/usr/bin/chromium",
    args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--headless", "--disable-gpu", "--disable-quic",
           "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  const context = await browser.newContext({ viewport: { width: 960, height: 640 }, hasTouch: true });
  const page = await context.newPage();

  console.log("== navigation to the title menu drawn (ms since navigation start)");
  const show = (label, t) => console.log("  " + label.padEnd(12) + ["html", "js", "wasm", "data", "runtime", "configured", "sound", "launched", "drawn"]
    .map((k) => k + " " + (t[k] === undefined ? "-" : t[k].toFixed(0))).join("  ") + (t.controlled ? "  (service worker)" : ""));
  show("first visit", await startup(page, server.url));
  await page.evaluate(() => navigator.serviceWorker.ready);
  for (let i = 0; i < 3; ++i) show("again", await startup(page, server.url));

  console.log("== frames and ticks per second, " + SECONDS_PER_SCREEN + " s on each screen (960 x 640)");
  const cmd = (line) => page.evaluate((l) => window.fletchway.command(l), line);
  const report = async (label, on = page) => {
    const r = await rates(on, SECONDS_PER_SCREEN);
    console.log("  " + label.padEnd(22) + r.screen.padEnd(14) + r.fps.toFixed(1).padStart(6) + " fps" +
                r.tps.toFixed(1).padStart(7) + " ticks/s   95th percentile frame " + r.p95.toFixed(1) + " ms");
  };
  await report("title");
  await cmd("tap 240 150");
  await report("practice chooser");
  await cmd("tap 240 75");  // its back button
  const events = [["normal archery", 60], ["balloon shoot", 150], ["archery hurdles", 240], ["apple shoot", 330],
                  ["team event", 420]];
  for (const [name, x] of events) {
    await cmd("tap 240 150");
    await cmd("tap " + x + " 185");
    await cmd("wait 2.5");
    await report(name);
    await cmd("tap 22.5 297.5");  // the quit button, back to the title
  }
  await cmd("tap 240 90");
  await report("high scores");
  const heap = await page.evaluate(() => Module.HEAPU8.length);
  console.log("== wasm memory after every screen and event: " + (heap / 1048576).toFixed(0) + " MB");

  // The results screen and the final ceremony need a medal in every event: the recorded
  // championship script is played through the command window on a fresh save, with the page's own
  // loop paused so that no real-time tick slips in between its commands, up to each screen.
  const champ = await browser.newContext({ viewport: { width: 960, height: 640 }, hasTouch: true });
  const champPage = await champ.newPage();
  await startup(champPage, server.url);
  const script = fs.readFileSync(path.join(__dirname, "..", "tests", "e2e", "championship_full.script"), "utf8")
    .split("\n").map((l) => l.trim()).filter((l) => l !== "" && !l.startsWith("#"));
  let next = 0;
  for (const [name, screen] of [["results", "Results"], ["final ceremony", "Final"]]) {
    next = await champPage.evaluate(({ lines, from, want }) => {
      Module.pauseMainLoop();
      try {
        for (let i = from; i < lines.length; ++i) {
          const out = window.fletchway.command(lines[i]);
          if (lines[i] === "dump" && JSON.parse(out).screen === want) return i + 1;
        }
        throw new Error("the championship script never reached " + want);
      } finally {
        Module.resumeMainLoop();
      }
    }, { lines: script, from: next, want: screen });
    await report(name, champPage);
  }
  await champ.close();
  await browser.close();
  server.stop();
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
