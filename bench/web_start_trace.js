// The page's start on a slow phone's CPU: Chromium's CPU throttled (DevTools protocol,
// Emulation.setCPUThrottlingRate, 4× by default as Lighthouse's mobile preset) and a performance
// trace from navigation to the first frame, for the game and the floor page (bench/web_floor),
// alternating, in one run. For each: the time to the first frame, the main thread's tasks over
// 50 ms (their count, the longest, the blocking time over 50 ms summed) and, with
// FLETCHWAY_TRACE_DETAIL=1, each long task with its costliest parts and the start marks the shell
// sets (window.fletchway.*At). Medians of FLETCHWAY_TRACE_RUNS (default 3) visits each, each in a
// fresh browser context (a first visit). FLETCHWAY_TRACE_BEFORE=SITE_DIR adds another build of
// the site ("before": an older one to compare with), alternating with the other two.
//
//   NODE_PATH=build/web-test/node_modules node bench/web_start_trace.js build/web build/web-floor
"use strict";

const { chromium } = require("playwright-core");
const { chromiumPath, chromiumArgs, serve, median } = require("./web_support.js");

const siteDir = process.argv[2] || "build/web";
const floorDir = process.argv[3] || "build/web-floor";
const RUNS = Number(process.env.FLETCHWAY_TRACE_RUNS || 3);
const RATE = Number(process.env.FLETCHWAY_TRACE_CPU || 4);
const DETAIL = process.env.FLETCHWAY_TRACE_DETAIL === "1";
// FLETCHWAY_TRACE_PROFILE=1 also samples the JavaScript and wasm functions (DevTools Profiler) and
// prints, for each long task, the functions that took most of it by self time (a build linked
// with --profiling-funcs names its wasm functions).
const PROFILE = process.env.FLETCHWAY_TRACE_PROFILE === "1";
const LONG_MS = 50;
const beforeDir = process.env.FLETCHWAY_TRACE_BEFORE || "";

// The renderer's main thread in a trace: the thread named CrRendererMain of the process that ran
// the navigation (the one with the most tasks, when there are several).
function mainThread(events) {
  const names = events.filter((e) => e.ph === "M" && e.name === "thread_name" && e.args.name === "CrRendererMain");
  let best = null, most = -1;
  for (const n of names) {
    const count = events.filter((e) => e.pid === n.pid && e.tid === n.tid && e.name === "RunTask").length;
    if (count > most) { most = count; best = n; }
  }
  return best;
}

// The costliest direct parts of a task: events on the same thread inside it, by duration.
function partsOf(task, events) {
  const end = task.ts + task.dur;
  return events
    .filter((e) => e !== task && e.pid === task.pid && e.tid === task.tid && e.ph === "X" && e.ts >= task.ts && e.ts + (e.dur || 0) <= end && e.dur > 2000)
    .sort((a, b) => b.dur - a.dur)
    .slice(0, 6)
    .map((e) => e.name + (e.args && e.args.data && e.args.data.functionName ? "(" + e.args.data.functionName + ")" : "") + " " + (e.dur / 1000).toFixed(1));
}

// The functions that ran most between two trace times (µs), from a CPU profile: by self time and
// by total time (with what they called), "name ms" each.
function selfTimes(profile, from, to) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const nameOf = (n) => n.callFrame.functionName || "(" + (n.callFrame.url.split("/").pop() || "program") + ")";
  const self = new Map(), total = new Map();
  let t = profile.startTime;
  for (let i = 0; i < profile.samples.length; ++i) {
    t += profile.timeDeltas[i];
    if (t < from || t > to) continue;
    const next = (i + 1 < profile.timeDeltas.length ? profile.timeDeltas[i + 1] : 0) / 1000;
    const leaf = byId.get(profile.samples[i]);
    self.set(nameOf(leaf), (self.get(nameOf(leaf)) || 0) + next);
    const seen = new Set();
    for (let id = leaf.id; id !== undefined; id = parent.get(id)) seen.add(nameOf(byId.get(id)));
    for (const name of seen) total.set(name, (total.get(name) || 0) + next);
  }
  const top = (m, k) => [...m].sort((a, b) => b[1] - a[1]).slice(0, k).map(([n, v]) => n + " " + v.toFixed(1));
  return { self: top(self, 20), total: top(total, 40) };
}

async function traceOne(browser, url, drawnAt) {
  const context = await browser.newContext({ viewport: { width: 960, height: 640 }, hasTouch: true });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: RATE });
  const chunks = [];
  cdp.on("Tracing.dataCollected", (d) => chunks.push(...d.value));
  const done = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.start", {
    categories: "devtools.timeline,disabled-by-default-devtools.timeline,v8.execute,blink.user_timing,toplevel",
    transferMode: "ReportEvents",
  });
  if (PROFILE) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 100 });
    await cdp.send("Profiler.start");
  }
  await page.goto(url);
  await page.waitForFunction(drawnAt, null, { timeout: 60000, polling: 50 });
  const marks = await page.evaluate(() => {
    const nav = performance.timeOrigin;
    const api = window.fletchway || window.floor || {};
    const out = {};
    for (const k of Object.keys(api)) if (/At$/.test(k) && typeof api[k] === "number") out[k] = api[k];
    return { origin: nav, marks: out };
  });
  const drawn = await page.evaluate(drawnAt);
  await page.waitForTimeout(300);
  const profile = PROFILE ? (await cdp.send("Profiler.stop")).profile : null;
  await cdp.send("Tracing.end");
  await done;
  await context.close();

  const main = mainThread(chunks);
  const navStart = chunks.find((e) => e.name === "navigationStart" && e.pid === main.pid);
  const origin = navStart ? navStart.ts : Math.min(...chunks.filter((e) => e.ts > 0).map((e) => e.ts));
  const drawnTs = origin + drawn * 1000;
  const tasks = chunks.filter((e) => e.pid === main.pid && e.tid === main.tid && e.name === "RunTask" && e.ph === "X" &&
                                     e.ts >= origin && e.ts <= drawnTs + 100000);
  const long = tasks.filter((t) => t.dur > LONG_MS * 1000);
  // The long tasks that ran the game's own code: the steps of its loop (emscripten's main loop,
  // run from a posted message or an animation frame) rather than the page's scripts or the
  // browser's own work.
  const ranLoop = (t) => chunks.some((e) => e.pid === t.pid && e.tid === t.tid && e.name === "FunctionCall" && e.ts >= t.ts &&
    e.ts <= t.ts + t.dur && e.dur > (LONG_MS * 1000) / 2 && /^Browser_/.test(((e.args || {}).data || {}).functionName || ""));
  const result = {
    drawn,
    longCount: long.length,
    loopLong: long.filter(ranLoop).length,
    longest: Math.max(0, ...tasks.map((t) => t.dur / 1000)),
    blocking: long.reduce((s, t) => s + t.dur / 1000 - LONG_MS, 0),
  };
  if (DETAIL) {
    result.detail = long.map((t) => ({ at: ((t.ts - origin) / 1000).toFixed(0), ms: (t.dur / 1000).toFixed(1), parts: partsOf(t, chunks),
                                       functions: profile ? selfTimes(profile, t.ts, t.ts + t.dur) : undefined }));
    result.marks = Object.fromEntries(Object.entries(marks.marks).map(([k, v]) => [k, Math.round(v)]));
  }
  return result;
}

(async () => {
  const game = await serve(siteDir);
  const floor = await serve(floorDir);
  const browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
  const before = beforeDir ? await serve(beforeDir) : null;
  const gameDrawn = () => window.fletchway && window.fletchway.startedAt;
  const pages = [
    { name: "game", url: game.url, drawnAt: gameDrawn },
    { name: "floor", url: floor.url, drawnAt: () => window.floor && window.floor.drawnAt },
  ];
  if (before) pages.push({ name: "before", url: before.url, drawnAt: gameDrawn });
  const results = Object.fromEntries(pages.map((p) => [p.name, []]));
  try {
    for (let i = 0; i < RUNS; ++i) {
      for (const p of pages) {
        const r = await traceOne(browser, p.url, p.drawnAt);
        results[p.name].push(r);
        if (DETAIL) console.log(p.name + " run " + (i + 1) + ": " + JSON.stringify(r, null, 1));
      }
    }
  } finally {
    await browser.close();
    game.stop();
    floor.stop();
    if (before) before.stop();
  }
  console.log("== start at " + RATE + "x CPU throttling, " + RUNS + " alternating first visits, medians");
  console.log("  (tasks > 50 in the loop: those of them that spent over 25 ms in the wasm's main loop)");
  console.log("  " + "".padEnd(8) + ["title ms", "tasks > 50", "in the loop", "longest ms", "blocking ms"].map((h) => h.padStart(13)).join(""));
  for (const p of pages) {
    const r = results[p.name];
    const m = (k) => median(r.map((x) => x[k]));
    console.log("  " + p.name.padEnd(8) + [m("drawn").toFixed(0), m("longCount").toFixed(0), m("loopLong").toFixed(0), m("longest").toFixed(0), m("blocking").toFixed(0)]
      .map((v) => v.padStart(13)).join(""));
  }
  for (const name of pages.map((p) => p.name).filter((n) => n !== "floor"))
    console.log("  " + name + " over floor, time to the first frame: " +
                (median(results[name].map((x) => x.drawn)) / median(results.floor.map((x) => x.drawn))).toFixed(2) + "x");
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
