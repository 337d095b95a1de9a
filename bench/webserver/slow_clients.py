#!/usr/bin/env python3
"""How the web server fares against idle, trickling and guessing clients on loopback.

    bench/webserver/slow_clients.py [BUILD_DIR]

Serves a fresh one-photo catalogue with a password and prints, for each case, how long an
ordinary request waits for its whole reply, how many wrong passwords the server weighs in
two seconds, and whether a logged-in session outlives a flood of anonymous requests.
Needs a build (default build/) and ImageMagick's convert (scripts/install-deps.sh).
"""
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build")
CLI = os.path.join(BUILD, "bin", "telvaris-cli")
PASSWORD = "right horse"


def connect(port, source="127.0.0.1"):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def exchange(port, request, source="127.0.0.1", timeout=120):
    """The whole reply to one request sent with Connection: close, and the seconds it took."""
    start = time.monotonic()
    s = connect(port, source)
    s.settimeout(timeout)
    reply = b""
    try:
        s.sendall(request)
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            reply += chunk
    except OSError:
        pass
    finally:
        s.close()
    return reply, time.monotonic() - start


def get(port, target, headers="", source="127.0.0.1"):
    return exchange(port, f"GET {target} HTTP/1.1\r\nHost: x\r\n{headers}Connection: close\r\n\r\n".encode(), source)


def timed_root(port):
    reply, seconds = get(port, "/?h11=" + PASSWORD.replace(" ", "+"))
    ok = reply.startswith(b"HTTP/1.1 200") and b"h1=directory" in reply
    return f"{seconds:6.2f} s" + ("" if ok else "  (no proper answer)")


def idle(port, count, source):
    sockets = []
    for _ in range(count):
        try:
            sockets.append(connect(port, source))
        except OSError:
            break
    time.sleep(0.3)
    return sockets


def trickle(port, count, stop):
    def run():
        try:
            s = connect(port)
            s.sendall(b"GET / HTTP/1.1\r\n")
            while not stop.is_set():
                s.sendall(b"X-Slow: a\r\n")
                stop.wait(1)
            s.close()
        except OSError:
            pass
    threads = [threading.Thread(target=run, daemon=True) for _ in range(count)]
    for t in threads:
        t.start()
    time.sleep(1.5)
    return threads


def guesses(port, seconds=2.0):
    """Wrong passwords answered in `seconds` over kept-alive connections: weighed ones and refused ones."""
    body = b"h11=wrong"
    request = (b"POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
    weighed = refused = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        s = connect(port)
        s.settimeout(10)
        buffer = b""
        try:
            while time.monotonic() < end:
                s.sendall(request)
                while True:
                    head_end = buffer.find(b"\r\n\r\n")
                    if head_end >= 0:
                        length = int(re.search(rb"Content-Length: (\d+)", buffer[:head_end]).group(1))
                        if len(buffer) >= head_end + 4 + length:
                            break
                    chunk = s.recv(65536)
                    if not chunk:
                        raise OSError("closed")
                    buffer += chunk
                if buffer.startswith(b"HTTP/1.1 429"):
                    refused += 1
                else:
                    weighed += 1
                buffer = buffer[head_end + 4 + length:]
        except OSError:
            pass
        s.close()
    return weighed, refused


def session_survives(port, anonymous):
    # From an address that has not guessed.
    reply, _ = get(port, "/?h11=" + PASSWORD.replace(" ", "+"), source="127.0.0.5")
    cookie = re.search(rb"Set-Cookie: ([^;\r]+)", reply).group(1).decode()
    request = b"GET / HTTP/1.1\r\nHost: x\r\n\r\n"
    start = time.monotonic()
    sent = 0
    while sent < anonymous:
        # Pipelined, a batch well inside the requests one connection may carry.
        batch = min(50, anonymous - sent)
        s = connect(port)
        s.sendall(request * batch)
        buffer = b""
        while buffer.count(b"HTTP/1.1 ") < batch:
            chunk = s.recv(1 << 20)
            if not chunk:
                break
            buffer += chunk
        s.close()
        sent += batch
    elapsed = time.monotonic() - start
    reply, _ = get(port, "/", f"Cookie: {cookie}\r\n", source="127.0.0.5")
    return b'name="h11"' not in reply, elapsed


def main():
    if not os.access(CLI, os.X_OK):
        sys.exit(f"no {CLI}: build first")
    work = tempfile.mkdtemp()
    os.makedirs(f"{work}/pictures")
    subprocess.run(["convert", "-size", "800x600", "plasma:fractal", f"{work}/pictures/photo.jpg"], check=True)
    subprocess.run([CLI, "--home", f"{work}/home", "import", f"{work}/pictures"], check=True, stdout=subprocess.DEVNULL)
    with open(f"{work}/password", "w") as f:
        f.write(PASSWORD + "\n")
    server = subprocess.Popen([CLI, "--home", f"{work}/home", "serve", "--port", "0", "--address", "127.0.0.1",
                               "--password-file", f"{work}/password"], stdout=subprocess.PIPE, text=True)
    try:
        port = int(re.search(r"127\.0\.0\.1:(\d+)", server.stdout.readline()).group(1))
        print(f"{'case':<52} {'reply after':>12}")
        print(f"{'nothing else connected':<52} {timed_root(port):>12}")
        for count, source in ((50, "127.0.0.1"), (200, "127.0.0.1"), (200, "127.0.0.2")):
            held = idle(port, count, source)
            print(f"{f'{len(held)} idle connections from {source}':<52} {timed_root(port):>12}")
            for s in held:
                s.close()
            time.sleep(0.5)
        stop = threading.Event()
        threads = trickle(port, 20, stop)
        print(f"{'20 clients trickling header lines':<52} {timed_root(port):>12}")
        stop.set()
        for t in threads:
            t.join()
        weighed, refused = guesses(port)
        print(f"wrong passwords in 2 s from one address: {weighed} weighed, {refused} refused")
        survives, elapsed = session_survives(port, 10000)
        print(f"logged-in session after 10000 anonymous requests ({elapsed:.1f} s): "
              + ("still logged in" if survives else "pushed out"))
    finally:
        server.terminate()
        server.wait()
        subprocess.run(["rm", "-rf", work])


main()
