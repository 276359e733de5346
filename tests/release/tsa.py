"""A time-stamp authority (RFC 3161) on the loopback, for the signing test.

Answers each POSTed time-stamp query with `openssl ts -reply` and the
configuration given. Prints its port to PORT_FILE once it listens. It stops
by itself: after 100 requests, or 10 minutes.

Usage: python3 tsa.py OPENSSL_TS_CONFIG PORT_FILE
"""
import http.server
import os
import subprocess
import sys
import tempfile
import time

MOST_REQUESTS = 100
MOST_SECONDS = 600
config, port_file = sys.argv[1], sys.argv[2]
served = 0


class Authority(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        global served
        served += 1
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as folder:
            query_file = os.path.join(folder, "query.tsq")
            reply_file = os.path.join(folder, "reply.tsr")
            with open(query_file, "wb") as out:
                out.write(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", query_file,
                                   "-out", reply_file], capture_output=True)
            if made.returncode != 0:
                self.send_error(500, made.stderr.decode(errors="replace")[:200])
                return
            with open(reply_file, "rb") as reply:
                body = reply.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
server.timeout = 1
with open(port_file + ".partial", "w") as out:
    out.write(str(server.server_address[1]))
os.replace(port_file + ".partial", port_file)
deadline = time.monotonic() + MOST_SECONDS
while served < MOST_REQUESTS and time.monotonic() < deadline:
    server.handle_request()
