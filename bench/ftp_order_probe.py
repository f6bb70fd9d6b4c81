#!/usr/bin/python3
"""Times one FTP connection fetching small files in four orders of requests, to see where
the round trips of a file go and which of them a client can save. Figures only.

  sequential  PASV; connect the data connection; then RETR; read to the end; close; final reply
              (the order libcurl keeps)
  sequential-half-close  the same, the client's side of the data connection shut at once
  early-retr  PASV; RETR sent while the data connection is still being opened
  pipelined   as early-retr, and the next file's PASV sent right after RETR, before the final
              reply of the file under way

Every file received is compared byte for byte with the served copy in LOCAL-ROOT.

Usage: FTP_PASSWORD=... ftp_order_probe.py HOST PORT USER LOCAL-ROOT REMOTE-FOLDER COUNT
(REMOTE-FOLDER as the server names LOCAL-ROOT, e.g. /www; its files are fetched in name order).
"""

import os
import re
import socket
import sys
import time


class Probe:
    def __init__(self, host, port, user, password):
        self.host = host
        self.control = socket.create_connection((host, port), timeout=30)
        self.control.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.replies = self.control.makefile("rb")
        self.reply()
        self.command("USER " + user)
        if self.reply().startswith("331"):
            self.command("PASS " + password)
            code = self.reply()
            if not code.startswith("230"):
                raise RuntimeError("login refused")
        self.command("TYPE I")
        self.reply()

    def command(self, text):
        self.control.sendall((text + "\r\n").encode())

    def reply(self):
        while True:
            line = self.replies.readline().decode(errors="replace")
            if not line:
                raise RuntimeError("control connection closed")
            if len(line) >= 4 and line[3] == " " and line[:3].isdigit():
                return line.strip()

    def passive_port(self, reply):
        if not reply.startswith("227"):
            raise RuntimeError("PASV answered: " + reply)
        numbers = [int(n) for n in re.findall(r"\d+", reply[4:])][-6:]
        return numbers[4] * 256 + numbers[5]

    def open_data(self, port, wait, half_close=False):
        data = socket.socket()
        if wait:
            data.connect((self.host, port))
            if half_close:
                data.shutdown(socket.SHUT_WR)
        else:
            data.setblocking(False)
            try:
                data.connect((self.host, port))
            except BlockingIOError:
                pass
            data.setblocking(True)
        data.settimeout(5)  # a file here takes well under a second
        return data

    def read_all(self, data):
        chunks = []
        first = None
        while True:
            chunk = data.recv(65536)
            if not chunk:
                break
            if first is None:
                first = time.monotonic()
            chunks.append(chunk)
        data.close()  # at once, as libcurl does: some servers answer only after it
        return b"".join(chunks), first or time.monotonic()

    def close(self):
        try:
            self.command("QUIT")
            self.reply()
        except (OSError, RuntimeError):
            pass
        self.control.close()


def run(mode, probe, names, local_root, remote):
    """Returns (seconds per file, phase seconds per file, wrong files, failure text)."""
    phases = [0.0, 0.0, 0.0, 0.0]  # PASV reply, to first data byte, to data end, final reply
    wrong = 0
    done = 0
    start = time.monotonic()
    try:
        if mode == "pipelined":
            probe.command("PASV")
            pasv = probe.reply()
        for i, name in enumerate(names):
            t0 = time.monotonic()
            if mode != "pipelined":
                probe.command("PASV")
                pasv = probe.reply()
            t1 = time.monotonic()
            port = probe.passive_port(pasv)
            data = probe.open_data(port, wait=mode.startswith("sequential"),
                                   half_close=mode.endswith("half-close"))
            probe.command("RETR %s/%s" % (remote, name))
            if mode == "pipelined" and i + 1 < len(names):
                probe.command("PASV")
            first = probe.reply()
            if not first.startswith(("125", "150")):
                raise RuntimeError("RETR answered: " + first)
            body, t2 = probe.read_all(data)
            t3 = time.monotonic()
            final = probe.reply()
            t4 = time.monotonic()
            if not final.startswith("226"):
                raise RuntimeError("after the data: " + final)
            if mode == "pipelined" and i + 1 < len(names):
                pasv = probe.reply()
            with open(os.path.join(local_root, name), "rb") as f:
                wrong += f.read() != body
            for k, span in enumerate((t1 - t0, t2 - t1, t3 - t2, t4 - t3)):
                phases[k] += span
            done += 1
    except (OSError, RuntimeError) as error:
        return None, None, wrong, "file %d of %d: %s" % (done + 1, len(names), error)
    elapsed = time.monotonic() - start
    return elapsed / done, [p / done for p in phases], wrong, ""


def main():
    host, port, user, local_root, remote, count = sys.argv[1:7]
    password = os.environ["FTP_PASSWORD"]
    names = sorted(os.listdir(local_root))[: int(count)]
    for mode in ("sequential", "sequential-half-close", "early-retr", "pipelined"):
        probe = Probe(host, int(port), user, password)
        per_file, phases, wrong, failure = run(mode, probe, names, local_root, remote)
        probe.close()
        if per_file is None:
            print("%-21s failed at %s (wrong files before: %d)" % (mode, failure, wrong))
            continue
        shown = " ".join("%6.1f" % (p * 1000) for p in phases)
        print("%-21s %7.1f ms per file  phases ms: %s  wrong files: %d"
              % (mode, per_file * 1000, shown, wrong))


if __name__ == "__main__":
    main()
