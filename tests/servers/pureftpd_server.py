#!/usr/bin/python3
"""Pure-FTPd as a test peer on 127.0.0.1, configured as shared hostings run it.

Serves --root to a virtual user (PureDB) chrooted into it, owned by the local test user
(made when missing). Plain FTP, or explicit TLS with --cert/--key (--tls-optional lets
clients without TLS in too). The listing cap stays at Pure-FTPd's own default (10,000
entries) unless --max-entries says otherwise. Prints "READY <port>" once it listens.
The program is the one scripts/install-deps.sh unpacks into /opt/murno-peers.

Example:
  pureftpd_server.py --root /tmp/site --user murno-test --password pw --cert c.pem --key k.pem
"""

import argparse
import os
import pwd
import shutil
import subprocess
import tempfile

import daemon_peer

PEERS = os.environ.get("MURNO_PEERS", "/opt/murno-peers")


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--root", required=True, help="folder served as the user's root")
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--cert", help="server certificate (PEM); without it plain FTP only")
    p.add_argument("--key", help="its private key (PEM)")
    p.add_argument("--tls-optional", action="store_true",
                   help="offer TLS but also serve clients that do not ask for it")
    p.add_argument("--max-entries", type=int, default=10000,
                   help="entries one listing may hold (Pure-FTPd's -L)")
    opts = p.parse_args()

    daemon_peer.ensure_user(opts.user, opts.password)
    daemon_peer.hand_over(opts.root, opts.user)
    owner = pwd.getpwnam(opts.user)
    folder = tempfile.mkdtemp(prefix="murno-pureftpd-")
    passwd = os.path.join(folder, "pureftpd.passwd")
    database = os.path.join(folder, "pureftpd.pdb")
    # The password goes through stdin (asked twice), never on a command line.
    subprocess.run([PEERS + "/usr/bin/pure-pw", "useradd", opts.user, "-f", passwd,
                    "-F", database, "-u", str(owner.pw_uid), "-g", str(owner.pw_gid),
                    "-d", os.path.abspath(opts.root), "-m"],
                   input="%s\n%s\n" % (opts.password, opts.password), text=True,
                   stdout=subprocess.DEVNULL, check=True)
    tls = []
    if opts.cert:
        pem = os.path.join(folder, "pure-ftpd.pem")
        with open(pem, "w") as out:
            for part in (opts.key, opts.cert):
                with open(part) as f:
                    out.write(f.read())
        os.chmod(pem, 0o600)
        tls = ["-Y", "1" if opts.tls_optional else "3", "-2", pem]

    def command(port):
        return [PEERS + "/usr/sbin/pure-ftpd", "-S", "127.0.0.1,%d" % port,
                "-l", "puredb:" + database, "-E", "-H", "-u", "1",
                "-L", "%d:8" % opts.max_entries, "-C", "50", "-c", "50",
                "-p", "30000:50000"] + tls

    try:
        daemon_peer.serve(command)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
