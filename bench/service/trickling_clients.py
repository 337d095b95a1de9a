#!/usr/bin/env python3
"""How long an ordinary request to telvaris-service waits beside clients that trickle.

    bench/service/trickling_clients.py [BUILD_DIR] [COUNT]

Starts the service on loopback with a self-signed certificate, opens COUNT (300) TLS
connections that each send one byte of a request head a second, spread over ten loopback
addresses, and prints how long a request for the front page takes from yet another address
while they trickle; then the same with the trickling clients stalled in their TLS handshake.
"""
import os
import re
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build")
COUNT = int(sys.argv[2]) if len(sys.argv) > 2 else 300
SERVICE = os.path.join(BUILD, "bin", "telvaris-service")

CONTEXT = ssl.create_default_context()
CONTEXT.check_hostname = False
CONTEXT.verify_mode = ssl.CERT_NONE


def connect(port, source, handshake=True, timeout=30):
    raw = socket.create_connection(("127.0.0.1", port), timeout=timeout, source_address=(source, 0))
    return CONTEXT.wrap_socket(raw, do_handshake_on_connect=True) if handshake else raw


def timed_front_page(port):
    start = time.monotonic()
    reply = b""
    try:
        s = connect(port, "127.0.0.200", timeout=60)
        s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            reply += chunk
        s.close()
    except (OSError, ssl.SSLError):
        pass
    seconds = time.monotonic() - start
    return f"{seconds:6.2f} s" + ("" if reply.startswith(b"HTTP/1.1 200") else "  (no answer)")


def trickle(port, count, handshake, stop):
    """Each client in a thread of its own, so that one waiting for its handshake holds up no other."""
    held = []
    head = b"GET / HTTP/1.1\r\n" + b"X-Slow: " + b"a" * 4000

    def run(i):
        try:
            s = connect(port, f"127.0.0.{10 + i % 10}", handshake, timeout=120)
        except (OSError, ssl.SSLError):
            return
        held.append(s)
        at = 0
        try:
            while not stop.is_set():
                s.send(head[at:at + 1] if handshake else b"\x16")
                at += 1
                stop.wait(1)
        except (OSError, ssl.SSLError):
            pass

    threads = [threading.Thread(target=run, args=(i,), daemon=True) for i in range(count)]
    for t in threads:
        t.start()
    time.sleep(5)
    return held, threads


def main():
    if not os.access(SERVICE, os.X_OK):
        sys.exit(f"no {SERVICE}: build first")
    work = tempfile.mkdtemp()
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-days", "1", "-keyout", f"{work}/key.pem", "-out", f"{work}/cert.pem", "-subj", "/CN=127.0.0.1"],
                   check=True, stderr=subprocess.DEVNULL)
    server = subprocess.Popen([SERVICE, "--data", f"{work}/data", "--cert", f"{work}/cert.pem", "--key", f"{work}/key.pem",
                               "--address", "127.0.0.1", "--port", "0"], stdout=subprocess.PIPE, text=True)
    try:
        port = int(re.search(r"127\.0\.0\.1:(\d+)", server.stdout.readline()).group(1))
        print(f"{'case':<66} {'reply after':>12}")
        print(f"{'nothing else connected':<66} {timed_front_page(port):>12}")
        for handshake, what in ((True, "sending a byte of their head a second"), (False, "stalled in the TLS handshake")):
            stop = threading.Event()
            held, threads = trickle(port, COUNT, handshake, stop)
            print(f"{f'{COUNT} clients {what} ({len(held)} connected)':<66} {timed_front_page(port):>12}")
            stop.set()
            for s in held:
                s.close()
            time.sleep(1)
    finally:
        server.terminate()
        server.wait()
        subprocess.run(["rm", "-rf", work])


main()
