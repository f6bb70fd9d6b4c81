#!/usr/bin/python3
"""A TCP relay on 127.0.0.1 in front of another test peer, cutting connections on purpose.

Every connection accepted is relayed to --target (a port on 127.0.0.1). With --cut-after N
the relay closes both sides of a connection once N bytes have gone from the peer to the
client, which looks to the client like a connection that dropped in the middle of whatever
it was receiving; --cuts K limits that to the first K connections that get so far (0: every
one). --log records one line per connection as it ends:
  "<number> down=<bytes to the client> up=<bytes to the peer> cut|closed"
Prints "READY <port>" once it listens.

Example:
  tcp_relay.py --target 2222 --cut-after 1000000 --cuts 1 --log /tmp/relay.log
"""

import argparse
import socket
import threading


class Relay:
    def __init__(self, opts):
        self.opts = opts
        self.lock = threading.Lock()
        self.count = 0
        self.cuts = 0

    def may_cut(self):
        with self.lock:
            if self.opts.cut_after < 0:
                return False
            if self.opts.cuts and self.cuts >= self.opts.cuts:
                return False
            self.cuts += 1
            return True

    def log(self, line):
        if self.opts.log:
            with self.lock, open(self.opts.log, "a") as f:
                f.write(line + "\n")

    def serve(self, client):
        with self.lock:
            self.count += 1
            number = self.count
        try:
            peer = socket.create_connection(("127.0.0.1", self.opts.target))
        except OSError:
            client.close()
            return
        state = {"down": 0, "up": 0, "cut": False}
        done = threading.Event()

        def close_both():
            for s in (client, peer):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            done.set()

        def pump(source, sink, key, cutting):
            try:
                while True:
                    data = source.recv(65536)
                    if not data:
                        break
                    if cutting and not state["cut"]:
                        room = self.opts.cut_after - state[key]
                        if len(data) >= room and self.may_cut():
                            sink.sendall(data[:room])
                            state[key] += room
                            state["cut"] = True
                            break
                    sink.sendall(data)
                    state[key] += len(data)
            except OSError:
                pass
            close_both()

        up = threading.Thread(target=pump, args=(client, peer, "up", False), daemon=True)
        up.start()
        pump(peer, client, "down", self.opts.cut_after >= 0)
        up.join()
        client.close()
        peer.close()
        self.log("%d down=%d up=%d %s" % (number, state["down"], state["up"],
                                          "cut" if state["cut"] else "closed"))


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--target", type=int, required=True, help="port of the peer on 127.0.0.1")
    p.add_argument("--cut-after", type=int, default=-1,
                   help="bytes to the client after which a connection is cut")
    p.add_argument("--cuts", type=int, default=1, help="connections to cut (0: every one)")
    p.add_argument("--log", default="")
    opts = p.parse_args()

    relay = Relay(opts)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print("READY %d" % listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=relay.serve, args=(client,), daemon=True).start()


if __name__ == "__main__":
    main()
