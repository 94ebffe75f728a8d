// Frame counting shared by the browser benches (web_measure.js, web_fps.js).
//
//   countClears   an init script (context.addInitScript) that counts the frames a page draws:
//                 every frame the game draws starts with one clear of the canvas (the floor page
//                 clears on every animation frame), so clears are frames drawn
//   rates(page, seconds)
//                 animation frames a second, frames drawn a second (and in all after the
//                 measure's first second), ticks a second (the game's page only), the 95th
//                 percentile frame interval, and the screen that is up
"use strict";

const countClears = () => {
  window.__clears = 0;
  const clear = WebGLRenderingContext.prototype.clear;
  WebGLRenderingContext.prototype.clear = function (mask) {
    ++window.__clears;
    return clear.call(this, mask);
  };
};

async function rates(page, seconds) {
  return page.evaluate(async (s) => {
    const game = window.fletchway !== undefined;
    const tick = () => (game ? JSON.parse(window.fletchway.command("dump")).tick : 0);
    const intervals = [];
    const t0 = tick();
    const clears0 = window.__clears;
    let clearsAfterOne = -1;
    const start = performance.now();
    let last = start;
    await new Promise((done) => {
      const step = (now) => {
        intervals.push(now - last);
        last = now;
        if (clearsAfterOne < 0 && now - start >= 1000) clearsAfterOne = window.__clears;
        if (now - start < s * 1000) requestAnimationFrame(step);
        else done();
      };
      requestAnimationFrame(step);
    });
    const elapsed = (performance.now() - start) / 1000;
    intervals.sort((a, b) => a - b);
    return {
      fps: intervals.length / elapsed,
      drawn: (window.__clears - clears0) / elapsed,
      drawnAfterOne: clearsAfterOne < 0 ? 0 : window.__clears - clearsAfterOne,
      tps: (tick() - t0) / elapsed,
      p95: intervals[Math.floor(intervals.length * 0.95)],
      screen: game ? JSON.parse(window.fletchway.command("dump")).screen : "(floor)",
    };
  }, seconds);
}

module.exports = { countClears, rates };
