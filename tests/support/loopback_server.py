"""A loopback HTTP and HTTPS server for the transfer tests and the download benchmark.

Listens on 127.0.0.1 only, on two ports the system picks (plain HTTP and HTTPS with the
certificate given), and prints "ports HTTP HTTPS" on its standard output. Then it reads
commands from its standard input, one JSON object a line, and answers each with "ok":

  {"op": "route", "target": "/a/b.png", "answers": [ANSWER, ...]}
      Requests for the target (the path, or the path with its query, which is tried first)
      get the answers in turn; the last one repeats.
  {"op": "defaults", "size": N, "last_modified": SECONDS}
      What a target without a route gets: 200 with N bytes made from the target, and a
      Last-Modified of SECONDS (Unix time).

An ANSWER may hold: status (200); headers, a list of [name, value] pairs sent as they are;
raw_headers_hex, header lines of any bytes (in hexadecimal) sent as they are;
body_hex, the body's bytes in hexadecimal, or size, a body of that many bytes made from the
target; last_modified, Unix seconds for a Last-Modified header, with 304 for a request whose
If-Modified-Since is not older (unless ignore_ims); location; chunked; unsized (no length: the
body ends when the connection closes); trickle, [pieces, milliseconds between them]; stall_ms,
a pause after the headers before the body; length, a Content-Length to claim instead of the
body's.

Every request is appended to the log file as a line "REQUEST scheme method target", a line
"name: value" per header, and an empty line. The server ends when its standard input closes.
"""

import argparse
import email.utils
import http.server
import json
import socketserver
import ssl
import sys
import threading
import time

routes = {}
defaults = {"size": 4096, "last_modified": 1704164645}
lock = threading.Lock()
log_file = None


def body_for(target, size):
    seed = ("picture " + target + "\n").encode("utf-8", "surrogateescape")
    return (seed * (size // len(seed) + 1))[:size]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    scheme = "http"
    # Headers and body go out in separate writes; with Nagle's algorithm each answer would wait
    # for the client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_message(self, format, *args):
        pass

    def log_request_lines(self):
        lines = ["REQUEST %s %s %s" % (self.scheme, self.command, self.path)]
        for name, value in self.headers.items():
            lines.append("%s: %s" % (name, value))
        with lock:
            log_file.write("\n".join(lines) + "\n\n")
            log_file.flush()

    def next_answer(self):
        with lock:
            for key in (self.path, self.path.split("?", 1)[0]):
                queue = routes.get(key)
                if queue:
                    return queue.pop(0) if len(queue) > 1 else queue[0]
            return {"size": defaults["size"], "last_modified": defaults["last_modified"]}

    def do_HEAD(self):
        self.answer(with_body=False)

    def do_GET(self):
        self.answer(with_body=True)

    def answer(self, with_body):
        self.log_request_lines()
        a = self.next_answer()
        status = a.get("status", 200)
        if "body_hex" in a:
            body = bytes.fromhex(a["body_hex"])
        else:
            body = body_for(self.path, a.get("size", defaults["size"]))
        modified = a.get("last_modified")
        if modified is not None and status == 200 and not a.get("ignore_ims"):
            try:
                parsed = email.utils.parsedate_to_datetime(self.headers["If-Modified-Since"]).timestamp()
            except (TypeError, ValueError, IndexError):
                parsed = None
            if parsed is not None and parsed >= modified:
                status, body = 304, b""
        self.send_response_only(status)
        self.send_header("Date", email.utils.formatdate(usegmt=True))
        if modified is not None:
            self.send_header("Last-Modified", email.utils.formatdate(modified, usegmt=True))
        if "location" in a:
            self.send_header("Location", a["location"])
        for name, value in a.get("headers", []):
            self.send_header(name, value)
        for line in a.get("raw_headers_hex", []):
            self._headers_buffer.append(bytes.fromhex(line) + b"\r\n")
        unsized = a.get("unsized", False)
        chunked = a.get("chunked", False)
        if status in (204, 304) or (status < 200):
            body = b""
        elif chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif unsized:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(a.get("length", len(body))))
        self.end_headers()
        self.wfile.flush()
        if not with_body or not body:
            if chunked and with_body:
                self.wfile.write(b"0\r\n\r\n")
            return
        if a.get("stall_ms"):
            time.sleep(a["stall_ms"] / 1000.0)
        pieces, delay = a.get("trickle", [1, 0])
        step = max(1, -(-len(body) // max(1, pieces)))
        for start in range(0, len(body), step):
            piece = body[start:start + step]
            if chunked:
                self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
            else:
                self.wfile.write(piece)
            self.wfile.flush()
            if delay and start + step < len(body):
                time.sleep(delay / 1000.0)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()


class TLSHandler(Handler):
    scheme = "https"


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


class TLSServer(Server):
    def __init__(self, address, handler, context):
        super().__init__(address, handler)
        self.context = context

    def finish_request(self, request, client_address):
        # The handshake runs on the request's own thread, and a client that refuses the
        # certificate costs nothing but its connection.
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)


def main():
    global log_file
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    log_file = open(args.log, "a", encoding="utf-8", errors="surrogateescape")

    plain = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    secure = TLSServer(("127.0.0.1", 0), TLSHandler, context)
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ports %d %d" % (plain.server_address[1], secure.server_address[1]), flush=True)

    while True:
        line = sys.stdin.readline()
        if not line:
            break
        command = json.loads(line)
        with lock:
            if command["op"] == "route":
                routes[command["target"]] = list(command["answers"])
            elif command["op"] == "defaults":
                defaults.update({k: v for k, v in command.items() if k != "op"})
        print("ok", flush=True)


if __name__ == "__main__":
    main()
