#!/usr/bin/env python3
"""A loopback proxy in front of the local game server for the client's memory runs.

honest:  passes every request through unchanged.
hostile: as honest, but every avatar is a picture that costs memory to decode (even ids: a
48-byte PNG whose header announces 16384 x 16384 pixels; odd ids: a real 1024 x 1024 picture of
4 MiB decoded and 4 KiB on the wire), and every ranking page after the first is a 64 MiB answer
sent in chunks with no length announced.

Prints "proxy ready on http://127.0.0.1:PORT/api/" once it listens.
Usage: hostile_proxy.py UPSTREAM_API honest|hostile [LOG]
"""
import http.client
import http.server
import struct
import sys
import threading
import urllib.parse
import zlib

upstream = urllib.parse.urlsplit(sys.argv[1])
hostile = sys.argv[2] == "hostile"
log = open(sys.argv[3], "w") if len(sys.argv) > 3 else None  # the paths asked for, one a line
lock = threading.Lock()
rank_pages = 0


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, rows):
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


HEADER_ONLY = png(16384, 16384, b"")[:33] + chunk(b"IDAT", b"\x78\x9c\x03")  # 48 bytes
BOMB = png(1024, 1024, b"\x00" * ((1024 * 4 + 1) * 1024))


class Proxy(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, kind="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def stream_huge(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        piece = b" " * (1 << 20)
        try:
            self.wfile.write(b'{"code":0,"data":{"list":[],"pad":"')
            for _ in range(64):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b'"}}')
            self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up, as it should
        self.close_connection = True

    def forward(self):
        global rank_pages
        path = self.path
        if log:
            with lock:
                log.write(path.split("?")[0] + "\n")
                log.flush()
        if hostile and path.startswith("/avatar/"):
            ident = path.rsplit("/", 1)[-1].split(".")[0]
            self.reply(200, HEADER_ONLY if sum(map(ord, ident)) % 2 == 0 else BOMB, "image/png")
            return
        if hostile and "custom_rank/list" in path:
            with lock:
                rank_pages += 1
                huge = rank_pages > 1
            if huge:
                self.stream_huge()
                return
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        conn = http.client.HTTPConnection(upstream.hostname, upstream.port, timeout=30)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("connection", "keep-alive")}
        conn.request(self.command, path, body=body, headers=headers)
        answer = conn.getresponse()
        data = answer.read()
        self.send_response(answer.status)
        for k, v in answer.getheaders():
            if k.lower() not in ("content-length", "transfer-encoding", "connection", "keep-alive"):
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        conn.close()

    do_GET = forward
    do_POST = forward


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Proxy)
server.daemon_threads = True
print("proxy ready on http://127.0.0.1:%d/api/" % server.server_address[1], flush=True)
server.serve_forever()
