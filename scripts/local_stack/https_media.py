#!/usr/bin/env python3
"""The recordings of the local stack over https, from one folder, on the loopback.

    https_media.py <folder> <port> <certificate> <key>

GET and HEAD of files in the folder, with single byte ranges ("Range: bytes=a-b"), so
a player can seek. Nothing outside the folder is served. The media service's conversions
(under converted/) are served only under their signed links, as the media service
serves them: X-Expires and X-Signature, an HMAC-SHA256 of "/<key>\\n<expires>" with the
secret in $KQ_MEDIA_LINK_SECRET (without one, not at all).

Each connection is its own thread, TLS handshake included, and one that sends nothing
for 30 s is closed: a silent client holds up nobody else.
"""
import hashlib
import hmac
import http.server
import os
import posixpath
import ssl
import sys
import time
import urllib.parse

IDLE_LIMIT_S = 30
SECRET = os.environ.get("KQ_MEDIA_LINK_SECRET", "").encode()


def signed(key, query):
    """Whether the query holds a valid, unexpired signature of the key."""
    q = urllib.parse.parse_qs(query)
    try:
        expires = int(q.get("X-Expires", [""])[0])
    except ValueError:
        return False
    given = q.get("X-Signature", [""])[0].encode()
    if not SECRET or expires < time.time():
        return False
    want = hmac.new(SECRET, ("/%s\n%d" % (key, expires)).encode(), hashlib.sha256).hexdigest().encode()
    return hmac.compare_digest(given, want)


class Handler(http.server.SimpleHTTPRequestHandler):
    timeout = IDLE_LIMIT_S

    def setup(self):
        # The handshake happens here, in this connection's thread, under its time limit.
        self.request.settimeout(self.timeout)
        self.request.do_handshake()
        super().setup()

    def send_head(self):
        parts = urllib.parse.urlsplit(self.path)
        key = posixpath.normpath(urllib.parse.unquote(parts.path)).lstrip("/")
        if (key == "converted" or key.startswith("converted/")) and not signed(key, parts.query):
            self.send_error(403, "Request has expired or its signature does not match")
            return None
        path = self.translate_path(self.path)
        if os.path.isdir(path) or not os.path.isfile(path):
            self.send_error(404, "File not found")
            return None
        size = os.path.getsize(path)
        start, end = 0, size - 1
        ranged = self.headers.get("Range", "")
        if ranged.startswith("bytes="):
            first, _, last = ranged[6:].split(",")[0].partition("-")
            try:
                if first:
                    start = int(first)
                    end = int(last) if last else size - 1
                else:
                    start = max(0, size - int(last))
            except ValueError:
                start, end = 0, size - 1
            if start >= size or start > end:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.end_headers()
                return None
            end = min(end, size - 1)
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
        else:
            self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(end - start + 1))
        self.end_headers()
        f = open(path, "rb")
        f.seek(start)
        self._remaining = end - start + 1
        return f

    def copyfile(self, source, outputfile):
        left = getattr(self, "_remaining", None)
        while left is None or left > 0:
            chunk = source.read(65536 if left is None else min(65536, left))
            if not chunk:
                break
            outputfile.write(chunk)
            if left is not None:
                left -= len(chunk)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client gone silent or mid-handshake is one line in the log, not a trace.
        print("connection from %s:%d ended: %s" % (client_address[0], client_address[1], sys.exc_info()[1]),
              file=sys.stderr, flush=True)


def main():
    folder, port, cert, key = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    handler = lambda *a, **k: Handler(*a, directory=folder, **k)
    server = Server(("127.0.0.1", port), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    # No handshake in accept(): that runs on the one listening thread.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print("media %d" % port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
