#!/usr/bin/python3
"""A mail exchanger for the tests, on aiosmtpd.

  smtp_peer.py HOST PORT MODE OUTDIR

MODE accept: every message is written to OUTDIR as N.eml, with N.envelope holding the
sender and the recipients one per line. refuse: every recipient is refused with 550.
slow: the data is never answered. Prints "ready" once it listens.
"""
import asyncio
import os
import sys

from aiosmtpd.controller import Controller


class Handler:
    def __init__(self, mode, outdir):
        self.mode = mode
        self.outdir = outdir
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.mode == 'refuse':
            return '550 5.7.1 Relaying refused'
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        if self.mode == 'slow':
            await asyncio.sleep(3600)
        self.count += 1
        base = os.path.join(self.outdir, str(self.count))
        with open(base + '.eml', 'wb') as f:
            f.write(envelope.original_content)
        with open(base + '.envelope', 'w') as f:
            f.write('\n'.join([envelope.mail_from] + envelope.rcpt_tos) + '\n')
        return '250 Message accepted'


def main():
    host, port, mode, outdir = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    controller = Controller(Handler(mode, outdir), hostname=host, port=port, decode_data=False,
                            data_size_limit=64 * 1024 * 1024)
    controller.start()
    print('ready', flush=True)
    try:
        sys.stdin.read()  # ends when the test closes our input or kills us
    finally:
        controller.stop()


if __name__ == '__main__':
    main()
