#!/usr/bin/python3
"""OpenSSH's sshd as an SFTP test peer on 127.0.0.1, with its own host key and config.

A local user (made when missing) logs in with its password and gets SFTP only; --root
becomes the user's. Paths are absolute, as in "sftp://127.0.0.1:<port>/<root>/www/".
Prints "READY <port>" once it listens; sshd's own log goes to --log.

Example:
  sshd_server.py --root /tmp/site --user murno-test --password pw --host-key /tmp/key
"""

import argparse
import os
import shutil
import tempfile

import daemon_peer


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--root", required=True, help="folder the user may read and write")
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--host-key", required=True, action="append",
                   help="private host key (ssh-keygen); again for a server with several")
    p.add_argument("--log", default="/dev/null")
    opts = p.parse_args()

    daemon_peer.ensure_user(opts.user, opts.password)
    daemon_peer.hand_over(opts.root, opts.user)
    folder = tempfile.mkdtemp(prefix="murno-sshd-")
    # sshd's privilege separation folder; its systemd unit would make it at boot.
    os.makedirs("/run/sshd", mode=0o755, exist_ok=True)

    def command(port):
        config = os.path.join(folder, "sshd_config")
        with open(config, "w") as f:
            f.write("\n".join([
                "ListenAddress 127.0.0.1:%d" % port,
            ] + ["HostKey " + key for key in opts.host_key] + [
                "PidFile none", "UsePAM no", "PasswordAuthentication yes",
                "KbdInteractiveAuthentication no", "PubkeyAuthentication no",
                "AuthorizedKeysFile none", "PermitRootLogin no", "AllowUsers " + opts.user,
                "Subsystem sftp internal-sftp", "ForceCommand internal-sftp",
                "AllowTcpForwarding no", "X11Forwarding no", "MaxStartups 100",
                "LogLevel VERBOSE", "",
            ]))
        return ["/usr/sbin/sshd", "-D", "-f", config, "-E", opts.log]

    try:
        daemon_peer.serve(command)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
