#!/usr/bin/env python3
"""Serves the web build on 127.0.0.1 only, the way a real web server would: each file as its
precompressed form written by the build (NAME.br for clients that accept brotli, else NAME.gz for
gzip, else NAME as it is) with the matching Content-Encoding, never compressing per request;
"Cache-Control: no-cache" so the browser always revalidates (the service worker keeps the offline
copy), and the right type for .wasm and the manifest.

    serve.py FOLDER [PORT]      (PORT 0 picks a free one; the URL is printed on the first line)
"""

import http.server
import os
import sys

# Encodings in the order they are preferred, with the suffix of their precompressed file.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted_encodings(header):
    """The content codings an Accept-Encoding header allows (q=0 refuses one)."""
    accepted = set()
    for part in (header or "").split(","):
        fields = [f.strip() for f in part.split(";")]
        coding = fields[0].lower()
        refused = any(f.replace(" ", "") in ("q=0", "q=0.0", "q=0.00", "q=0.000") for f in fields[1:])
        if coding and not refused:
            accepted.add(coding)
    return accepted


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
                             ".js": "text/javascript", ".data": "application/octet-stream",
                             ".pack": "application/octet-stream"})

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            return super().send_head()
        accepted = accepted_encodings(self.headers.get("Accept-Encoding"))
        for encoding, suffix in ENCODINGS:
            if encoding in accepted and os.path.isfile(path + suffix):
                return self.send_file(path, path + suffix, encoding)
        return self.send_file(path, path, None)

    def send_file(self, path, body_path, encoding):
        """Headers for `path` (its type, its modification time) with the body of `body_path`."""
        stat = os.stat(path)
        last_modified = self.date_time_string(int(stat.st_mtime))
        if self.headers.get("If-Modified-Since") == last_modified:
            self.send_response(304)
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return None
        body = open(body_path, "rb")
        try:
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            if encoding:
                self.send_header("Content-Encoding", encoding)
            self.send_header("Content-Length", str(os.fstat(body.fileno()).st_size))
            self.send_header("Last-Modified", last_modified)
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
        except BaseException:
            body.close()
            raise
        return body

    def log_message(self, fmt, *args):
        if os.environ.get("FLETCHWAY_SERVE_LOG"):
            super().log_message(fmt, *args)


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
