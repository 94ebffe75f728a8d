// What the page benches share: the Chromium they drive (Debian's, software GL), the site server
// (web/serve.py on a free port) and the median of a run's samples.
const { spawn } = require("child_process");
const fs = require("fs");
const path = require("path");

const serveScript = path.join(__dirname, "..", "web", "serve.py");
const chromiumPath = process.env.FLETCHWAY_CHROMIUM || "/usr/bin/chromium";
const chromiumArgs = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--headless", "--disable-gpu",
                      "--disable-quic", "--no-first-run", "--disable-background-networking",
                      "--disable-component-update", "--disable-sync"];

// Serves `folder` on a free port; resolves to { url, stop }.
function serve(folder) {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", [serveScript, folder, "0"], { stdio: ["ignore", "pipe", "inherit"] });
    server.on("error", reject);
    server.stdout.once("data", (text) => resolve({ url: /http:\/\/\S+\//.exec(String(text))[0], stop: () => server.kill() }));
  });
}

const median = (samples) => {
  const s = [...samples].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// The commands of the recorded championship (tests/e2e/championship_full.script), comments and blank
// lines left out.
const championshipScript = () =>
  fs.readFileSync(path.join(__dirname, "..", "tests", "e2e", "championship_full.script"), "utf8")
    .split("\n").map((l) => l.trim()).filter((l) => l !== "" && !l.startsWith("#"));

// Plays `lines` through the command window, with the page's own loop paused so that no real-time
// tick slips in between them, up to the first dump that shows `want`; returns the next line.
async function playUpTo(page, lines, from, want) {
  return page.evaluate(({ lines, from, want }) => {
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
  }, { lines, from, want });
}

module.exports = { chromiumPath, chromiumArgs, serve, median, championshipScript, playUpTo };
