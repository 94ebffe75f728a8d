// What the page benches share: the Chromium they drive (Debian's, software GL), the site server
// (web/serve.py on a free port) and the median of a run's samples.
const { spawn } = require("child_process");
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

module.exports = { chromiumPath, chromiumArgs, serve, median };
