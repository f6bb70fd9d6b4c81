#!/usr/bin/python3
"""Runs PHP's built-in web server on 127.0.0.1 for tests and the demo.

Prints "READY <port>" on stdout once the server accepts connections and stops the server
when it is terminated or when the process that started it ends. The server's request log is discarded, because request targets carry
the script password; PHP's own errors go to --error-log when given.

Usage: php_server.py --docroot DIR [--port N] [--env NAME=VALUE ...] [--error-log FILE]
"""

import argparse
import os
import signal
import socket
import subprocess
import sys
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--docroot", required=True)
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--error-log", default="/dev/null")
    args = parser.parse_args()

    env = dict(os.environ)
    for assignment in args.env:
        name, _, value = assignment.partition("=")
        env[name] = value
    php = None

    def stop(*_):
        if php is not None:
            php.terminate()
            try:
                php.wait(5)
            except subprocess.TimeoutExpired:
                php.kill()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    # A port picked free can be taken by another program before PHP binds it; PHP then
    # ends at once, and another port is tried.
    for _ in range(1 if args.port else 5):
        port = args.port or free_port()
        php = subprocess.Popen(
            ["php", "-d", "display_errors=0", "-d", "log_errors=1", "-d",
             "error_log=" + args.error_log, "-S", "127.0.0.1:%d" % port, "-t", args.docroot],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        while php.poll() is None and not accepts(port) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.2)
        if php.poll() is None and accepts(port):
            break
        php.kill()
        php.wait()
    else:
        sys.exit("php -S did not start")
    print("READY %d" % port, flush=True)
    # A test that crashes cannot stop its servers: end with the process that started us.
    parent = os.getppid()
    while php.poll() is None:
        if os.getppid() != parent:
            stop()
        time.sleep(0.5)


if __name__ == "__main__":
    main()
