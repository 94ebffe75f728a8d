// Memory of the web build after the recorded championship, in headless Chromium (SwiftShader
// WebGL, whose textures live in the GPU process's memory): each site given plays
// tests/e2e/championship_full.script through window.fletchway.command up to the final ceremony, in a
// fresh browser, then the page runs on for a few seconds so its frames do their work; the resident
// memory (VmRSS) of the browser's processes is read by kind, and the page's wasm heap (its
// high-water mark). Sites alternate over the runs and the medians are printed, so two builds
// compare in one run on a shared machine.
//
//   NODE_PATH=build/web-test/node_modules node bench/web_memory.js SITE [SITE...]
// FLETCHWAY_BENCH_RUNS (default 3) runs of each site.
"use strict";

const { chromium } = require("playwright-core");
const { chromiumPath, chromiumArgs, serve, median, championshipScript } = require("./web_support.js");
const fs = require("fs");

const sites = process.argv.slice(2);
const RUNS = Number(process.env.FLETCHWAY_BENCH_RUNS || 3);
const SETTLE_MS = 3000;
const script = championshipScript();

// Resident memory (MiB) of `rootPid` and its descendants, by the kind Chromium gives each process.
function processMemory(rootPid) {
  const children = {};
  const kinds = {};
  for (const pid of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync("/proc/" + pid + "/stat", "utf8");
      const ppid = stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1];
      (children[ppid] = children[ppid] || []).push(pid);
      const type = /--type=([a-z-]+)/.exec(fs.readFileSync("/proc/" + pid + "/cmdline", "utf8"));
      const rss = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync("/proc/" + pid + "/status", "utf8"));
      kinds[pid] = { type: type ? type[1] : "browser", mib: rss ? Number(rss[1]) / 1024 : 0 };
    } catch (e) {
      // the process ended meanwhile
    }
  }
  const totals = { all: 0 };
  const walk = (pid) => {
    if (kinds[pid]) {
      totals[kinds[pid].type] = (totals[kinds[pid].type] || 0) + kinds[pid].mib;
      totals.all += kinds[pid].mib;
    }
    for (const child of children[pid] || []) walk(child);
  };
  walk(String(rootPid));
  return totals;
}

async function measure(site) {
  const server = await serve(site);
  const browserServer = await chromium.launchServer({
    executablePath: chromiumPath,
    args: chromiumArgs,
  });
  const browser = await chromium.connect(browserServer.wsEndpoint());
  try {
    const page = await (await browser.newContext({ viewport: { width: 960, height: 640 }, hasTouch: true })).newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.fletchway && window.fletchway.startedAt, null, { timeout: 30000 });
    // Up to each screen with the page's own loop paused, so that no real-time tick slips in between
    // the commands; then frames run while the screen is up.
    let next = 0;
    for (const want of ["Results", "Final"]) {
      next = await page.evaluate(({ lines, from, want }) => {
        Module.pauseMainLoop();
        try {
          let last = "";
          for (let i = from; i < lines.length; ++i) {
            const out = window.fletchway.command(lines[i]);
            if (lines[i] === "dump") last = JSON.parse(out).screen + " at tick " + JSON.parse(out).tick;
            if (lines[i] === "dump" && JSON.parse(out).screen === want) return i + 1;
          }
          throw new Error("the championship script never reached " + want + " (its last dump: " + last + ")");
        } finally {
          Module.resumeMainLoop();
        }
      }, { lines: script, from: next, want });
      await page.waitForTimeout(SETTLE_MS);
    }
    const out = processMemory(browserServer.process().pid);
    out["wasm heap"] = (await page.evaluate(() => Module.HEAPU8.length)) / 1048576;
    return out;
  } finally {
    await browser.close();
    await browserServer.close();
    server.stop();
  }
}

(async () => {
  if (sites.length === 0) throw new Error("usage: web_memory.js SITE [SITE...]");
  const runs = sites.map(() => []);
  for (let r = 0; r < RUNS; ++r) {
    for (let i = 0; i < sites.length; ++i) runs[i].push(await measure(sites[i]));
  }
  console.log("== after the championship's final ceremony: resident MiB by process kind, medians of " + RUNS +
              " alternating runs");
  const kinds = ["gpu-process", "renderer", "utility", "browser", "all", "wasm heap"];
  console.log("  " + "site".padEnd(30) + kinds.map((k) => k.padStart(12)).join(""));
  for (let i = 0; i < sites.length; ++i) {
    console.log("  " + sites[i].padEnd(30) +
                kinds.map((k) => median(runs[i].map((m) => m[k] || 0)).toFixed(0).padStart(12)).join(""));
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
