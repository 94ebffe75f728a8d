// The browser's frame rate on every screen of the web build, over the floor page's (bench/web_floor:
// the smallest emscripten page clearing a WebGL canvas on every animation frame), in headless
// Chromium (SwiftShader WebGL) at 960 x 640. The two pages stay open in one browser; on each screen
// they take turns, FLETCHWAY_FPS_ROUNDS times, each measured for FLETCHWAY_FPS_SECONDS while the
// other's loop is paused, so both see the same load of a shared machine. Prints, per screen, the
// medians of the game's and the floor's animation frames a second and of their ratio per turn (and
// the lowest ratio of a turn),
// frames drawn a second, frames drawn after the measure's first second (a screen at rest draws
// none) and the 95th percentile frame interval.
//
// Screens: the title, the practice chooser, high scores, each event's instruction sign (measured
// once from the moment it shows, for the frames a sign at rest draws) and its round, then the
// results screen and the final ceremony, reached by playing tests/e2e/championship_full.script
// through the command window of a fresh page.
//
//   make web-fps    (or: NODE_PATH=build/web-test/node_modules node bench/web_fps.js build/web build/web-floor)
"use strict";

const { chromium } = require("playwright-core");
const { chromiumPath, chromiumArgs, serve, median, championshipScript, playUpTo } = require("./web_support.js");
const { countClears, rates } = require("./web_rates.js");

const siteDir = process.argv[2] || "build/web";
const floorDir = process.argv[3] || "build/web-floor";
const ROUNDS = Number(process.env.FLETCHWAY_FPS_ROUNDS || 3);
const SECONDS = Number(process.env.FLETCHWAY_FPS_SECONDS || 2);
const SIGN_SECONDS = 1.8;  // a sign holds 2 s from the tick it shows

const pause = (page) => page.evaluate(() => Module.pauseMainLoop());
const resume = (page) => page.evaluate(() => Module.resumeMainLoop());

// One measure of `page` while `other` stands still.
async function alone(page, other, seconds) {
  await pause(other);
  try {
    return await rates(page, seconds);
  } finally {
    await resume(other);
  }
}

async function gamePage(browser, url) {
  const context = await browser.newContext({ viewport: { width: 960, height: 640 }, hasTouch: true });
  await context.addInitScript(countClears);
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.fletchway && window.fletchway.startedAt, null, { timeout: 30000 });
  await page.waitForTimeout(1000);  // the rest of the site's files arrive meanwhile
  return { context, page };
}

const rows = [];
function row(label, want, game, floor) {
  for (const m of game)
    if (m.screen !== want) throw new Error(label + ": " + want + " should be up, not " + m.screen);
  const r = {
    label,
    screen: game[0].screen,
    fps: median(game.map((m) => m.fps)),
    floor: median(floor.map((m) => m.fps)),
    ratio: median(game.map((m, i) => m.fps / floor[i].fps)),
    lowest: Math.min(...game.map((m, i) => m.fps / floor[i].fps)),
    drawn: median(game.map((m) => m.drawn)),
    drawnAfterOne: Math.max(...game.map((m) => m.drawnAfterOne)),
    p95: median(game.map((m) => m.p95)),
  };
  rows.push(r);
  console.log("  " + label.padEnd(23) + r.screen.padEnd(14) + r.fps.toFixed(1).padStart(7) + r.floor.toFixed(1).padStart(7) +
              r.ratio.toFixed(2).padStart(7) + r.lowest.toFixed(2).padStart(7) + r.drawn.toFixed(1).padStart(9) + String(r.drawnAfterOne).padStart(8) +
              r.p95.toFixed(1).padStart(9) + " ms");
}

(async () => {
  const server = await serve(siteDir);
  const floorServer = await serve(floorDir);
  const browser = await chromium.launch({ executablePath: chromiumPath,
                                          args: chromiumArgs });
  try {
    const floorContext = await browser.newContext({ viewport: { width: 960, height: 640 } });
    await floorContext.addInitScript(countClears);
    const floor = await floorContext.newPage();
    await floor.goto(floorServer.url);
    await floor.waitForFunction(() => window.floor && window.floor.drawnAt, null, { timeout: 30000 });

    // Turns on the screen that is up: the floor, then the game, ROUNDS times.
    const turns = async (label, want, page) => {
      const game = [], base = [];
      for (let r = 0; r < ROUNDS; ++r) {
        base.push(await alone(floor, page, SECONDS));
        game.push(await alone(page, floor, SECONDS));
      }
      row(label, want, game, base);
    };

    console.log("== animation frames a second on every screen (960 x 640), " + ROUNDS + " turns of " + SECONDS +
                " s with the floor page, medians");
    console.log("  " + "".padEnd(36) + "    fps  floor  ratio lowest  drawn/s after 1 s  95th pct");
    const { context, page } = await gamePage(browser, server.url);
    const cmd = (line) => page.evaluate((l) => window.fletchway.command(l), line);
    await turns("title", "HelloWorld", page);
    await cmd("tap 240 150");
    await turns("practice chooser", "Choose", page);
    await cmd("tap 240 75");  // its back button
    await cmd("tap 240 90");
    await turns("high scores", "HighScores", page);
    await cmd("tap 240 37.5");  // its main-menu button, back to the title
    const events = [["normal archery", "Archery", 60], ["balloon shoot", "Balloons", 150],
                    ["archery hurdles", "RunandShoot", 240], ["apple shoot", "Apple", 330], ["team event", "TeamEvent", 420]];
    for (const [name, screen, x] of events) {
      await cmd("tap 240 150");
      await pause(floor);
      await cmd("tap " + x + " 185");
      const sign = await rates(page, SIGN_SECONDS);
      await resume(floor);
      const signFloor = await alone(floor, page, SIGN_SECONDS);
      row(name + ": sign", screen, [sign], [signFloor]);
      await cmd("wait 1");  // past the sign's fade
      await turns(name + ": round", screen, page);
      await cmd("tap 22.5 297.5");  // the quit button, back to the title
    }
    await context.close();

    // The results screen and the final ceremony need a medal in every event.
    const champ = await gamePage(browser, server.url);
    const script = championshipScript();
    let next = 0;
    for (const [name, screen] of [["results", "Results"], ["final ceremony", "Final"]]) {
      next = await playUpTo(champ.page, script, next, screen);
      await turns(name, screen, champ.page);
    }
    await champ.context.close();
    const ratios = rows.map((r) => r.lowest);
    console.log("== the game's frame rate over the floor's, lowest turn: " + Math.min(...ratios).toFixed(2) + " to " +
                Math.max(...ratios).toFixed(2) + "; frames drawn after the first second of a screen at rest: " +
                rows.filter((r) => /^(title|practice chooser|high scores|.*: sign)$/.test(r.label))
                  .map((r) => r.label + " " + r.drawnAfterOne).join(", "));
  } finally {
    await browser.close();
    server.stop();
    floorServer.stop();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
