// Whole-process measures of the web build in headless Chromium (SwiftShader WebGL), printed as a
// table, side by side with the floor (bench/web_floor: the smallest emscripten page drawing with
// WebGL), in one run: the download (each file as served); navigation to the first frame (the
// game's title, the floor's clear) on a first visit and on a warm one (through the game's service
// worker), medians of alternating runs, with the bytes fetched before that frame and the first
// visit's first and largest contentful paints (and that paint's element); Lighthouse 11 (mobile,
// simulated throttling) for both, with its FCP, LCP (and its element), speed index and TBT; then
// the frame and tick rates on every screen and event: animation frames a second (and over the
// floor page's, measured in the same run), frames drawn a second and after the screen's first
// second (a screen at rest draws none), ticks a second.
//
//   make web-bench          (or: NODE_PATH=build/web-test/node_modules node bench/web_measure.js
//                            build/web build/web-floor build/web-bench/node_modules/.bin/lighthouse)
// FLETCHWAY_BENCH_RUNS (default 7) start-up runs of each page; FLETCHWAY_LIGHTHOUSE_RUNS (default 3)
// Lighthouse runs of each (0 leaves Lighthouse out). FLETCHWAY_BENCH_BEFORE=SITE_DIR adds another
// build of the site ("before": an older one to compare with) to the start-up runs and Lighthouse,
// alternating with the other two.
"use strict";

const { chromium } = require("playwright-core");
const { chromiumPath, chromiumArgs, serve, median, championshipScript, playUpTo } = require("./web_support.js");
const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const { countClears, rates } = require("./web_rates.js");

const siteDir = process.argv[2] || "build/web";
const floorDir = process.argv[3] || "build/web-floor";
const lighthouse = process.argv[4] || "build/web-bench/node_modules/.bin/lighthouse";
const SECONDS_PER_SCREEN = 3;
const RUNS = Number(process.env.FLETCHWAY_BENCH_RUNS || 7);
const LIGHTHOUSE_RUNS = Number(process.env.FLETCHWAY_LIGHTHOUSE_RUNS || 3);
const beforeDir = process.env.FLETCHWAY_BENCH_BEFORE || "";

// Every file of the site with its size raw and as served: NAME.br / NAME.gz where the build wrote
// them (what serve.py sends to a browser that takes brotli / only gzip), else the file itself.
function download() {
  const rows = [];
  const size = (file) => (fs.existsSync(file) ? fs.statSync(file).size : null);
  const walk = (dir) => {
    for (const name of fs.readdirSync(dir).sort()) {
      const full = path.join(dir, name);
      if (fs.statSync(full).isDirectory()) walk(full);
      else if (!/\.(br|gz)$/.test(name)) {
        const raw = fs.statSync(full).size;
        rows.push({ file: path.relative(siteDir, full), raw, br: size(full + ".br") ?? raw, gzip: size(full + ".gz") ?? raw });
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
      shown: window.fletchway.loadingShownAt,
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

// One visit of a page: ms from navigation to its first frame (`drawnAt` names where the page notes
// it) and the bytes fetched (bodies as served: compressed when the server compressed them) that
// had arrived by then.
async function visit(page, url, drawnAt) {
  await page.goto(url);
  await page.waitForFunction(drawnAt, null, { timeout: 30000 });
  const drawn = await page.evaluate(drawnAt);
  const seen = await page.evaluate((t) => {
    const nav = performance.getEntriesByType("navigation")[0];
    let bytes = nav.encodedBodySize;
    for (const r of performance.getEntriesByType("resource")) if (r.responseEnd <= t) bytes += r.encodedBodySize;
    const paint = performance.getEntriesByName("first-contentful-paint")[0];
    const largest = window.__largestPaint;
    const element = largest && largest.element;
    return {
      bytes,
      fcp: paint ? paint.startTime : null,
      lcp: largest ? largest.startTime : null,
      lcpElement: element ? element.tagName.toLowerCase() + (element.id ? "#" + element.id : "") : "(none)",
    };
  }, drawn);
  return Object.assign({ drawn }, seen);
}

// Notes the page's last largest-contentful-paint entry (a WebGL canvas is never one).
const watchLargestPaint = () => {
  new PerformanceObserver((list) => {
    const entries = list.getEntries();
    window.__largestPaint = entries[entries.length - 1];
  }).observe({ type: "largest-contentful-paint", buffered: true });
};

// First and warm visits of the game and of the floor, alternating, each first visit in a fresh
// browser context (no HTTP cache, no service worker).
async function startupSideBySide(browser, gameUrl, floorUrl, beforeUrl) {
  const gamePage = (name, url) => ({ name, url, drawnAt: () => window.fletchway && window.fletchway.startedAt,
    warmReady: (p) => p.evaluate(() => navigator.serviceWorker.ready.then(() => true)) });
  const pages = [
    gamePage("game", gameUrl),
    { name: "floor", url: floorUrl, drawnAt: () => window.floor && window.floor.drawnAt, warmReady: async () => {} },
  ];
  if (beforeUrl) pages.push(gamePage("before", beforeUrl));
  const results = {};
  for (const p of pages) results[p.name] = { first: [], warm: [], bytes: [], fcp: [], lcp: [], lcpElements: new Set() };
  for (let i = 0; i < RUNS; ++i) {
    for (const p of pages) {
      const context = await browser.newContext({ viewport: { width: 960, height: 640 }, hasTouch: true });
      await context.addInitScript(watchLargestPaint);
      const page = await context.newPage();
      const first = await visit(page, p.url, p.drawnAt);
      await p.warmReady(page);
      await page.goto("about:blank");
      const warm = await visit(page, p.url, p.drawnAt);
      const r = results[p.name];
      r.first.push(first.drawn);
      r.bytes.push(first.bytes);
      r.warm.push(warm.drawn);
      if (first.fcp !== null) r.fcp.push(first.fcp);
      if (first.lcp !== null) r.lcp.push(first.lcp);
      r.lcpElements.add(first.lcpElement);
      await context.close();
    }
  }
  console.log("== navigation to the first frame, " + RUNS + " alternating runs, medians (ms; KB as served before it); " +
              "the first visit's first and largest contentful paints as the browser reports them");
  console.log("  " + "".padEnd(8) + "first visit".padStart(12) + "warm visit".padStart(12) + "bytes first".padStart(14) +
              "FCP".padStart(8) + "LCP".padStart(8) + "  LCP element");
  const ms = (v) => (v.length ? median(v).toFixed(0) : "-");
  for (const p of pages) {
    const r = results[p.name];
    console.log("  " + p.name.padEnd(8) + median(r.first).toFixed(0).padStart(12) + median(r.warm).toFixed(0).padStart(12) +
                kb(median(r.bytes)).padStart(14) + ms(r.fcp).padStart(8) + ms(r.lcp).padStart(8) + "  " +
                [...r.lcpElements].join(", "));
  }
  for (const name of pages.map((p) => p.name).filter((n) => n !== "floor")) {
    console.log("  " + name + " over floor: first visit " + (median(results[name].first) / median(results.floor.first)).toFixed(2) +
                "x, warm visit " + (median(results[name].warm) / median(results.floor.warm)).toFixed(2) + "x");
  }
}

// The element Lighthouse took for the largest contentful paint, as its audit names it; the audit
// can fail on a Chromium newer than the Lighthouse (its trace gatherer then reports an error).
function lcpElementOf(audit) {
  const item = audit && audit.details && audit.details.items && audit.details.items[0];
  const node = item && (item.node || (item.items && item.items[0] && item.items[0].node));
  if (node) return node.snippet || node.selector || node.nodeLabel;
  return audit && audit.errorMessage ? "(not known: " + audit.errorMessage.slice(0, 60) + "...)" : "(none)";
}

// Lighthouse 11 (mobile emulation, simulated throttling: its defaults) on both pages, alternating.
function lighthouseSideBySide(gameUrl, floorUrl, beforeUrl) {
  if (LIGHTHOUSE_RUNS <= 0) return;
  if (!fs.existsSync(lighthouse)) {
    console.log("== Lighthouse: " + lighthouse + " is missing (make web-bench installs it)");
    return;
  }
  const sites = [["game", gameUrl], ["floor", floorUrl]].concat(beforeUrl ? [["before", beforeUrl]] : []);
  const scores = {};
  for (const [name] of sites) scores[name] = [];
  for (let i = 0; i < LIGHTHOUSE_RUNS; ++i) {
    for (const [name, url] of sites) {
      const profile = fs.mkdtempSync(path.join(os.tmpdir(), "fletchway-lh-"));
      const out = execFileSync(lighthouse, [url, "--output=json", "--quiet", "--only-categories=performance,accessibility,pwa",
        "--chrome-flags=--headless=new --no-sandbox --use-angle=swiftshader --enable-unsafe-swiftshader --user-data-dir=" + profile],
      { env: Object.assign({}, process.env, { CHROME_PATH: chromiumPath }), maxBuffer: 64 << 20 });
      fs.rmSync(profile, { recursive: true, force: true });
      const report = JSON.parse(out);
      const audit = (id) => report.audits[id];
      const failed = (category) => report.categories[category].auditRefs
        .filter((ref) => ref.weight > 0 && audit(ref.id).score !== null && audit(ref.id).score < 1).map((ref) => ref.id);
      scores[name].push({
        performance: report.categories.performance.score,
        accessibility: report.categories.accessibility.score,
        pwa: report.categories.pwa.score,
        tbt: audit("total-blocking-time").numericValue,
        tti: audit("interactive").numericValue,
        fcp: audit("first-contentful-paint").numericValue,
        lcp: audit("largest-contentful-paint").numericValue,
        si: audit("speed-index").numericValue,
        lcpElement: lcpElementOf(audit("largest-contentful-paint-element")),
        longest: Math.max(0, ...((audit("long-tasks").details || {}).items || []).map((t) => t.duration)),
        failing: failed("accessibility").concat(failed("pwa")),
      });
    }
  }
  console.log("== Lighthouse " + LIGHTHOUSE_RUNS + " runs each (mobile, simulated throttling), medians");
  console.log("  " + "".padEnd(8) + ["performance", "accessibility", "pwa", "FCP ms", "LCP ms", "SI ms", "TBT ms", "TTI ms",
    "longest task"].map((h) => h.padStart(14)).join(""));
  for (const [name] of sites) {
    // A category or audit Lighthouse could not score (the floor has no manifest for the PWA one) is "-".
    const m = (k, digits) => {
      const v = scores[name].map((s) => s[k]).filter((x) => typeof x === "number");
      return v.length ? median(v).toFixed(digits) : "-";
    };
    console.log("  " + name.padEnd(8) + [m("performance", 2), m("accessibility", 2), m("pwa", 2),
      m("fcp", 0), m("lcp", 0), m("si", 0), m("tbt", 0), m("tti", 0), m("longest", 0)].map((v) => v.padStart(14)).join(""));
    console.log("  " + name + ": largest contentful paint element: " + [...new Set(scores[name].map((s) => s.lcpElement))].join("; "));
    const failing = [...new Set(scores[name].flatMap((s) => s.failing))];
    if (failing.length) console.log("  " + name + ": audits not passed: " + failing.join(", "));
  }
}

(async () => {
  const rows = download();
  console.log("== download (" + siteDir + "), raw and as served");
  for (const r of rows) console.log("  " + r.file.padEnd(28) + kb(r.raw) + "  br" + kb(r.br) + "  gzip" + kb(r.gzip));
  const sum = (list, k) => list.reduce((a, r) => a + r[k], 0);
  const title = rows.filter((r) => /^(index\.html|fletchway\.(js|wasm|data))$/.test(r.file));
  console.log("  the title's: html js wasm data " + kb(sum(title, "raw")) + "  br" + kb(sum(title, "br")) + "  gzip" + kb(sum(title, "gzip")));
  console.log("  every file of the site       " + kb(sum(rows, "raw")) + "  br" + kb(sum(rows, "br")) + "  gzip" + kb(sum(rows, "gzip")));

  const server = await serve(siteDir);
  const floorServer = await serve(floorDir);
  const beforeServer = beforeDir ? await serve(beforeDir) : null;
  const browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
  await startupSideBySide(browser, server.url, floorServer.url, beforeServer && beforeServer.url);
  lighthouseSideBySide(server.url, floorServer.url, beforeServer && beforeServer.url);
  if (beforeServer) beforeServer.stop();
  if (process.env.FLETCHWAY_BENCH_START_ONLY) {
    await browser.close();
    server.stop();
    floorServer.stop();
    return;
  }
  const context = await browser.newContext({ viewport: { width: 960, height: 640 }, hasTouch: true });
  await context.addInitScript(countClears);
  const page = await context.newPage();

  console.log("== navigation to the title menu drawn (ms since navigation start)");
  const show = (label, t) => console.log("  " + label.padEnd(12) + ["html", "shown", "js", "wasm", "data", "runtime", "configured", "sound", "launched", "drawn"]
    .map((k) => k + " " + (t[k] === undefined ? "-" : t[k].toFixed(0))).join("  ") + (t.controlled ? "  (service worker)" : ""));
  show("first visit", await startup(page, server.url));
  await page.evaluate(() => navigator.serviceWorker.ready);
  for (let i = 0; i < 3; ++i) show("again", await startup(page, server.url));

  // The floor's animation-frame rate in the same minutes: a page that clears on every frame.
  const floorContext = await browser.newContext({ viewport: { width: 960, height: 640 } });
  await floorContext.addInitScript(countClears);
  const floorPage = await floorContext.newPage();
  await floorPage.goto(floorServer.url);
  await floorPage.waitForTimeout(500);
  const floorRates = await rates(floorPage, SECONDS_PER_SCREEN);
  console.log("== frames and ticks per second, " + SECONDS_PER_SCREEN + " s on each screen (960 x 640); " +
              "the floor page: " + floorRates.fps.toFixed(1) + " fps, drawing " + floorRates.drawn.toFixed(1) + " a second");
  console.log("  " + "".padEnd(36) + "   fps  / floor  drawn/s  drawn after 1 s  ticks/s   95th pct frame");
  const cmd = (line) => page.evaluate((l) => window.fletchway.command(l), line);
  const report = async (label, on = page) => {
    const r = await rates(on, SECONDS_PER_SCREEN);
    console.log("  " + label.padEnd(22) + r.screen.padEnd(14) + r.fps.toFixed(1).padStart(6) +
                (r.fps / floorRates.fps).toFixed(2).padStart(8) + r.drawn.toFixed(1).padStart(9) +
                String(r.drawnAfterOne).padStart(17) + r.tps.toFixed(1).padStart(9) + r.p95.toFixed(1).padStart(13) + " ms");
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
  await champ.addInitScript(countClears);
  const champPage = await champ.newPage();
  await startup(champPage, server.url);
  const script = championshipScript();
  let next = 0;
  for (const [name, screen] of [["results", "Results"], ["final ceremony", "Final"]]) {
    next = await playUpTo(champPage, script, next, screen);
    await report(name, champPage);
  }
  await champ.close();
  await floorContext.close();
  await browser.close();
  server.stop();
  floorServer.stop();
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
