#!/usr/bin/python3
"""Runs PHP's built-in web server on 127.0.0.1 for tests and the demo.

Prints "READY <port>" on stdout once the server accepts connections and stops the server
when it is terminated or when the process that started it ends. The server's request log is
discarded, because request targets carry the script password; PHP's own errors go to
--error-log when given.

Usage: php_server.py --docroot DIR [--port N] [--env NAME=VALUE ...] [--error-log FILE]
"""

import argparse
import os

import daemon_peer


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

    def command(port):
        return ["php", "-d", "display_errors=0", "-d", "log_errors=1", "-d",
                "error_log=" + args.error_log, "-S", "127.0.0.1:%d" % port, "-t", args.docroot]

    daemon_peer.serve(command, port=args.port, env=env)


if __name__ == "__main__":
    main()
