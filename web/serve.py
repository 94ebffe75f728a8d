#!/usr/bin/env python3
"""Serves the web build on 127.0.0.1 only, the way a real web server would: gzip for clients that
accept it (on the types that shrink), "Cache-Control: no-cache" so the browser always revalidates
(the service worker keeps the offline copy), and the right type for .wasm and the manifest.

    serve.py FOLDER [PORT]      (PORT 0 picks a free one; the URL is printed on the first line)
"""

import gzip
import http.server
import os
import sys

COMPRESSED_SUFFIXES = (".html", ".js", ".wasm", ".data", ".json", ".webmanifest", ".txt")


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
                             ".js": "text/javascript", ".data": "application/octet-stream"})
    cache = {}  # path -> (mtime, size, gzipped bytes)

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        wants_gzip = "gzip" in self.headers.get("Accept-Encoding", "")
        if not (wants_gzip and path.endswith(COMPRESSED_SUFFIXES) and os.path.isfile(path)):
            return super().send_head()
        stat = os.stat(path)
        if self.headers.get("If-Modified-Since") == self.date_time_string(int(stat.st_mtime)):
            self.send_response(304)
            self.end_headers()
            return None
        cached = Handler.cache.get(path)
        if not cached or cached[:2] != (stat.st_mtime, stat.st_size):
            with open(path, "rb") as f:
                cached = (stat.st_mtime, stat.st_size, gzip.compress(f.read(), 6))
            Handler.cache[path] = cached
        body = cached[2]
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", self.date_time_string(int(stat.st_mtime)))
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        return _Body(body)

    def log_message(self, fmt, *args):
        if os.environ.get("FLETCHWAY_SERVE_LOG"):
            super().log_message(fmt, *args)


class _Body:
    """The already compressed body, in the file-like shape send_head's callers copy from."""

    def __init__(self, data):
        self.data = data

    def read(self, *_):
        data, self.data = self.data, b""
        return data

    def close(self):
        pass


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    if not os.path.isfile(os.path.join(folder, "index.html")):
        sys.stderr.write("serve.py: %s holds no web build (run make web)\n" % folder)
        return 1
    port = int(argv[2]) if len(argv) == 3 else 8080
    handler = lambda *a, **k: Handler(*a, directory=folder, **k)  # noqa: E731
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print("Fletchway is served at http://127.0.0.1:%d/ (Ctrl-C stops)" % server.server_address[1], flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
