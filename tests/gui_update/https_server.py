#!/usr/bin/env python3
"""HTTPS test server for the update check, on 127.0.0.1 only.

Usage: https_server.py SERVE_DIR CERT_DIR

Makes a self-signed certificate authority for 127.0.0.1 in CERT_DIR with
openssl ("ca.pem"; the server presents it as its own certificate, so one
openssl run makes all a test needs), serves the files of SERVE_DIR, writes
its port to CERT_DIR/port once it listens and appends "<path>\n" to
CERT_DIR/requests for every request. Two
paths are special: /stall answers never, /trickle sends a huge body one byte
at a time. Ends when its standard input closes, so that it never outlives
the test that started it.
"""

import http.server
import os
import ssl
import subprocess
import sys
import threading
import time


def make_certificate(cert_dir):
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
         "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,digitalSignature,keyCertSign",
         "-addext", "extendedKeyUsage=serverAuth"],
        cwd=cert_dir, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def exit_when_stdin_closes():
    sys.stdin.read()
    os._exit(0)


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(self.server.cert_dir, "requests"), "a") as log:
            log.write(self.path + "\n")
        if self.path == "/stall":
            time.sleep(3600)
            return
        if self.path == "/trickle":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 30))
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                return
        super().do_GET()

    def log_message(self, *args):
        pass


def main():
    serve_dir, cert_dir = sys.argv[1], sys.argv[2]
    make_certificate(cert_dir)
    threading.Thread(target=exit_when_stdin_closes, daemon=True).start()
    handler = lambda *a, **kw: Handler(*a, directory=serve_dir, **kw)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(cert_dir, "ca.pem"), os.path.join(cert_dir, "ca.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.cert_dir = cert_dir
    port_file = os.path.join(cert_dir, "port")
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
