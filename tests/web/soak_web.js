// The browser soak: a monkey plays the built site in Debian's Chromium for a while, as a phone
// (844x390 at DPR 3, touch) and as a desktop (1280x720, mouse), half the time each: taps on the
// screen's buttons and anywhere, multi-touch, keys, resizes and rotations, the page hidden and
// shown, frozen and resumed (as Android does to background tabs), and reloads with the network gone.
//
//   node tests/web/soak_web.js SITE_DIR [--minutes M] [--seed N] [--summary FILE]
//
// Fails on any page error, any console error, a start that has not drawn the title within 5 s,
// and a wasm heap that still grows in the last half of the time after the first minute. Prints
// its figures (and appends them to FILE).
"use strict";

const { chromium } = require("playwright-core");
const { spawn } = require("child_process");
const fs = require("fs");
const path = require("path");

const args = process.argv.slice(2);
const siteDir = args[0];
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const minutes = Number(option("--minutes", "10"));
const summary = option("--summary", "");
let seed = Number(option("--seed", "1")) >>> 0;
if (!siteDir || !(minutes > 0)) {
  console.error("usage: node soak_web.js SITE_DIR [--minutes M] [--seed N] [--summary FILE]");
  process.exit(2);
}
const START_LIMIT_MS = 5000;
const WARM_UP_MS = 60000;

// A small seeded generator, so a failing run can be played again.
const random = () => {
  seed = (seed + 0x6d2b79f5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
const pick = (list) => list[Math.floor(random() * list.length)];
const between = (a, b) => a + random() * (b - a);

function serve() {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", [path.join(__dirname, "..", "..", "web", "serve.py"), siteDir, "0"],
                         { stdio: ["ignore", "pipe", "inherit"] });
    server.on("error", reject);
    server.stdout.once("data", (text) => {
      const url = /http:\/\/127\.0\.0\.1:\d+\//.exec(String(text));
      if (!url) return reject(new Error("the web server printed no URL: " + text));
      resolve({ url: url[0], stop: () => server.kill() });
    });
  });
}

// The design-point boxes of the running screen's buttons, and the letterbox, read from the page.
async function screenState(page) {
  return page.evaluate(() => {
    if (!window.fletchway || !window.fletchway.command) return null;
    const dump = JSON.parse(window.fletchway.command("dump"));
    const buttons = [];
    const walk = (node, ox, oy, scale) => {
      const [x, y, w, h] = node.box || [0, 0, 0, 0];
      const left = ox + x * scale, bottom = oy + y * scale;
      if (node.type === "Button" && node.visible !== false) buttons.push([left + (w * scale) / 2, bottom + (h * scale) / 2]);
      const s = scale * Math.abs((node.scale && node.scale[0]) || 1);
      for (const child of node.children || []) walk(child, left, bottom, s);
    };
    walk(dump.scene, 0, 0, 1);
    const r = document.querySelector("#canvas").getBoundingClientRect();
    return { screen: dump.screen, buttons, design: dump.window, rect: { left: r.left, top: r.top, width: r.width, height: r.height } };
  });
}

function toPage(state, [dx, dy]) {
  const { rect, design } = state;
  const scale = Math.min(rect.width / design.w, rect.height / design.h);
  const left = rect.left + (rect.width - design.w * scale) / 2;
  const top = rect.top + (rect.height - design.h * scale) / 2;
  return { x: left + dx * scale, y: top + (design.h - dy) * scale };
}

async function runProfile(browser, url, profile, milliseconds) {
  const context = await browser.newContext(profile.context);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  const failures = [];
  const counts = {};
  const count = (what) => { counts[what] = (counts[what] || 0) + 1; };
  page.on("console", (m) => { if (m.type() === "error") failures.push("console error: " + m.text()); });
  page.on("pageerror", (e) => failures.push("page error: " + e.message));
  let viewport = profile.context.viewport;
  const starts = [];
  const screens = new Set();

  // A start: from the navigation until the title's first frame has been drawn.
  const start = async (how) => {
    const began = Date.now();
    await how();
    const ok = await page.waitForFunction(() => window.fletchway && window.fletchway.startedAt &&
                                                JSON.parse(window.fletchway.command("dump")).screen === "HelloWorld",
                                          null, { timeout: START_LIMIT_MS }).then(() => true, () => false);
    starts.push(Date.now() - began);
    if (!ok) failures.push("the title was not drawn within " + START_LIMIT_MS / 1000 + " s of a start (" + how.name + ")");
    return ok;
  };
  const heap = () => page.evaluate(() => (window.Module && Module.HEAP8 ? Module.HEAP8.length : 0)).catch(() => 0);

  await start(async function load() { await page.goto(url); });
  // The first visit registers the worker (once the title is drawn); offline reloads need it, and
  // the page's own background downloads done: cut off in the middle, Chromium logs the failed
  // request as a console error (the page asks again later).
  await page.evaluate(() => navigator.serviceWorker && navigator.serviceWorker.ready).catch(() => {});
  await page.waitForFunction(() => window.fletchway.bundlesArrivedAt, null, { timeout: START_LIMIT_MS }).catch(() => {});
  const began = Date.now();
  const heapSamples = [];  // [ms since the start, bytes]
  let nextSample = 0;
  while (Date.now() - began < milliseconds && failures.length === 0) {
    const elapsed = Date.now() - began;
    if (elapsed >= nextSample) {
      heapSamples.push([elapsed, await heap()]);
      nextSample = elapsed + 5000;
    }
    const state = await screenState(page).catch(() => null);
    if (state) screens.add(state.screen);
    if (!state) {
      await start(async function reloadAfterTheEnd() { await page.reload(); });
      continue;
    }
    const roll = random();
    try {
      if (roll < 0.45) {
        // A tap: mostly on a button of the screen, else anywhere on the page.
        const target = state.buttons.length && random() < 0.7 ? toPage(state, pick(state.buttons))
                                                             : { x: between(0, viewport.width), y: between(0, viewport.height) };
        if (profile.touch) await page.touchscreen.tap(target.x, target.y);
        else await page.mouse.click(target.x, target.y);
        count("taps");
      } else if (roll < 0.55) {
        if (profile.touch) {
          // Two or three fingers down, moved, lifted (or cancelled).
          const fingers = Array.from({ length: 2 + Math.floor(random() * 2) }, (_, id) => ({
            x: between(0, viewport.width), y: between(0, viewport.height), id }));
          await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: fingers });
          await cdp.send("Input.dispatchTouchEvent", { type: "touchMove",
                                                       touchPoints: fingers.map((f) => ({ ...f, x: f.x + 20, y: f.y + 10 })) });
          await cdp.send("Input.dispatchTouchEvent", { type: random() < 0.8 ? "touchEnd" : "touchCancel", touchPoints: [] });
          count("multi-touches");
        } else {
          const from = { x: between(0, viewport.width), y: between(0, viewport.height) };
          await page.mouse.move(from.x, from.y);
          await page.mouse.down();
          await page.mouse.move(between(0, viewport.width), between(0, viewport.height), { steps: 4 });
          await page.mouse.up();
          count("drags");
        }
      } else if (roll < 0.65) {
        // Keys of the game; the back key only off the title (there it ends the game).
        const keys = ["Enter", "Space", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "1", "2", "3", "w"];
        if (state.screen !== "HelloWorld") keys.push("Escape", "Backspace");
        await page.keyboard.press(pick(keys));
        count("keys");
      } else if (roll < 0.71) {
        // A resize, or a phone turned round.
        viewport = profile.touch && random() < 0.5
          ? { width: viewport.height, height: viewport.width }
          : { width: Math.round(between(320, profile.context.viewport.width * 1.2)),
              height: Math.round(between(240, profile.context.viewport.height * 1.2)) };
        await page.setViewportSize(viewport);
        count(profile.touch ? "resizes and rotations" : "resizes");
      } else if (roll < 0.76) {
        await page.evaluate((hidden) => {
          Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
          Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
          document.dispatchEvent(new Event("visibilitychange"));
        }, true);
        await page.waitForTimeout(between(50, 400));
        await page.evaluate(() => {
          Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "visible" });
          Object.defineProperty(document, "hidden", { configurable: true, get: () => false });
          document.dispatchEvent(new Event("visibilitychange"));
        });
        count("hide and show");
      } else if (roll < 0.80) {
        await cdp.send("Page.setWebLifecycleState", { state: "frozen" });
        await new Promise((resolve) => setTimeout(resolve, between(200, 1500)));
        await cdp.send("Page.setWebLifecycleState", { state: "active" });
        count("freezes");
      } else if (roll < 0.83) {
        await context.setOffline(true);
        await start(async function offlineReload() { await page.reload(); });
        await context.setOffline(false);
        count("offline reloads");
      } else {
        await page.waitForTimeout(between(50, 600));
        count("waits");
      }
    } catch (e) {
      failures.push("the monkey's " + (roll < 0.45 ? "tap" : "action") + " failed: " + e.message);
    }
  }
  heapSamples.push([Date.now() - began, await heap()]);
  // Still growing: the heap at the end is larger than halfway between the first minute and the end.
  const after = heapSamples.filter(([t]) => t >= WARM_UP_MS);
  let heapNote = "no heap verdict (under " + WARM_UP_MS / 60000 + " min)";
  if (after.length >= 2) {
    const half = after[Math.floor((after.length - 1) / 2)][1];
    const end = after[after.length - 1][1];
    heapNote = "heap " + (after[0][1] / 1048576).toFixed(1) + " MiB after the first minute, " +
               (end / 1048576).toFixed(1) + " MiB at the end";
    if (end > half) failures.push("the wasm heap still grows: " + heapNote);
  }
  const first = heapSamples.length ? heapSamples[0][1] : 0;
  await context.close();
  const actions = Object.entries(counts).map(([k, v]) => v + " " + k).join(", ");
  return {
    line: "web soak " + profile.name + ": " + ((Date.now() - began) / 60000).toFixed(1) + " min, " + actions + "; " +
          starts.length + " starts, slowest " + Math.max(...starts) + " ms; heap " + (first / 1048576).toFixed(1) +
          " MiB at start; " + heapNote + "; screens " + [...screens].sort().join(" ") + "; " + failures.length +
          " failures",
    failures,
  };
}

(async () => {
  const server = await serve();
  const browser = await chromium.launch({
    executablePath: process.env.FLETCHWAY_CHROMIUM || "/usr/bin/chromium",
    args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--headless", "--disable-gpu",
           "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update",
           "--disable-sync"],
  });
  const profiles = [
    { name: "phone 844x390 DPR 3, touch", touch: true,
      context: { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true } },
    { name: "desktop 1280x720, mouse", touch: false, context: { viewport: { width: 1280, height: 720 } } },
  ];
  const report = [];
  let failed = 0;
  for (const profile of profiles) {
    const result = await runProfile(browser, server.url, profile, (minutes * 60000) / profiles.length);
    report.push(result.line, ...result.failures.slice(0, 10).map((f) => "web soak: FAILED " + f));
    failed += result.failures.length;
  }
  await browser.close();
  server.stop();
  console.log(report.join("\n"));
  if (summary) fs.appendFileSync(summary, report.join("\n") + "\n");
  process.exit(failed ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
