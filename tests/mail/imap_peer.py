#!/usr/bin/env python3
"""The IMAP tests' helpers beside a dovecot on loopback, with Python's own imaplib.

usage:
  imap_peer.py append PORT CAFILE USER PASSWORD FILE...
      appends each message file to INBOX in the order given
  imap_peer.py flags PORT CAFILE USER PASSWORD
      prints "UID FLAGS..." per message of INBOX, read through EXAMINE
  imap_peer.py proxy LISTEN_PORT TARGET_PORT CUT_AFTER
      forwards one connection after another to TARGET_PORT; each connection is cut once
      CUT_AFTER bytes went from the server to the client (0: never). Prints "ready",
      then, per connection, the bytes the server sent.
"""
import imaplib
import re
import socket
import ssl
import sys
import threading


def connect(port, cafile, user, password):
    context = ssl.create_default_context(cafile=cafile)
    imap = imaplib.IMAP4_SSL("127.0.0.1", int(port), ssl_context=context, timeout=30)
    imap.login(user, password)
    return imap


def append(port, cafile, user, password, *files):
    imap = connect(port, cafile, user, password)
    for path in files:
        with open(path, "rb") as f:
            status, answer = imap.append("INBOX", None, None, f.read())
        if status != "OK":
            sys.exit("append failed: %r" % answer)
    imap.logout()


def flags(port, cafile, user, password):
    imap = connect(port, cafile, user, password)
    imap.select("INBOX", readonly=True)
    status, answer = imap.uid("FETCH", "1:*", "(FLAGS)")
    # \Recent belongs to the session, not to the message.
    for line in answer:
        if not line:
            continue
        text = line.decode()
        uid = re.search(r"UID (\d+)", text)
        found = re.search(r"FLAGS \(([^)]*)\)", text)
        if uid and found:
            kept = [flag for flag in found.group(1).split() if flag != "\\Recent"]
            print(uid.group(1), " ".join(kept))
    imap.logout()


def proxy(listen_port, target_port, cut_after):
    cut_after = int(cut_after)
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", int(listen_port)))
    server.listen(4)
    print("ready", flush=True)
    while True:
        client, _ = server.accept()
        upstream = socket.create_connection(("127.0.0.1", int(target_port)))
        sent = [0]

        def pump(source, sink, counted):
            try:
                while True:
                    data = source.recv(65536)
                    if not data:
                        break
                    if counted and cut_after and sent[0] + len(data) >= cut_after:
                        sink.sendall(data[:cut_after - sent[0]])
                        sent[0] = cut_after
                        break
                    sink.sendall(data)
                    if counted:
                        sent[0] += len(data)
            except OSError:
                pass
            for s in (client, upstream):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        up = threading.Thread(target=pump, args=(client, upstream, False))
        down = threading.Thread(target=pump, args=(upstream, client, True))
        up.start()
        down.start()
        down.join()
        up.join()
        client.close()
        upstream.close()
        print(sent[0], flush=True)


if __name__ == "__main__":
    command = sys.argv[1]
    {"append": append, "flags": flags, "proxy": proxy}[command](*sys.argv[2:])
