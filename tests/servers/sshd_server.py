#!/usr/bin/python3
"""OpenSSH's sshd as an SFTP test peer on 127.0.0.1, with its own host key and config.

A local user (made when missing) logs in with its password and gets SFTP only; --root
becomes the user's. Paths are absolute, as in "sftp://127.0.0.1:<port>/<root>/www/".
Prints "READY <port>" once it listens; sshd's own log goes to --log. With --sftp-log, the
SFTP server logs every file it opens there ('open "<path>" flags READ ...'), which tells
which files a client read.

Example:
  sshd_server.py --root /tmp/site --user murno-test --password pw --host-key /tmp/key
"""

import argparse
import os
import pwd
import shlex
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
    p.add_argument("--sftp-log", help="the SFTP server's log of the files it opens")
    p.add_argument("--host", help="an address to listen on besides 127.0.0.1 (benchmarks "
                                  "in a network namespace)")
    opts = p.parse_args()

    daemon_peer.ensure_user(opts.user, opts.password)
    daemon_peer.hand_over(opts.root, opts.user)
    folder = tempfile.mkdtemp(prefix="murno-sshd-")
    # sshd's privilege separation folder; its systemd unit would make it at boot.
    os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
    sftp = "internal-sftp"
    if opts.sftp_log:
        # The SFTP server runs as the user: its log lies in this run's folder, which the user
        # may pass through, and the path asked for names it.
        os.chmod(folder, 0o711)
        log = os.path.join(folder, "sftp.log")
        open(log, "a").close()
        user = pwd.getpwnam(opts.user)
        os.chown(log, user.pw_uid, user.pw_gid)
        if os.path.lexists(opts.sftp_log):
            os.remove(opts.sftp_log)
        os.symlink(log, opts.sftp_log)
        # sshd runs a forced command with the user's shell.
        sftp = "exec /usr/lib/openssh/sftp-server -e -l INFO 2>>" + shlex.quote(log)

    def command(port):
        config = os.path.join(folder, "sshd_config")
        hosts = ["127.0.0.1"] + ([opts.host] if opts.host else [])
        with open(config, "w") as f:
            f.write("\n".join(["ListenAddress %s:%d" % (host, port) for host in hosts] + [
            ] + ["HostKey " + key for key in opts.host_key] + [
                "PidFile none", "UsePAM no", "PasswordAuthentication yes",
                "KbdInteractiveAuthentication no", "PubkeyAuthentication no",
                "AuthorizedKeysFile none", "PermitRootLogin no", "AllowUsers " + opts.user,
                "Subsystem sftp internal-sftp", "ForceCommand " + sftp,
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
