#!/usr/bin/env python3
"""A web service on 127.0.0.1 for the online tests.

It listens on a port the kernel picks (printed first, as {"port": N}), answers each path as the
test scripts it and records every request. The test drives it through standard input, one JSON
command a line, and reads one JSON reply a line:

  {"script": path, "answers": [answer, ...]}  answers for the path, in turn; the last one stays.
      answer: {"status": 200, "headers": [[name, value], ...], "body": "...", "stall": seconds}
      A stall holds the answer back for that long, or until the client closes the connection.
  {"records": true, "requests": N, "closed": N, "failed": N, "timeout": seconds}
      waits (at most the timeout) until N requests arrived, N connections were closed by the client
      before their answer and N connections failed their TLS handshake, then replies with
      {"requests": [...], "failed": [...], "complete": bool}.

With a certificate and key as arguments it speaks TLS. It ends when its standard input closes.
"""
import json
import select
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

changed = threading.Condition()
answers = {}
requests = []
failed_handshakes = []


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        context = self.server.tls
        if context is not None:
            try:
                self.request = context.wrap_socket(self.request, server_side=True)
            except (ssl.SSLError, OSError) as error:
                with changed:
                    failed_handshakes.append(str(error))
                    changed.notify_all()
                raise
        super().setup()

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.serve()

    def do_POST(self):
        self.serve()

    def serve(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        record = {
            "method": self.command,
            "path": self.path,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
            "answered": False,
            "closed_before_answer": False,
        }
        with changed:
            requests.append(record)
            queue = answers.get(self.path.split("?")[0])
            if queue:
                answer = queue.pop(0) if len(queue) > 1 else queue[0]
            else:
                answer = {"status": 404, "body": ""}
            changed.notify_all()
        self.close_connection = True
        if answer.get("stall", 0) > 0 and self.client_closes_within(answer["stall"]):
            with changed:
                record["closed_before_answer"] = True
                changed.notify_all()
            return
        payload = answer.get("body", "").encode("utf-8")
        self.send_response(answer.get("status", 200))
        for name, value in answer.get("headers", []):
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        self.send_header("Connection", "close")
        self.end_headers()
        try:
            self.wfile.write(payload)
            self.wfile.flush()
        except OSError:
            return
        with changed:
            record["answered"] = True
            changed.notify_all()

    def client_closes_within(self, seconds):
        deadline = time.monotonic() + seconds
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return False
            readable, _, _ = select.select([self.connection], [], [], min(remaining, 0.05))
            if readable:
                try:
                    if not self.connection.recv(1, socket.MSG_PEEK):
                        return True
                except OSError:
                    return True


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # failed handshakes and closed connections are recorded, not printed


def records(command):
    wanted_requests = command.get("requests", 0)
    wanted_closed = command.get("closed", 0)
    wanted_failed = command.get("failed", 0)
    deadline = time.monotonic() + command.get("timeout", 30)

    def complete():
        closed = sum(1 for r in requests if r["closed_before_answer"])
        return len(requests) >= wanted_requests and closed >= wanted_closed and len(failed_handshakes) >= wanted_failed

    with changed:
        while not complete():
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                break
            changed.wait(remaining)
        return {"requests": [dict(r) for r in requests], "failed": list(failed_handshakes), "complete": complete()}


def main():
    tls = None
    if len(sys.argv) == 3:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(sys.argv[1], sys.argv[2])
    server = Server(("127.0.0.1", 0), Handler)
    server.tls = tls
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_address[1]}), flush=True)
    for line in sys.stdin:
        command = json.loads(line)
        if "script" in command:
            with changed:
                answers[command["script"]] = list(command["answers"])
            reply = {"ok": True}
        else:
            reply = records(command)
        print(json.dumps(reply), flush=True)


if __name__ == "__main__":
    main()
