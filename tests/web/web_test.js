// The web build in a real browser: the site served on 127.0.0.1, driven by Playwright in Debian's
// Chromium (SwiftShader WebGL, touch emulation). One browser runs every case; each case gets a
// fresh context (its own localStorage and service workers) unless it says otherwise.
//
//   node tests/web/web_test.js SITE_DIR GOLDEN_DIR     (NODE_PATH holds playwright-core)
"use strict";

const { chromium } = require("playwright-core");
const { spawn } = require("child_process");
const fs = require("fs");
const http = require("http");
const path = require("path");
const zlib = require("zlib");

const [siteDir, goldenDir] = process.argv.slice(2);
if (!siteDir || !goldenDir) {
  console.error("usage: node web_test.js SITE_DIR GOLDEN_DIR");
  process.exit(2);
}
const serveScript = path.join(__dirname, "..", "..", "web", "serve.py");
const chromiumPath = process.env.FLETCHWAY_CHROMIUM || "/usr/bin/chromium";
const STORE_KEY = "fletchway.store";

// ------------------------------------------------------------------ harness

function serve(folder = siteDir) {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", [serveScript, folder, "0"], { stdio: ["ignore", "pipe", "inherit"] });
    server.on("error", reject);
    server.on("exit", (code) => reject(new Error("the web server stopped (" + code + ")")));
    server.stdout.once("data", (text) => {
      const url = /http:\/\/127\.0\.0\.1:\d+\//.exec(String(text));
      if (!url) return reject(new Error("the web server printed no URL: " + text));
      resolve({ url: url[0], stop: () => server.kill() });
    });
  });
}

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

// A page of the game: console errors are collected, and the game's state is read through the
// command window, which takes the headless runner's commands.
async function openGame(browser, url, options = {}) {
  const context = options.context || (await browser.newContext({
    viewport: options.viewport || { width: 960, height: 640 },
    deviceScaleFactor: options.scale || 1,
    hasTouch: true,
  }));
  const page = await context.newPage();
  const errors = [];
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(e.message));
  const game = {
    context,
    page,
    errors,
    async load() {
      await page.goto(url);
      await game.started();
    },
    async started() {
      await page.waitForFunction(() => window.fletchway && window.fletchway.startedAt, null, { timeout: 30000 });
    },
    command: (line) => page.evaluate((l) => window.fletchway.command(l), line),
    async dump() { return JSON.parse(await game.command("dump")); },
    async screen() { return (await game.dump()).screen; },
    async texts() { return collect((await game.dump()).scene, "text"); },
    // A real touch at a design point (origin bottom left), through the page's letterbox.
    async tap(x, y) {
      const p = await page.evaluate(([dx, dy]) => {
        const canvas = document.querySelector("#canvas");
        const r = canvas.getBoundingClientRect();
        const design = JSON.parse(window.fletchway.command("dump")).window;
        const scale = Math.min(r.width / design.w, r.height / design.h);
        const left = r.left + (r.width - design.w * scale) / 2;
        const top = r.top + (r.height - design.h * scale) / 2;
        return { x: left + dx * scale, y: top + (design.h - dy) * scale };
      }, [x, y]);
      await page.touchscreen.tap(p.x, p.y);
    },
    async waitForScreen(name) {
      await page.waitForFunction((n) => JSON.parse(window.fletchway.command("dump")).screen === n, name,
                                 { timeout: 10000 });
    },
    storedText: () => page.evaluate((k) => localStorage.getItem(k), STORE_KEY),
    close: () => context.close(),
  };
  return game;
}

function collect(node, field, out = []) {
  if (!node) return out;
  if (node[field] !== undefined) out.push(node[field]);
  for (const child of node.children || []) collect(child, field, out);
  return out;
}

// Decodes PNG bytes in the page (no image library needed in Node) and compares them channel by
// channel: returns the share of pixels where some channel differs by more than `tolerance`.
async function differingShare(page, pngA, pngB, tolerance) {
  return page.evaluate(async ([a, b, tol]) => {
    const pixels = async (b64) => {
      const bitmap = await createImageBitmap(await (await fetch("data:image/png;base64," + b64)).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const g = canvas.getContext("2d");
      g.drawImage(bitmap, 0, 0);
      return g.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const [x, y] = [await pixels(a), await pixels(b)];
    if (x.width !== y.width || x.height !== y.height) return 1;
    let differing = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      for (let c = 0; c < 3; ++c) {
        if (Math.abs(x.data[i + c] - y.data[i + c]) > tol) { ++differing; break; }
      }
    }
    return differing / (x.width * x.height);
  }, [pngA.toString("base64"), pngB.toString("base64"), tolerance]);
}

// ------------------------------------------------------------------ cases

const cases = [];
const test = (name, run) => cases.push({ name, run });

// The title's images are decoded by the browser, off the main thread; where the browser has none
// of its decoders the engine decodes them. Both must give the very same texels, in the same texel
// formats: at 960 x 640 the art is drawn texel for pixel, so the two frames must not differ by one
// level anywhere.
// Records what every texture uploaded from a pixel array holds (texImage2D and texSubImage2D; RGBA
// and RGB at 8 bits a channel, RGB565, RGBA4444) as window.pixelTextures(): "FORMAT:WxH:digest" of
// each, sorted.
function recordPixelTextures() {
  const proto = WebGLRenderingContext.prototype;
  const held = new Map();  // WebGLTexture -> { form, width, height, bytes }
  let unit = 0;
  const bound = [];
  const { activeTexture, bindTexture, texImage2D, texSubImage2D } = proto;
  // Bytes a texel of `format`/`type` and its name, or null for a form not recorded.
  const formOf = (gl, format, type) => {
    if (format === gl.RGBA && type === gl.UNSIGNED_BYTE) return { name: "rgba8", size: 4 };
    if (format === gl.RGB && type === gl.UNSIGNED_BYTE) return { name: "rgb8", size: 3 };
    if (format === gl.RGB && type === gl.UNSIGNED_SHORT_5_6_5) return { name: "rgb565", size: 2 };
    if (format === gl.RGBA && type === gl.UNSIGNED_SHORT_4_4_4_4) return { name: "rgba4444", size: 2 };
    return null;
  };
  proto.activeTexture = function (u) { unit = u - this.TEXTURE0; return activeTexture.apply(this, arguments); };
  proto.bindTexture = function (target, t) { if (target === this.TEXTURE_2D) bound[unit] = t; return bindTexture.apply(this, arguments); };
  proto.texImage2D = function (target, level, inner, width, height, border, format, type, pixels) {
    const t = bound[unit];
    const form = arguments.length === 9 ? formOf(this, format, type) : null;
    if (t && form && level === 0) {
      const size = width * height * form.size;
      held.set(t, { form, width, height, bytes: pixels ? new Uint8Array(pixels.buffer, pixels.byteOffset, size).slice()
                                                       : new Uint8Array(size) });
    } else if (t) {
      held.delete(t);  // from a bitmap or an element
    }
    return texImage2D.apply(this, arguments);
  };
  proto.texSubImage2D = function (target, level, x, y, width, height, format, type, pixels) {
    const h = held.get(bound[unit]);
    const form = arguments.length === 9 ? formOf(this, format, type) : null;
    if (h && form && form.name === h.form.name && level === 0 && pixels) {
      const row = width * form.size;
      for (let r = 0; r < height; ++r)
        h.bytes.set(new Uint8Array(pixels.buffer, pixels.byteOffset + r * row, row), ((y + r) * h.width + x) * form.size);
    } else if (h) {
      held.delete(bound[unit]);
    }
    return texSubImage2D.apply(this, arguments);
  };
  window.pixelTextures = () => [...held.values()].map((h) => {
    let digest = 2166136261;
    for (let i = 0; i < h.bytes.length; ++i) digest = Math.imul(digest ^ h.bytes[i], 16777619) >>> 0;
    return h.form.name + ":" + h.width + "x" + h.height + ":" + digest.toString(16);
  }).sort();
}

// The title's 8-bit opaque images come through createImageBitmap; its translucent menu atlas and its
// background, which the asset build puts in RGB565, as rows through ImageDecoder, packed as the
// engine packs them. Without either decoder the engine decodes them: the title looks the same, and
// every texture from pixels holds the same bytes in the same format.
test("the browser decodes the title's background and atlas to the engine decoder's pixels", async ({ browser, url }) => {
  const frameOf = async (browserDecodes) => {
    const game = await openGame(browser, url);
    await game.context.addInitScript(recordPixelTextures);
    if (!browserDecodes) await game.context.addInitScript(() => { delete window.createImageBitmap; delete window.ImageDecoder; });
    await game.load();
    const counts = await game.page.evaluate(() => ({
      uploaded: Module.fletchwayImagesUploaded || 0,
      fromRows: Module.fletchwayImagesFromRgba || 0,
      packed: Module.fletchwayImagesPacked || 0,
    }));
    const textures = await game.page.evaluate(() => window.pixelTextures());
    const shot = await game.page.screenshot();
    expect(game.errors.length === 0, "console errors: " + game.errors.join(" | "));
    return { game, ...counts, textures, shot };
  };
  const byBrowser = await frameOf(true);
  const byEngine = await frameOf(false);
  expect(byBrowser.uploaded >= 2, "the browser decoded " + byBrowser.uploaded + " images of the title, not 2 or more");
  expect(byBrowser.fromRows >= 2, "the browser decoded " + byBrowser.fromRows + " images of the title to rows, not 2 or more");
  expect(byBrowser.packed >= 1, "no image of the title went up in a two-byte format from the browser's decoder");
  expect(byEngine.uploaded === 0, "images went up from the browser's decoder without createImageBitmap and ImageDecoder");
  expect(byEngine.textures.some((t) => t.startsWith("rgb565:")), "the title uploaded no RGB565 texture: " + byEngine.textures.join(" "));
  expect(byEngine.textures.some((t) => t.startsWith("rgba8:")), "the title uploaded no RGBA texture from pixels");
  expect(JSON.stringify(byBrowser.textures) === JSON.stringify(byEngine.textures),
    "textures differ: browser " + byBrowser.textures.join(" ") + " | engine " + byEngine.textures.join(" "));
  const share = await differingShare(byBrowser.game.page, byBrowser.shot, byEngine.shot, 0);
  expect(share === 0, "the two decoders' titles differ in " + (share * 100).toFixed(3) + "% of pixels");
  await byBrowser.game.close();
  await byEngine.game.close();
});

test("loads with no console error, makes every sound playable and draws the title like the desktop renderer", async ({ browser, url }) => {
  const game = await openGame(browser, url);
  await game.load();
  expect((await game.screen()) === "HelloWorld", "the title menu is not running");
  const shot = await game.page.screenshot();
  const share = await differingShare(game.page, shot, fs.readFileSync(path.join(goldenDir, "title.png")), 2);
  expect(share < 0.001, "the title differs from the desktop golden in " + (share * 100).toFixed(2) + "% of pixels");
  // Every effect becomes an audio buffer, in the background after the first frame (the launch's two
  // preloads first), at its own rate and length, PCM (clapping) and IMA ADPCM (cheer) alike, and
  // none decoded to silence.
  await game.page.waitForFunction(() => Module.fletchwayAudio.decodedAll, null, { timeout: 10000 });
  const sounds = await game.page.evaluate(() => Object.entries(Module.fletchwayAudio.buffers).map(([name, b]) => {
    let peak = 0;
    for (const v of b.getChannelData(0)) peak = Math.max(peak, Math.abs(v));
    return { name, rate: b.sampleRate, seconds: b.duration, peak, at: Module.fletchwayAudio.decodedAt[name] };
  }));
  const firstFrame = await game.page.evaluate(() => window.fletchway.startedAt);
  const early = sounds.filter((s) => !(s.at > firstFrame)).map((s) => s.name);
  expect(early.length === 0, "decoded before the first frame: " + early.join(", "));
  const order = [...sounds].sort((a, b) => a.at - b.at).map((s) => s.name);
  expect(order.slice(0, 2).sort().join() === "clicked.wav,gun.wav", "decoded first: " + order.slice(0, 2));
  const sound = (name) => sounds.find((s) => s.name === name) || {};
  expect(sound("clapping.wav").rate === 44100 && Math.abs(sound("clapping.wav").seconds - 2.545) < 0.01,
         "clapping.wav: " + JSON.stringify(sound("clapping.wav")));
  expect(sound("cheer.wav").rate === 22050 && Math.abs(sound("cheer.wav").seconds - 3.437) < 0.01,
         "cheer.wav: " + JSON.stringify(sound("cheer.wav")));
  const quiet = sounds.filter((s) => s.peak < 0.8).map((s) => s.name);
  expect(quiet.length === 0, "sounds decoded too quiet: " + quiet.join(", "));
  // Making the audio context is a long task: it waits for the player's first gesture.
  expect((await game.page.evaluate(() => window.fletchway.audioState())) === "not made yet",
         "the audio context was made before any gesture");
  expect(game.errors.length === 0, "console errors: " + game.errors.join(" | "));
  await game.close();
});

test("a lost WebGL context is given back and the title draws again", async ({ browser, url }) => {
  const game = await openGame(browser, url);
  await game.load();
  const golden = fs.readFileSync(path.join(goldenDir, "title.png"));
  await game.page.evaluate(() => {
    window.loseContext = document.querySelector("#canvas").getContext("webgl").getExtension("WEBGL_lose_context");
    window.loseContext.loseContext();
  });
  await game.page.waitForFunction(() => document.querySelector("#canvas").getContext("webgl").isContextLost());
  const lostAt = (await game.dump()).tick;
  await game.page.waitForTimeout(300);
  expect((await game.dump()).tick > lostAt, "the game stopped while the context was lost");
  await game.page.evaluate(() => window.loseContext.restoreContext());
  await game.page.waitForFunction(() => !document.querySelector("#canvas").getContext("webgl").isContextLost());
  // A few frames drawn on the new context.
  await game.page.evaluate(() => new Promise((done) => {
    let frames = 0;
    const step = () => (++frames < 4 ? requestAnimationFrame(step) : done());
    requestAnimationFrame(step);
  }));
  const share = await differingShare(game.page, await game.page.screenshot(), golden, 2);
  expect(share < 0.001, "after the context came back the title differs from the golden in " +
         (share * 100).toFixed(2) + "% of pixels");
  expect(game.errors.length === 0, "console errors: " + game.errors.join(" | "));
  await game.close();
});

test("touch plays a practice event to its end, the board is saved and shown after a reload",
     async ({ browser, url }) => {
  // A sharp canvas at device pixel ratio 2: the backing store is twice the CSS size, touches
  // still land on the buttons.
  const game = await openGame(browser, url, { scale: 2 });
  await game.load();
  const size = await game.page.evaluate(() => {
    const canvas = document.querySelector("#canvas");
    return [canvas.width, canvas.height, canvas.clientWidth];
  });
  expect(size[0] === 1920 && size[1] === 1280 && size[2] === 960, "canvas backing store " + size);

  await game.tap(240, 150);  // PRACTISE
  await game.waitForScreen("Choose");
  expect((await game.page.evaluate(() => window.fletchway.audioState())) === "running",
         "the first tap did not start the audio");
  await game.tap(150, 185);  // the balloon shoot
  await game.waitForScreen("Balloons");
  await game.command("wait 2");  // the opening, then the clock runs
  await game.command("sounds");

  // Shoot until a balloon pops.
  let score = 0;
  for (let shot = 0; shot < 40 && score === 0; ++shot) {
    await game.tap(430, 35);
    await game.page.waitForTimeout(300);
    const text = (await game.texts()).find((t) => /^Score: \d+$/.test(t));
    score = text ? Number(text.slice(7)) : 0;
  }
  expect(score > 0, "no shot scored");
  const sounds = JSON.parse(await game.command("sounds")).sounds;
  expect(sounds.includes("bow.wav") && sounds.includes("pop.wav"), "sounds of the shots: " + sounds);

  await game.command("wait 32");  // the clock runs out; the end-of-event menu follows
  const texts = await game.texts();
  expect(texts.some((t) => /^Final Score \d+$/.test(t)), "no final score: " + texts);
  const finalScore = Number(texts.find((t) => /^Final Score \d+$/.test(t)).slice(12));
  expect(finalScore >= score, "final score " + finalScore + " below " + score);
  const saved = JSON.parse(await game.storedText());
  expect(saved.balloonhighScore1 === finalScore, "board in localStorage: " + JSON.stringify(saved));

  await game.page.reload();
  await game.started();
  await game.tap(240, 90);  // HIGH SCORES
  await game.waitForScreen("HighScores");
  await game.command("tick 2");
  // The high-score screen opens on one board; page through them until the balloon shoot's shows.
  let found = false;
  for (let page = 0; page < 5 && !found; ++page) {
    found = (await game.texts()).includes("1: " + finalScore);
    if (!found) {
      await game.tap(440, 295);  // the right arrow
      await game.command("tick 2");
    }
  }
  expect(found, "the saved score " + finalScore + " is not on the high-score screen");
  expect(game.errors.length === 0, "console errors: " + game.errors.join(" | "));
  await game.close();
});

test("an unreadable save is moved aside and the game starts fresh", async ({ browser, url }) => {
  const game = await openGame(browser, url);
  await game.load();
  // Written from another page of the site, after the game's page has gone (it saves as it goes).
  await game.page.goto(url + "manifest.webmanifest");
  await game.page.evaluate((k) => localStorage.setItem(k, "{\"gfg\": tru"), STORE_KEY);
  await game.load();
  expect((await game.screen()) === "HelloWorld", "the game did not start");
  const keys = await game.page.evaluate(() => Object.keys(localStorage));
  const aside = keys.filter((k) => k.startsWith(STORE_KEY + ".corrupt-"));
  expect(aside.length === 1, "keys after the reload: " + keys);
  const kept = await game.page.evaluate((k) => localStorage.getItem(k), aside[0]);
  expect(kept === "{\"gfg\": tru", "the unreadable value was not kept: " + kept);
  expect(JSON.parse(await game.storedText()).scale === 50, "the fresh store was not saved");
  // The player is told, over the screen's bottom edge, until the next touch.
  const strip = { x: 240, y: 520, width: 480, height: 110 };  // the bottom of the 960x640 frame
  const told = await game.page.screenshot({ clip: strip });
  await game.tap(20, 300);  // the title's background: nothing happens there
  await game.page.waitForTimeout(300);
  const after = await game.page.screenshot({ clip: strip });
  const changed = await differingShare(game.page, told, after, 24);
  expect(changed > 0.3, "the notice did not show or did not go at the next touch (" + changed + " of the strip changed)");
  await game.close();
});

test("an unreadable save holding a NUL or a lone surrogate is kept aside exactly", async ({ browser, url }) => {
  const good = JSON.stringify({ scale: 50, gfg: true, archeryhighScoreDate1: "x".repeat(1400) });
  const values = ["\u0000\u00ff\ud800xyz", good.slice(0, 700) + "\u0000" + good.slice(700), "{\"a\": \"\udc00\"}"];
  const game = await openGame(browser, url);
  await game.load();
  for (const value of values) {
    await game.page.goto(url + "manifest.webmanifest");
    await game.page.evaluate(([k, v]) => {
      for (const key of Object.keys(localStorage)) localStorage.removeItem(key);
      localStorage.setItem(k, v);
    }, [STORE_KEY, value]);
    await game.load();
    const kept = await game.page.evaluate((k) => Object.keys(localStorage).filter((key) => key.startsWith(k + ".corrupt-"))
                                                  .map((key) => localStorage.getItem(key)), STORE_KEY);
    expect(kept.length === 1 && kept[0] === value,
           "kept " + JSON.stringify(kept.map((v) => v.length)) + " of a value " + value.length + " long");
    expect(JSON.parse(await game.storedText()).scale === 50, "the fresh store was not saved");
  }
  await game.close();
});

// A save of exactly the size limit loads and saves again; one just under it, to which the game adds
// "scale", would grow past the limit: it is not written, so the next start still loads the old one
// and moves nothing aside.
test("a save that would grow past the size limit is not written, and the old one still loads", async ({ browser, url }) => {
  const limit = 1 << 20;
  const save = (first, bytes) => {
    const head = "{" + first + ",\"pad\":\"";
    return head + "x".repeat(bytes - head.length - 3) + "\"}\n";
  };
  const game = await openGame(browser, url);
  await game.load();
  for (const [value, rewritten] of [[save("\"scale\":50", limit), true], [save("\"gfg\":true", limit - 5), false]]) {
    await game.page.goto(url + "manifest.webmanifest");
    await game.page.evaluate(([k, v]) => {
      for (const key of Object.keys(localStorage)) localStorage.removeItem(key);
      localStorage.setItem(k, v);
    }, [STORE_KEY, value]);
    await game.load();
    await game.load();
    const aside = await game.page.evaluate((k) => Object.keys(localStorage).filter((key) => key.startsWith(k + ".corrupt-")), STORE_KEY);
    expect(aside.length === 0, "a save of " + value.length + " bytes was moved aside: " + aside);
    const stored = await game.storedText();
    expect(stored.length <= limit, "a save of " + stored.length + " bytes was written");
    expect((JSON.parse(stored).scale === 50) === rewritten, "a save of " + value.length + " bytes became " + stored.slice(0, 30));
    expect(JSON.parse(await game.command("store")).store.pad.length > limit - 100, "the game lost the save in memory");
  }
  await game.close();
});

test("a refused write keeps the old save and the game goes on", async ({ browser, url }) => {
  const game = await openGame(browser, url);
  await game.load();
  const before = await game.storedText();
  await game.page.evaluate(() => {
    Storage.prototype.setItem = function () { throw new DOMException("full", "QuotaExceededError"); };
  });
  await game.tap(240, 150);  // PRACTISE stores "gfg" and flushes
  await game.waitForScreen("Choose");
  expect((await game.storedText()) === before, "the old value changed");
  expect(JSON.parse(await game.command("store")).store.gfg === false, "the game lost the value in memory");
  await game.close();
});

test("hiding the page pauses the game and showing it resumes where it stood", async ({ browser, url }) => {
  const game = await openGame(browser, url);
  await game.load();
  const setHidden = (hidden) => game.page.evaluate((h) => {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
    Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
  await setHidden(true);
  const hiddenAt = (await game.dump()).tick;
  await game.page.waitForTimeout(600);
  expect((await game.dump()).tick === hiddenAt, "ticks ran while hidden");
  await setHidden(false);
  await game.page.waitForTimeout(600);
  const resumed = (await game.dump()).tick - hiddenAt;
  // About 36 ticks in 0.6 s; none of the hidden time is caught up.
  expect(resumed > 10 && resumed < 60, resumed + " ticks after showing the page again");
  await game.close();
});

test("the back key on the title ends the game, saves, and offers to play again", async ({ browser, url }) => {
  const game = await openGame(browser, url);
  await game.load();
  await game.page.evaluate((k) => localStorage.removeItem(k), STORE_KEY);
  await game.page.keyboard.press("Escape");
  await game.page.waitForSelector("#ended.shown", { timeout: 5000 });
  expect(JSON.parse(await game.storedText()).scale === 50, "the store was not flushed at the end");
  const tick = await game.page.evaluate(() => JSON.parse(window.fletchway.command("dump")).tick);
  await game.page.waitForTimeout(300);
  expect((await game.dump()).tick === tick, "the loop still runs after the end");
  await game.page.click("#again");
  await game.started();
  expect((await game.screen()) === "HelloWorld", "play again did not start the game");
  await game.close();
});

test("the keyboard plays too: the arrows and Enter on a menu, Space shoots", async ({ browser, url }) => {
  const game = await openGame(browser, url);
  await game.load();
  await game.page.keyboard.press("ArrowDown");  // shows the focus on CHAMPIONSHIP
  await game.page.keyboard.press("ArrowDown");  // moves it to PRACTISE
  await game.page.keyboard.press("Enter");
  await game.waitForScreen("Choose");
  await game.tap(150, 185);  // the balloon shoot
  await game.waitForScreen("Balloons");
  await game.command("wait 2");
  await game.command("sounds");
  await game.page.keyboard.press("Space");
  await game.command("tick 30");
  const sounds = JSON.parse(await game.command("sounds")).sounds;
  expect(sounds.includes("bow.wav"), "Space did not shoot: " + sounds);
  await game.close();
});

test("a cancelled touch ends the touch without a console error", async ({ browser, url }) => {
  const game = await openGame(browser, url);
  await game.load();
  const cdp = await game.context.newCDPSession(game.page);
  for (let i = 0; i < 3; ++i) {
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: 60 + i, y: 60, id: i }] });
    await cdp.send("Input.dispatchTouchEvent", { type: "touchCancel", touchPoints: [] });
  }
  await game.tap(240, 150);  // PRACTISE: the cancelled touches hold nothing down
  await game.waitForScreen("Choose");
  await game.page.waitForTimeout(200);
  expect(game.errors.length === 0, "console errors: " + game.errors.join(" | "));
  await game.close();
});

test("the letterbox follows a resize and a touch in its bars is ignored", async ({ browser, url }) => {
  const game = await openGame(browser, url);
  await game.load();
  await game.page.setViewportSize({ width: 1200, height: 640 });  // bars left and right
  await game.page.waitForTimeout(200);
  const width = await game.page.evaluate(() => document.querySelector("#canvas").width);
  expect(width === 1200, "canvas width after the resize " + width);
  await game.page.touchscreen.tap(60, 320);  // in the left bar
  await game.command("tick 2");
  expect((await game.screen()) === "HelloWorld", "a touch in the bar did something");
  await game.tap(240, 150);
  await game.waitForScreen("Choose");
  await game.close();
});

test("the play field keeps inside the screen's safe area and the scenery fills under the insets", async ({ browser, url }) => {
  // A 19.5:9 phone in landscape: the notch on the left, rounded corners on the right, the home indicator below.
  const game = await openGame(browser, url, { viewport: { width: 1170, height: 540 } });
  const cdp = await game.context.newCDPSession(game.page);
  const inset = { left: 60, top: 0, right: 40, bottom: 30 };
  await cdp.send("Emulation.setSafeAreaInsetsOverride", { insets: inset });
  await game.load();
  const padding = await game.page.evaluate(() => {
    const s = getComputedStyle(document.getElementById("safe-area"));
    return [s.paddingLeft, s.paddingTop, s.paddingRight, s.paddingBottom].map(parseFloat);
  });
  expect(JSON.stringify(padding) === "[60,0,40,30]", "the page's safe area " + padding);
  // The design area (568 x 320) fits the 1070 x 510 CSS px left inside the insets, centred there.
  const scale = Math.min(1070 / 568, 510 / 320);
  const left = inset.left + (1070 - 568 * scale) / 2;
  const at = (x, y) => ({ x: left + x * scale, y: inset.top + (320 - y) * scale });
  const pixels = await game.page.screenshot();
  const dark = await game.page.evaluate(async (png) => {
    const img = new Image();
    img.src = "data:image/png;base64," + png;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width; c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    let black = 0;
    for (const [x, y] of [[20, 270], [1150, 270], [585, 530], [300, 535], [900, 535]]) {
      const d = g.getImageData(x, y, 1, 1).data;
      if (d[0] + d[1] + d[2] < 30) black++;
    }
    return black;
  }, pixels.toString("base64"));
  expect(dark === 0, dark + " of the sampled points under the insets are black");
  await game.page.touchscreen.tap(585, 530);  // on the home indicator: below the play field
  await game.command("tick 2");
  expect((await game.screen()) === "HelloWorld", "a touch under the home indicator did something");
  // Two points inside the top edge of PRACTISE (124 .. 176 points up): a game that ignored the
  // insets would place this touch above the button.
  const p = at(284, 174);
  await game.page.touchscreen.tap(p.x, p.y);
  await game.waitForScreen("Choose");
  await game.close();
});

test("a phone held upright is asked to turn; turned sideways it plays, and the first tap asks for full screen",
     async ({ browser, url }) => {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                             isMobile: true, hasTouch: true });
  const game = await openGame(browser, url, { context });
  await game.load();
  const turn = () => game.page.evaluate(() => getComputedStyle(document.querySelector("#turn")).display);
  expect((await turn()) !== "none", "no request to turn the phone");
  // The layout is chosen for the screen held sideways: 844 x 390 is wider than 16:10.
  expect((await game.dump()).window.w === 568, "design width " + (await game.dump()).window.w);
  await game.page.setViewportSize({ width: 844, height: 390 });
  await game.page.waitForTimeout(200);
  expect((await turn()) === "none", "the request to turn stays after turning");
  const width = await game.page.evaluate(() => document.querySelector("#canvas").width);
  expect(width === 844 * 3, "canvas backing store " + width);
  // The game held still under the request and waits for the player: the first tap only goes on.
  expect((await game.dump()).paused, "turned sideways, the game did not wait for the player");
  await game.tap(240, 150);
  expect(!(await game.dump()).paused && (await game.screen()) === "HelloWorld", "the first tap did not only go on");
  await game.tap(240, 150);
  await game.waitForScreen("Choose");
  expect(await game.page.evaluate(() => !!document.fullscreenElement), "the first tap did not ask for full screen");
  await context.close();
});

test("the loading bar follows the asset pack's download and nothing else", async ({ browser, url }) => {
  const game = await openGame(browser, url);
  await game.load();
  expect(await game.page.evaluate(() => !document.querySelector("#loading").classList.contains("shown")),
         "the loading screen stays after the start");
  // The runtime reports the download as "Downloading data... (loaded/total)"; its other counts
  // (run dependencies left) must not move the bar.
  const widths = await game.page.evaluate(() => ["Downloading data... (1500/6000)", "Please wait... (1/2)",
                                                 "Downloading data... (6000/6000)", "Running..."]
    .map((text) => { Module.setStatus(text); return document.querySelector("#fill").style.width; }));
  expect(widths.join() === "25%,25%,100%,100%", "bar widths " + widths);
  await game.close();
});

// One GET of the server, with the Accept-Encoding given; the body as sent.
function get(url, acceptEncoding) {
  return new Promise((resolve, reject) => {
    const headers = acceptEncoding === undefined ? {} : { "Accept-Encoding": acceptEncoding };
    http.get(url, { headers }, (response) => {
      const chunks = [];
      response.on("data", (c) => chunks.push(c));
      response.on("end", () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    }).on("error", reject);
  });
}

test("every file is served as the build precompressed it, by what the browser accepts", async ({ url }) => {
  const decode = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync };
  for (const name of ["fletchway.wasm", "fletchway.js", "index.html", "sw.js"]) {
    const raw = fs.readFileSync(path.join(siteDir, name));
    const cases = [["br, gzip, deflate", "br", ".br"], ["gzip, deflate", "gzip", ".gz"], ["gzip, br;q=0", "gzip", ".gz"],
                   ["identity", undefined, ""], [undefined, undefined, ""]];
    for (const [accepts, encoding, suffix] of cases) {
      const r = await get(url + name, accepts);
      const what = name + " for Accept-Encoding " + accepts;
      expect(r.status === 200, what + ": HTTP " + r.status);
      expect(r.headers["content-encoding"] === encoding, what + ": sent as " + r.headers["content-encoding"]);
      expect(r.headers["vary"] === "Accept-Encoding", what + ": Vary " + r.headers["vary"]);
      // The bytes of the file written beside it: nothing is compressed per request.
      expect(r.body.equals(fs.readFileSync(path.join(siteDir, name + suffix))), what + ": not the precompressed file");
      expect((encoding ? decode[encoding](r.body) : r.body).equals(raw), what + ": does not decode to the file");
    }
  }
  // A PNG icon does not shrink: it has no precompressed forms and goes as it is.
  const icon = await get(url + "icons/fletchway-192.png", "br, gzip");
  expect(icon.headers["content-encoding"] === undefined, "icon sent as " + icon.headers["content-encoding"]);
  expect(icon.headers["content-type"] === "image/png", "icon type " + icon.headers["content-type"]);
});

test("the page lets the player zoom, keeps gestures off the canvas and offers a maskable icon", async ({ browser, url }) => {
  const game = await openGame(browser, url);
  await game.load();
  const page = await game.page.evaluate(async () => ({
    viewport: document.querySelector('meta[name="viewport"]').content,
    touchAction: getComputedStyle(document.querySelector("#canvas")).touchAction,
    manifest: await (await fetch(document.querySelector('link[rel="manifest"]').href)).json(),
  }));
  expect(!/user-scalable\s*=\s*no|maximum-scale/.test(page.viewport), "viewport " + page.viewport);
  expect(page.touchAction === "none", "canvas touch-action " + page.touchAction);
  const maskable = page.manifest.icons.filter((i) => (i.purpose || "").split(" ").includes("maskable"));
  expect(maskable.length > 0, "no maskable icon in the manifest");
  for (const icon of maskable) {
    const r = await get(url + icon.src);
    expect(r.status === 200 && r.headers["content-type"] === "image/png", icon.src + ": HTTP " + r.status);
    const side = r.body.readUInt32BE(16);
    expect(icon.sizes === side + "x" + r.body.readUInt32BE(20), icon.src + " is not " + icon.sizes);
  }
  await game.close();
});

test("the title is drawn from its own bundle; a screen whose files are still to come waits for them", async ({ browser, url }) => {
  const game = await openGame(browser, url);
  // The events' bundle (and so every one after it) is held back until the case lets it go.
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  await game.context.route("**/assets-events.pack", async (route) => { await released; await route.continue(); });
  await game.context.addInitScript(() => {
    const worker = navigator.serviceWorker;
    const register = worker.register.bind(worker);
    worker.register = (...args) => { window.registeredAt = performance.now(); return register(...args); };
  });
  await game.load();
  const fetched = await game.page.evaluate(() => performance.getEntriesByType("resource")
    .filter((r) => /\.pack$|bundles\.json$/.test(r.name)).map((r) => ({ name: r.name.split("/").pop(), at: r.startTime })));
  const startedAt = await game.page.evaluate(() => window.fletchway.startedAt);
  expect(fetched.every((r) => r.at >= startedAt), "fetched before the title was drawn: " + JSON.stringify(fetched));
  // Nothing the page asks for shares the connection with the title's files: the page's icon is in
  // the page, and the service worker (whose install fetches every file) is registered after the
  // title is drawn. The browser fetches the home-screen icons and the app manifest on its own
  // schedule, sometimes before the title on a loaded machine: those are not counted.
  const early = await game.page.evaluate((t) => performance.getEntriesByType("resource")
    .filter((r) => r.startTime < t && !/\/icons\/|\.webmanifest$/.test(r.name))
    .map((r) => r.name.split("/").pop()), startedAt);
  const others = early.filter((name) => !/^fletchway\.(js|wasm|data)$/.test(name));
  expect(others.length === 0, "fetched with the title's files: " + others.join(", "));
  const registeredAt = await game.page.evaluate(() => window.registeredAt);
  expect(registeredAt >= startedAt, "the service worker was registered at " + registeredAt + " ms, before the title");
  // The menus' bundle comes: the high scores open. The championship's first event waits, the title
  // staying on screen, no tick running and a progress mark drawn over it after 300 ms.
  await game.tap(240, 90);
  await game.waitForScreen("HighScores");
  await game.tap(240, 37.5);  // its back button
  await game.waitForScreen("HelloWorld");
  const before = await game.page.screenshot();
  await game.tap(240, 210);
  await game.page.waitForTimeout(1000);
  const held = await game.dump();
  expect(held.screen === "HelloWorld", "the screen changed before its files came: " + held.screen);
  await game.page.waitForTimeout(500);
  expect((await game.dump()).tick === held.tick, "ticks ran while the change waited");
  const marked = await differingShare(game.page, before, await game.page.screenshot(), 8);
  expect(marked > 0.001, "no progress mark while waiting (" + (marked * 100).toFixed(2) + "% of pixels changed)");
  release();
  await game.waitForScreen("Archery");
  await game.page.waitForFunction(() => window.fletchway.bundlesArrivedAt, null, { timeout: 10000 });
  expect(game.errors.length === 0, "console errors: " + game.errors.join(" | "));
  await game.close();
});

test("without WebGL the page says so instead of starting", async ({ browser, url }) => {
  const game = await openGame(browser, url);
  await game.context.addInitScript(() => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest);
    };
  });
  await game.page.goto(url);
  await game.page.waitForSelector("#problem.shown", { timeout: 10000 });
  const text = await game.page.textContent("#problem-text");
  expect(/no WebGL/.test(text), "message: " + text);
  expect(await game.page.evaluate(() => typeof window.Module === "undefined"), "the game was loaded anyway");
  await game.close();
});

test("commands report errors like the runner", async ({ browser, url }) => {
  const game = await openGame(browser, url);
  await game.load();
  expect((await game.command("# a comment")) === "", "a comment prints something");
  expect((await game.command("tick 3")) === "", "tick prints something");
  const message = await game.page.evaluate(() => {
    try {
      window.fletchway.command("jump 3");
      return "";
    } catch (e) {
      return e.message;
    }
  });
  expect(message === "unknown command \"jump\"", "error: " + message);
  await game.close();
});

test("the championship played through commands prints what the headless runner prints, dump for dump", async ({ browser, url }) => {
  // Every command at once, with the page's own loop paused: no frame runs, so no file of a later
  // bundle arrives and every scene change meets images that are not on the GPU yet.
  const scriptFile = path.join(__dirname, "..", "e2e", "championship_full.script");
  const lines = fs.readFileSync(scriptFile, "utf8").split("\n").map((l) => l.trim())
    .filter((l) => l !== "" && !l.startsWith("#")).concat(["dump", "store"]);
  const game = await openGame(browser, url);
  // The page's loop holds still from the title's first frame on, so no tick of real time runs
  // before the first command (the runner starts at tick 0).
  await game.context.addInitScript(() => {
    let page;
    Object.defineProperty(window, "fletchwayPage", {
      configurable: true,
      get: () => page,
      set: (value) => {
        const started = value.started;
        value.started = function () {
          Module.pauseMainLoop();
          return started.apply(this, arguments);
        };
        page = value;
      },
    });
  });
  await game.load();
  const printed = await game.page.evaluate((lines) => {
    Module.pauseMainLoop();
    try {
      return lines.map((line) => window.fletchway.command(line)).filter((out) => out !== "");
    } finally {
      Module.resumeMainLoop();
    }
  }, lines);
  const run = require("child_process").spawnSync(binary, ["--headless", "--script", "-"],
                                                 { input: lines.join("\n") + "\n", encoding: "utf8" });
  expect(run.status === 0, "headless run of the script: " + run.status + " " + run.stderr);
  const headless = run.stdout.split("\n").filter((l) => l !== "");
  const screens = (outs) => outs.filter((o) => o.includes("\"screen\"")).map((o) => JSON.parse(o).screen);
  expect(screens(headless).includes("Final"), "headless the script never reached the final ceremony");
  expect(printed.length === headless.length, printed.length + " outputs in the page, " + headless.length + " headless");
  for (let i = 0; i < printed.length; ++i) {
    let at = 0;
    while (at < printed[i].length && printed[i][at] === headless[i][at]) ++at;
    const around = (text) => text.slice(Math.max(0, at - 120), at + 120);
    expect(printed[i] === headless[i], "output " + (i + 1) + " differs at character " + at + ": page ..." +
           around(printed[i]) + " | headless ..." + around(headless[i]));
  }
  expect(game.errors.length === 0, "console errors: " + game.errors.join(" | "));
  await game.close();
});
test("after the first visit the game starts with the network gone", async ({ browser }) => {
  const server = await serve();  // its own origin, so its service worker is this case's alone
  const context = await browser.newContext({ viewport: { width: 960, height: 640 }, hasTouch: true });
  const game = await openGame(browser, server.url, { context });
  await game.load();
  await game.page.evaluate(async () => {
    const registration = await navigator.serviceWorker.ready;
    return registration.active.state;
  });
  server.stop();
  await game.page.reload();
  await game.started();
  expect((await game.screen()) === "HelloWorld", "the game did not start offline");
  // The bundles fetched after the title come from the worker's cache too.
  await game.tap(240, 150);
  await game.waitForScreen("Choose");
  await game.tap(150, 185);  // the balloon shoot
  await game.waitForScreen("Balloons");
  await context.close();
});

// The page never waits on the service worker's registration, whose promise was seen never to
// settle after a frozen tab was resumed and reloaded offline: here it is made never to settle.
test("the game starts at once, offline and frozen before, whatever the worker's registration does", async ({ browser }) => {
  const server = await serve();
  const context = await browser.newContext({ viewport: { width: 960, height: 640 }, hasTouch: true });
  try {
    const game = await openGame(browser, server.url, { context });
    await game.load();
    await game.page.evaluate(() => navigator.serviceWorker.ready);
    await game.tap(240, 150);
    await game.waitForScreen("Choose");
    await game.tap(150, 185);  // the balloon shoot
    await game.waitForScreen("Balloons");
    const cdp = await context.newCDPSession(game.page);
    for (let i = 0; i < 2; ++i) {
      await cdp.send("Page.setWebLifecycleState", { state: "frozen" });
      await new Promise((resolve) => setTimeout(resolve, 1500));
      await cdp.send("Page.setWebLifecycleState", { state: "active" });
    }
    await context.addInitScript(() => {
      ServiceWorkerContainer.prototype.register = () => new Promise(() => {});
    });
    await context.setOffline(true);
    const reloaded = Date.now();
    await game.page.reload();
    await game.page.waitForFunction(() => window.fletchway && window.fletchway.startedAt, null, { timeout: 5000 });
    expect(await game.page.evaluate(() => !!navigator.serviceWorker.controller), "the page was not served by the worker");
    expect((await game.screen()) === "HelloWorld", "the game did not start");
    console.log("     offline start with a registration that never settles: " + (Date.now() - reloaded) + " ms");

    // A first visit, which no worker controls yet, does not wait either.
    await context.setOffline(false);
    const fresh = await openGame(browser, server.url);
    await fresh.context.addInitScript(() => {
      ServiceWorkerContainer.prototype.register = () => new Promise(() => {});
    });
    await fresh.page.goto(server.url);
    await fresh.page.waitForFunction(() => window.fletchway && window.fletchway.startedAt, null, { timeout: 10000 });
    await fresh.close();
    expect(game.errors.length === 0, "console errors: " + game.errors.join(" | "));
  } finally {
    await context.close();
    server.stop();
  }
});

// A second build served where the first was: once its worker is installed (asked for through
// registration.update(), not left to the browser's timing), the next visit runs the new build
// whole. The second build is the first with a mark in every game file (the page, the js, the
// wasm as a custom section, the data as trailing bytes the loader ignores) and its own version,
// so the page shows which build each file it ran came from.
test("a new build replaces the cached one whole at the next visit", async ({ browser }) => {
  const os = require("os");
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "fletchway-site-"));
  fs.cpSync(siteDir, folder, { recursive: true });
  const server = await serve(folder);
  const context = await browser.newContext({ viewport: { width: 960, height: 640 }, hasTouch: true });
  try {
    const game = await openGame(browser, server.url, { context });
    await game.load();
    await game.page.evaluate(() => navigator.serviceWorker.ready);
    await game.page.reload();  // a second visit, served by the first build's worker
    await game.started();
    expect(await game.page.evaluate(() => !!navigator.serviceWorker.controller), "the first build's worker is not in control");

    const file = (name) => path.join(folder, name);
    const later = new Date(Date.now() + 60000);  // newer than anything served, whatever the clock's grain
    // A new build writes each file with its precompressed forms, as make_site.py does.
    const rewrite = (name, bytes) => {
      const data = Buffer.from(bytes);
      for (const [suffix, packed] of [["", data], [".br", zlib.brotliCompressSync(data)], [".gz", zlib.gzipSync(data)]]) {
        fs.writeFileSync(file(name) + suffix, packed);
        fs.utimesSync(file(name) + suffix, later, later);
      }
    };
    const name = Buffer.from("fletchway-build");
    rewrite("index.html", fs.readFileSync(file("index.html"), "utf8").replace("</head>", '<meta name="fletchway-build" content="2"></head>'));
    rewrite("fletchway.js", fs.readFileSync(file("fletchway.js"), "utf8") + "\nwindow.fletchwayBuild = 2;\n");
    rewrite("fletchway.wasm", Buffer.concat([fs.readFileSync(file("fletchway.wasm")),
                                              Buffer.from([0, name.length + 2, name.length]), name, Buffer.from("2")]));
    rewrite("fletchway.data", Buffer.concat([fs.readFileSync(file("fletchway.data")), Buffer.from("build 2")]));
    const worker = fs.readFileSync(file("sw.js"), "utf8");
    const oldVersion = /const VERSION = "([0-9a-f]+)"/.exec(worker)[1];
    rewrite("sw.js", worker.replace(oldVersion, oldVersion + "-2"));
    const sizes = {};
    for (const n of ["index.html", "fletchway.js", "fletchway.wasm", "fletchway.data"]) sizes[n] = fs.statSync(file(n)).size;

    const state = await game.page.evaluate(async () => {
      // Headless Chromium puts off the update check for about a minute while the page draws every
      // frame (in software); the game's loop is paused while the new build is fetched.
      Module.pauseMainLoop();
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update();
      const worker = registration.installing || registration.waiting;
      if (!worker) return "no new worker";
      if (worker.state !== "installed") {
        await new Promise((resolve) => worker.addEventListener("statechange", () => {
          if (worker.state === "installed" || worker.state === "redundant") resolve();
        }));
      }
      return worker.state;
    });
    expect(state === "installed", "the new build's worker: " + state);

    // The player leaves and comes back: the new build's worker takes over (by itself once no page
    // of the old build is open, or asked by the page) before any file of the game is loaded.
    await game.page.goto("about:blank");
    await game.page.goto(server.url);
    await game.page.waitForFunction(() => window.fletchwayBuild === 2 && window.fletchway.startedAt, null, { timeout: 30000 });
    const ran = await game.page.evaluate(async () => {
      const served = {};
      const nav = performance.getEntriesByType("navigation")[0];
      served["index.html"] = nav.decodedBodySize;
      for (const r of performance.getEntriesByType("resource")) served[r.name.split("/").pop()] = r.decodedBodySize;
      return {
        mark: document.querySelector('meta[name="fletchway-build"]') !== null,
        served,
        caches: await caches.keys(),
      };
    });
    expect(ran.mark, "the page came from the old build");
    for (const n of Object.keys(sizes))
      expect(ran.served[n] === sizes[n], n + " served " + ran.served[n] + " bytes, the new build's is " + sizes[n]);
    expect(ran.caches.length === 1 && ran.caches[0] === "fletchway-" + oldVersion + "-2", "caches: " + ran.caches);
    expect((await game.screen()) === "HelloWorld", "the new build did not start");
    expect(game.errors.length === 0, "console errors: " + game.errors.join(" | "));
  } finally {
    await context.close();
    server.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

// ------------------------------------------------------------------ pause, sound and shared runs

const SETTINGS_KEY = "fletchway.settings";
// The first 60 characters of a link to a short run: cut on the way.
const CUT_LINK = "eNo9x0EKgCAQAMD7vmI_kKxhQs-RXCswFTVEor9Xl24zznNdtmb6kDl501HCag5G";
const binary = path.join(__dirname, "..", "..", "build", "release", "fletchway");

// Frames at 60 Hz for about `ms`: the ticks they would run if the game played.
const ticksWhile = async (game, ms) => {
  const before = (await game.dump()).tick;
  await game.page.waitForTimeout(ms);
  return (await game.dump()).tick - before;
};

test("a pause holds the tick count and the clock through a focus loss, the sideways cover and P, and resumes exactly",
     async ({ browser, url }) => {
  const game = await openGame(browser, url);
  await game.load();
  await game.tap(240, 150);  // PRACTISE
  await game.waitForScreen("Choose");
  const pauses = [
    ["P", () => game.page.keyboard.press("p")],
    ["the window's focus lost", () => game.page.evaluate(() => window.dispatchEvent(new Event("blur")))],
  ];
  for (const [cause, begin] of pauses) {
    await begin();
    const dump = await game.dump();
    expect(dump.paused, cause + ": not paused");
    expect((await ticksWhile(game, 500)) === 0, cause + ": ticks ran while paused");
    // The tap that goes on lands on the balloon shoot's button, and only goes on.
    await game.tap(150, 185);
    const after = await game.dump();
    expect(!after.paused && after.screen === "Choose", cause + ": the tap that went on reached the game");
    const resumed = await ticksWhile(game, 500);
    expect(resumed > 10 && resumed < 50, cause + ": " + resumed + " ticks in half a second after going on");
  }
  await game.page.keyboard.press("p");
  await game.page.keyboard.press("Enter");  // a key goes on too, and is not the game's
  expect(!(await game.dump()).paused && (await game.screen()) === "Choose", "a key did not only go on");
  expect(game.errors.length === 0, "console errors: " + game.errors.join(" | "));
  await game.close();

  // A phone held upright: nothing moves under the request to turn it, and turned, it waits.
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2,
                                             isMobile: true, hasTouch: true });
  const phone = await openGame(browser, url, { context });
  await phone.load();
  await phone.tap(240, 150);  // on the cover: not the game's
  expect((await phone.dump()).paused && (await ticksWhile(phone, 500)) === 0, "the clock ran under the cover");
  await phone.page.setViewportSize({ width: 844, height: 390 });
  await phone.page.waitForTimeout(200);
  expect((await phone.dump()).paused && (await ticksWhile(phone, 300)) === 0, "turned, the game went on by itself");
  await phone.tap(240, 150);
  expect((await phone.screen()) === "HelloWorld" && (await ticksWhile(phone, 300)) > 5, "the tap did not only go on");
  await context.close();
});

test("M mutes every sound, and the choice survives a reload in its own storage", async ({ browser, url }) => {
  const game = await openGame(browser, url);
  await game.load();
  // The gain of the context the first gesture makes (made here if no gesture came yet).
  const gain = () => game.page.evaluate(() => (Module.fletchwayAudio.open(), Module.fletchwayAudio.master.gain.value));
  expect((await gain()) === 1, "the sound starts muted");
  await game.page.keyboard.press("m");
  expect((await gain()) === 0, "M did not mute");
  const settings = await game.page.evaluate((k) => localStorage.getItem(k), SETTINGS_KEY);
  expect(JSON.parse(settings).mute === true, "settings: " + settings);
  expect(!("mute" in JSON.parse((await game.storedText()) || "{}")), "the choice went into the game's store");
  await game.page.reload();
  await game.started();
  expect((await gain()) === 0, "muted no more after a reload");
  expect((await game.screen()) === "HelloWorld" && !(await game.dump()).paused, "M reached the game");
  await game.page.keyboard.press("m");
  expect((await gain()) === 1, "M did not unmute");
  await game.close();
});

// The e2e script of archery hurdles in practice, played through the command window: a whole run
// to its end-of-event menu, recorded by the page as the player's input.
const hurdlesRun = () => fs.readFileSync(path.join(__dirname, "..", "e2e", "runandshoot_practice.script"), "utf8")
  .split("\n").filter((l) => /^(tap|tick|wait) /.test(l)).slice(0, -1);  // up to the end-of-event menu

test("a link made after a practice run replays in a fresh page and headless to the same score and store",
     async ({ browser, url }) => {
  const game = await openGame(browser, url);
  await game.load();
  expect((await game.page.evaluate(() => window.fletchway.replayLink())) === null, "a link before any input");
  // One evaluation: no frame runs between the run, its link and its end state.
  const played = await game.page.evaluate((lines) => {
    for (const line of lines) window.fletchway.command(line);
    return { link: window.fletchway.replayLink(), dump: window.fletchway.command("dump"),
             store: window.fletchway.command("store") };
  }, hurdlesRun());
  const final = JSON.parse(played.dump);
  expect(collect(final.scene, "text").includes("Score: 1"), "the run did not score 1: " + collect(final.scene, "text"));
  expect(played.link.startsWith(url + "#replay="), "link " + played.link.slice(0, 60));
  expect(played.link.length <= 8192, "link of " + played.link.length + " bytes");
  await game.close();

  // A fresh browser context opens the link: the run plays as it was played, whatever is tapped.
  const watcher = await openGame(browser, url);
  await watcher.page.goto(played.link);
  await watcher.started();
  await watcher.page.waitForSelector("#play-yourself.shown");
  await watcher.tap(240, 185);
  await watcher.page.keyboard.press("Escape");
  await watcher.page.waitForFunction(() => window.fletchway.watchOverAt, null, { timeout: 30000 });
  const watched = JSON.parse(await watcher.command("dump"));
  expect(watched.tick === final.tick && JSON.stringify(watched.scene) === JSON.stringify(final.scene),
         "the watched run ended elsewhere: tick " + watched.tick + " of " + final.tick);
  expect((await watcher.command("store")) === played.store, "the watched run's store differs");
  expect((await watcher.storedText()) === null, "watching wrote a save of its own");
  // Play yourself: the normal game, with the page's own (empty) save.
  await watcher.page.click("#play-yourself");
  await watcher.page.waitForFunction(() => !location.hash && window.fletchway && window.fletchway.startedAt);
  expect((await watcher.screen()) === "HelloWorld" && !(await watcher.page.isVisible("#play-yourself")),
         "play yourself did not bring the normal game");
  expect(watcher.errors.length === 0, "console errors: " + watcher.errors.join(" | "));
  await watcher.close();

  // The desktop's headless player takes the same link from a file.
  const folder = fs.mkdtempSync(path.join(require("os").tmpdir(), "fletchway-link-"));
  try {
    fs.writeFileSync(path.join(folder, "run.link"), played.link + "\n");
    const run = require("child_process").spawnSync(binary, ["--headless", "--replay", path.join(folder, "run.link")],
                                                   { encoding: "utf8" });
    expect(run.status === 0, "headless replay of the link: " + run.status + " " + run.stderr);
    const [dump, store] = run.stdout.trim().split("\n").map((l) => JSON.parse(l));
    expect(dump.tick === final.tick && JSON.stringify(dump.scene) === JSON.stringify(final.scene),
           "headless the run ended elsewhere: tick " + dump.tick);
    expect(JSON.stringify(store) === played.store, "headless the store differs");
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

test("watch() and a dropped replay file play a run on its own store; a damaged link says so and the game plays on",
     async ({ browser, url }) => {
  const game = await openGame(browser, url);
  // The player's save, written before the game's page opens.
  await game.page.goto(url + "manifest.webmanifest");
  await game.page.evaluate((k) => localStorage.setItem(k, "{\"applehighScore1\":7,\"scale\":50}"), STORE_KEY);
  await game.load();
  const before = await game.storedText();
  // A run of the title's PRACTISE button, 30 ticks long.
  const file = "fletchway-replay 1\ngame 0.1.0\nframe 960 640\noptions\nstore {\"gfg\":true}\n" +
               "0 down 240 150\n0 up 240 150\n30 end\n";
  await game.page.evaluate((text) => window.fletchway.watch(text), file);
  expect((await game.screen()) === "Choose" && (await game.dump()).tick === 30, "watch() did not play the run");
  expect(JSON.parse(await game.command("store")).store.gfg === false, "the run's own store did not play");
  expect((await game.storedText()) === before, "watching touched the player's save");

  await game.page.evaluate((text) => {
    const files = new DataTransfer();
    files.items.add(new File([text], "run.replay"));
    window.fletchway.watchOverAt = null;
    document.dispatchEvent(new DragEvent("drop", { dataTransfer: files, bubbles: true, cancelable: true }));
  }, file.replace("30 end", "45 end"));
  await game.page.waitForFunction(() => window.fletchway.watchOverAt, null, { timeout: 10000 });
  expect((await game.dump()).tick === 45, "the dropped file did not play");

  const problems = [
    [file.replace("fletchway-replay 1", "fletchway-replay 2"), "replay format version 2"],
    ["#replay=" + CUT_LINK, "damaged"],
  ];
  for (const [text, why] of problems) {
    const message = await game.page.evaluate((t) => window.fletchway.watch(t).then(() => "", (e) => e.message), text);
    expect(message.startsWith("This replay cannot be watched") && message.includes(why), "message: " + message);
    await game.page.waitForSelector("#note.shown");
    expect((await game.page.textContent("#note")) === message, "the page did not say it");
  }
  await game.close();

  // A damaged link in the address: the message, and the player's own game.
  const opened = await openGame(browser, url);
  await opened.page.goto(url + "#replay=" + CUT_LINK);
  await opened.started();
  await opened.page.waitForSelector("#note.shown");
  expect(/cannot be watched/.test(await opened.page.textContent("#note")), "no message for the damaged link");
  expect(!(await opened.page.isVisible("#play-yourself")), "watch mode for a damaged link");
  await opened.tap(240, 150);
  await opened.waitForScreen("Choose");
  expect(opened.errors.length === 0, "console errors: " + opened.errors.join(" | "));
  await opened.close();
});

test("sharing uses the share sheet where the browser has one, else copies the link and says so",
     async ({ browser, url }) => {
  const context = await browser.newContext({ viewport: { width: 960, height: 640 }, hasTouch: true });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: url });
  const game = await openGame(browser, url, { context });
  await game.load();
  const link = url + "#replay=" + CUT_LINK;
  const copied = await game.page.evaluate(async (l) => {
    Object.defineProperty(navigator, "share", { value: undefined, configurable: true, writable: true });
    window.fletchwayPage.share(l);
    await new Promise((done) => setTimeout(done, 300));
    return { clipboard: await navigator.clipboard.readText(), note: document.querySelector("#note").textContent };
  }, link);
  expect(copied.clipboard === link, "clipboard: " + copied.clipboard.slice(0, 60));
  expect(/^Link copied/.test(copied.note), "note: " + copied.note);
  const sheet = await game.page.evaluate(async (l) => {
    let given = null;
    navigator.share = (data) => { given = data; return Promise.resolve(); };
    window.fletchwayPage.share(l);
    await new Promise((done) => setTimeout(done, 100));
    return given;
  }, link);
  expect(sheet && sheet.url === link && sheet.title === "Fletchway", "the share sheet got " + JSON.stringify(sheet));
  expect(game.errors.length === 0, "console errors: " + game.errors.join(" | "));
  await context.close();
});

// ------------------------------------------------------------------ the loading screen

// The loading screen held on screen: the game's script is kept back until `release` is called.
async function heldAtLoading(browser, url, viewport, scale, isMobile) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: scale, isMobile, hasTouch: true });
  let release;
  const held = new Promise((done) => { release = done; });
  await context.route("**/fletchway.js", async (route) => { await held; await route.continue(); });
  const game = await openGame(browser, url, { context });
  await game.page.goto(url);
  await game.page.waitForFunction(() => [...document.querySelectorAll("#loading img")].every((i) => i.complete) &&
                                         window.fletchway.loadingShownAt !== undefined);
  return { game, release };
}

// The box (in the image's pixels) that a PNG's near-white pixels fill: where a white heading's letters are.
async function whiteBox(page, png) {
  return page.evaluate(async (b64) => {
    const bitmap = await createImageBitmap(await (await fetch("data:image/png;base64," + b64)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = canvas.getContext("2d");
    g.drawImage(bitmap, 0, 0);
    const d = g.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const box = { left: Infinity, top: Infinity, right: -1, bottom: -1 };
    for (let y = 0; y < bitmap.height; ++y) {
      for (let x = 0; x < bitmap.width; ++x) {
        const i = (y * bitmap.width + x) * 4;
        if (d[i] < 235 || d[i + 1] < 235 || d[i + 2] < 235) continue;
        box.left = Math.min(box.left, x); box.right = Math.max(box.right, x);
        box.top = Math.min(box.top, y); box.bottom = Math.max(box.bottom, y);
      }
    }
    return box;
  }, png.toString("base64"));
}

// The loading screen is the title menu before its buttons: the game's first frame must change
// nothing of it but where the buttons come. At each of the game's layouts (480 x 320; 568 x 320
// wider than 16:10, which only moves things where the width limits the scale, as at 1088 x 640;
// 512 x 384 at 4:3) and on a phone held sideways: the heading's letters fill the same box to a
// pixel, and the scenery beside the board is the same picture (drawn by two rasterisers, the
// browser's SVG and the engine's texture, so edges may differ a little; scenery out of place or at
// another scale differs almost everywhere).
test("the loading screen shows the title's scenery and heading where the game's first frame draws them",
     async ({ browser, url }) => {
  const layouts = [
    { viewport: { width: 960, height: 640 }, scale: 1, design: [480, 320] },
    { viewport: { width: 844, height: 390 }, scale: 3, mobile: true, design: [568, 320] },
    { viewport: { width: 1088, height: 640 }, scale: 1, design: [568, 320] },
    { viewport: { width: 1024, height: 768 }, scale: 1, design: [512, 384] },
  ];
  for (const { viewport, scale, mobile, design } of layouts) {
    const shape = viewport.width + " x " + viewport.height + ": ";
    const { game, release } = await heldAtLoading(browser, url, viewport, scale, !!mobile);
    const [dw, dh] = design;
    const k = Math.min(viewport.width / dw, viewport.height / dh);
    const top = (viewport.height - dh * k) / 2;
    const cx = viewport.width / 2;
    // The heading's box (its middle 37.5 points below the top), and the scenery beside the board.
    const side = Math.floor(cx - 190 * k);
    const heading = { x: Math.round(cx - 110 * k), y: Math.round(top + 7.5 * k), width: Math.round(220 * k), height: Math.round(60 * k) };
    const scenery = [{ x: 0, y: 0, width: side, height: viewport.height },
                     { x: viewport.width - side, y: 0, width: side, height: viewport.height }];
    const before = { heading: await game.page.screenshot({ clip: heading }), scenery: [] };
    for (const clip of scenery) before.scenery.push(await game.page.screenshot({ clip }));
    release();
    await game.started();
    expect((await game.dump()).window.w === dw, shape + "the game took design width " + (await game.dump()).window.w);
    const [a, b] = [await whiteBox(game.page, before.heading), await whiteBox(game.page, await game.page.screenshot({ clip: heading }))];
    expect(a.right > a.left, shape + "the loading screen shows no heading");
    const off = Math.max(...["left", "top", "right", "bottom"].map((edge) => Math.abs(a[edge] - b[edge])));
    expect(off <= scale, shape + "the heading's letters fill " + JSON.stringify(a) + " on the loading screen, " +
           JSON.stringify(b) + " on the title");
    for (let i = 0; i < scenery.length; ++i) {
      const share = await differingShare(game.page, before.scenery[i], await game.page.screenshot({ clip: scenery[i] }), 48);
      expect(share < 0.03, shape + "the scenery beside the board differs in " + (share * 100).toFixed(1) + "% of pixels");
    }
    expect(game.errors.length === 0, "console errors: " + game.errors.join(" | "));
    await game.close();
  }
});

// What the player sees first must not wait on the game: its downloads and its WebGL context come
// after the page's first paint, and that paint's largest element is the loading screen's. A page
// opened hidden paints nothing until shown, so it starts at once.
test("the game starts after the loading screen is painted, or at once in a hidden page", async ({ browser, url }) => {
  for (const hidden of [false, true]) {
    const game = await openGame(browser, url);
    await game.context.addInitScript((hide) => {
      window.__contextAskedAt = null;
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (...args) {
        if (window.__contextAskedAt === null) window.__contextAskedAt = performance.now();
        return getContext.apply(this, args);
      };
      if (hide) Object.defineProperty(document, "visibilityState", { get: () => "hidden", configurable: true });
      new PerformanceObserver((list) => { window.__largest = list.getEntries().pop(); })
        .observe({ type: "largest-contentful-paint", buffered: true });
    }, hidden);
    await game.load();
    const seen = await game.page.evaluate(() => {
      const fetched = {};
      for (const r of performance.getEntriesByType("resource")) fetched[r.name.split("/").pop()] = r.startTime;
      return {
        paint: performance.getEntriesByName("first-contentful-paint")[0].startTime,
        shown: window.fletchway.loadingShownAt,
        context: window.__contextAskedAt,
        fetched: ["fletchway.js", "fletchway.wasm", "fletchway.data"].map((f) => fetched[f]),
        largest: window.__largest && window.__largest.element && window.__largest.element.closest("#loading") !== null,
      };
    });
    if (hidden) {
      expect(seen.shown < seen.paint, "a hidden page waited for a paint: started at " + seen.shown + " ms");
    } else {
      const first = Math.min(seen.context, ...seen.fetched);
      expect(first >= seen.paint, "the game began at " + first.toFixed(0) + " ms, before the first paint at " +
             seen.paint.toFixed(0) + " ms");
      expect(seen.largest, "the largest paint is not the loading screen's");
    }
    await game.close();
  }
});

// A phone held upright is asked to turn before anything else: the loading screen under that request
// is not drawn, so the first paint, and its largest element, are the request the player sees.
test("an upright phone's first paint is the request to turn, the loading screen under it undrawn", async ({ browser, url }) => {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                             isMobile: true, hasTouch: true });
  await context.addInitScript(() => {
    new PerformanceObserver((list) => { window.__largest = list.getEntries().pop(); })
      .observe({ type: "largest-contentful-paint", buffered: true });
  });
  const game = await openGame(browser, url, { context });
  await game.load();
  const seen = await game.page.evaluate(() => ({
    largest: window.__largest && window.__largest.element && window.__largest.element.closest(".screen").id,
    loading: getComputedStyle(document.querySelector("#title-art")).visibility,
  }));
  expect(seen.largest === "turn", "the largest paint is in #" + seen.largest);
  expect(seen.loading === "hidden", "the loading screen is drawn under the request to turn");
  await context.close();
});

// ------------------------------------------------------------------ the page's start

// The canvas is not drawn under the loading screen (the browser would composite it on every frame
// of the start for nothing) and shows with the game's first frame; a visit that the service worker
// serves starts the game at once, before the page's first paint, as no download can then hold
// that paint back.
test("the canvas shows with the game's first frame, and a visit the worker serves starts at once", async ({ browser }) => {
  const server = await serve();  // its own origin, so its service worker is this case's alone
  const context = await browser.newContext({ viewport: { width: 960, height: 640 }, hasTouch: true });
  await context.addInitScript(() => {
    // The canvas's visibility on every animation frame until the game's first frame and one after.
    window.__canvasSeen = [];
    const look = () => {
      const canvas = document.querySelector("#canvas");
      const started = window.fletchway && window.fletchway.startedAt;
      if (canvas) window.__canvasSeen.push({ started: !!started, visible: getComputedStyle(canvas).visibility === "visible" });
      if (!started || window.__canvasSeen.filter((s) => s.started).length < 2) requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  const game = await openGame(browser, server.url, { context });
  const canvasSeen = async (visit) => {
    await game.page.waitForFunction(() => window.__canvasSeen.filter((s) => s.started).length >= 2);
    const seen = await game.page.evaluate(() => window.__canvasSeen);
    const before = seen.filter((s) => !s.started), after = seen.filter((s) => s.started);
    expect(before.length > 0 && before.every((s) => !s.visible), visit + ": the canvas was drawn under the loading screen");
    expect(after[after.length - 1].visible, visit + ": the canvas is not shown after the game's first frame");
  };
  await game.load();
  await canvasSeen("first visit");
  await game.page.evaluate(() => navigator.serviceWorker.ready);
  await game.page.reload();
  await game.started();
  const warm = await game.page.evaluate(() => ({
    controlled: !!navigator.serviceWorker.controller,
    began: window.fletchway.loadingShownAt,
    paint: performance.getEntriesByName("first-contentful-paint")[0].startTime,
  }));
  expect(warm.controlled, "the second visit was not served by the worker");
  expect(warm.began < warm.paint, "the worker's visit waited for the first paint: began at " + warm.began.toFixed(0) +
         " ms, painted at " + warm.paint.toFixed(0) + " ms");
  await canvasSeen("the worker's visit");
  expect(game.errors.length === 0, "console errors: " + game.errors.join(" | "));
  await context.close();
  server.stop();
});

// The page compiles the game's code as it downloads, which needs the wasm type; from a server that
// sends another type it is compiled whole once it is in. A code file that cannot be had, or a
// browser without WebAssembly, is said.
test("the game's code is compiled whole when not sent as wasm; a missing code file or WebAssembly is said", async ({ browser, url }) => {
  const untyped = await openGame(browser, url);
  await untyped.context.route("**/fletchway.wasm", async (route) => {
    const response = await route.fetch();
    await route.fulfill({ response, headers: Object.assign({}, response.headers(), { "content-type": "application/octet-stream" }) });
  });
  await untyped.load();
  expect((await untyped.screen()) === "HelloWorld", "the game did not start from untyped code");
  await untyped.close();

  const cannotRun = [
    ["the code file missing", /could not be loaded/,
     (game) => game.context.route("**/fletchway.wasm", (route) => route.fulfill({ status: 404, body: "" }))],
    ["no WebAssembly", /no WebAssembly/,
     (game) => game.context.addInitScript(() => { delete window.WebAssembly; })],
  ];
  for (const [what, said, arrange] of cannotRun) {
    const game = await openGame(browser, url);
    await arrange(game);
    await game.page.goto(url);
    await game.page.waitForSelector("#problem.shown", { timeout: 10000 });
    const text = await game.page.textContent("#problem-text");
    expect(said.test(text), what + ": the page says " + JSON.stringify(text));
    await game.close();
  }
});

// ------------------------------------------------------------------ run

(async () => {
  const server = await serve();
  // Playwright gives the browser a fresh profile of its own.
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--headless", "--disable-gpu",
           "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--autoplay-policy=user-gesture-required"],
  });
  let failed = 0;
  // FLETCHWAY_WEB_CASE=TEXT runs only the cases whose name holds TEXT.
  const only = process.env.FLETCHWAY_WEB_CASE || "";
  const chosen = cases.filter((c) => c.name.includes(only));
  for (const c of chosen) {
    const started = Date.now();
    try {
      await c.run({ browser, url: server.url });
      console.log("ok   " + c.name + " (" + (Date.now() - started) + " ms)");
    } catch (e) {
      ++failed;
      console.log("FAIL " + c.name + "\n     " + (e && e.stack ? e.stack : e));
    }
  }
  await browser.close();
  server.stop();
  console.log(failed ? failed + " of " + chosen.length + " web cases failed" : "all " + chosen.length + " web cases passed");
  process.exit(failed ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
