#!/usr/bin/python3
"""ProFTPD as a test peer on 127.0.0.1, configured as shared hostings run it.

Serves --root to the test user (a local user, made when missing, whose login is checked
against a password file of this run) jailed into it. Plain FTP, or explicit TLS with
--cert/--key (mod_tls; --tls-optional lets clients without TLS in too); --deny and
--deny-arguments make it hide or refuse commands. Prints
"READY <port>" once it listens. Every command and reply goes to --log. The program is the
one scripts/install-deps.sh unpacks into /opt/murno-peers.

Example:
  proftpd_server.py --root /tmp/site --user murno-test --password pw --cert c.pem --key k.pem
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
    p.add_argument("--log", default="/dev/null", help="commands and replies")
    p.add_argument("--deny", action="append", default=[], metavar="COMMAND",
                   help="hide what this command shows from everyone (<Limit COMMAND> DenyAll: "
                   "a listing comes empty)")
    p.add_argument("--deny-arguments", metavar="REGEX",
                   help="refuse every command whose arguments match (DenyFilter: 550)")
    opts = p.parse_args()

    daemon_peer.ensure_user(opts.user, opts.password)
    daemon_peer.hand_over(opts.root, opts.user)
    owner = pwd.getpwnam(opts.user)
    folder = tempfile.mkdtemp(prefix="murno-proftpd-")
    os.chmod(folder, 0o755)
    root = os.path.abspath(opts.root)
    hashed = subprocess.run(["openssl", "passwd", "-6", "-stdin"], input=opts.password,
                            text=True, capture_output=True, check=True).stdout.strip()
    users = os.path.join(folder, "users")
    with open(users, "w") as f:
        f.write("%s:%s:%d:%d::%s:/bin/sh\n" % (opts.user, hashed, owner.pw_uid,
                                                 owner.pw_gid, root))
    os.chmod(users, 0o600)
    tls = []
    if opts.cert:
        tls = [
            "LoadModule mod_tls.c",
            "<IfModule mod_tls.c>",
            "TLSEngine on", "TLSProtocol TLSv1.2 TLSv1.3",
            "TLSRequired " + ("off" if opts.tls_optional else "on"),
            "TLSRSACertificateFile " + os.path.abspath(opts.cert),
            "TLSRSACertificateKeyFile " + os.path.abspath(opts.key),
            "TLSVerifyClient off", "TLSLog " + os.path.join(folder, "tls.log"),
            "</IfModule>",
        ]

    def command(port):
        config = os.path.join(folder, "proftpd.conf")
        with open(config, "w") as f:
            f.write("\n".join([
                "ModulePath " + PEERS + "/usr/lib/proftpd",
                "ModuleControlsACLs insmod,rmmod allow user root",
            ] + tls + [
                'ServerName "murno test"', "ServerType standalone", "DefaultServer on",
                "DefaultAddress 127.0.0.1", "SocketBindTight on", "UseIPv6 off",
                "Port %d" % port, "PassivePorts 30000 50000",
                "User nobody", "Group nogroup", "Umask 022", "MaxInstances 60",
                "UseReverseDNS off", "WtmpLog off", "RequireValidShell off",
                "AuthOrder mod_auth_file.c", "AuthUserFile " + users,
                "AuthGroupFile /etc/group", "DefaultRoot ~", "ShowSymlinks on",
                "PidFile " + os.path.join(folder, "proftpd.pid"),
                "ScoreboardFile " + os.path.join(folder, "proftpd.scoreboard"),
                "DelayTable none", "SystemLog " + os.path.join(folder, "system.log"),
                "ExtendedLog " + os.path.abspath(opts.log) + " ALL",
                "<Directory />", "AllowOverwrite on", "</Directory>",
            ] + ["<Limit %s>\nDenyAll\n</Limit>" % command for command in opts.deny] + (
                ['DenyFilter "%s"' % opts.deny_arguments] if opts.deny_arguments else []) + [
                "",
            ]))
        return [PEERS + "/usr/sbin/proftpd", "--nodaemon", "--config", config]

    try:
        daemon_peer.serve(command)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
