#!/usr/bin/env python3
"""Commands and round trips of an FTP client in a packet capture of loopback (tcpdump -w).

Usage: ftp_round_trips.py CAPTURE CONTROL-PORT FILES

Only the control connections (those to CONTROL-PORT, clear text) need to be captured.
Prints, per file: the commands the client sent, by verb; the turns of the control
connections (each time the client speaks after the server did: one round trip it waited
for); and the data connections (one per 227/229 reply: one round trip more each for the
handshake). Their sum is the least number of round trips a file costs that client."""
import collections
import struct
import sys


def packets(path):
    with open(path, "rb") as f:
        header = f.read(24)
        magic, = struct.unpack("<I", header[:4])
        endian = "<" if magic in (0xA1B2C3D4, 0xA1B23C4D) else ">"
        link, = struct.unpack(endian + "I", header[20:24])
        while True:
            record = f.read(16)
            if len(record) < 16:
                return
            _, _, length, _ = struct.unpack(endian + "IIII", record)
            data = f.read(length)
            if link == 1:  # Ethernet
                if struct.unpack("!H", data[12:14])[0] != 0x0800:
                    continue
                data = data[14:]
            elif link == 113:  # Linux cooked
                data = data[16:]
            if not data or data[0] >> 4 != 4 or data[9] != 6:
                continue
            ihl = (data[0] & 15) * 4
            tcp = data[ihl:]
            sport, dport = struct.unpack("!HH", tcp[:4])
            offset = (tcp[12] >> 4) * 4
            yield sport, dport, tcp[offset:]


def main():
    capture, control, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    verbs = collections.Counter()
    turns = 0
    data_connections = 0
    last_from_server = {}  # client port -> whether the server spoke last
    for sport, dport, payload in packets(capture):
        if not payload:
            continue
        if dport == control:
            if last_from_server.get(sport, False):
                turns += 1
            last_from_server[sport] = False
            for line in payload.split(b"\r\n"):
                word = line.split(b" ", 1)[0]
                if word.isalpha() and word.upper() == word:
                    verbs[word.decode()] += 1
        elif sport == control:
            last_from_server[dport] = True
            for line in payload.split(b"\r\n"):
                if line.startswith((b"227 ", b"229 ")):
                    data_connections += 1
    commands = sum(verbs.values())
    shown = " ".join("%s %.2f" % (v, n / files) for v, n in verbs.most_common(6))
    print("%.2f commands/file (%s); %.2f turns + %.2f data connections = %.2f round trips/file"
          % (commands / files, shown, turns / files, data_connections / files,
             (turns + data_connections) / files))


if __name__ == "__main__":
    main()
