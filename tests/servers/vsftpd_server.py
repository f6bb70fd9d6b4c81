#!/usr/bin/python3
"""vsftpd as an FTPS test peer on 127.0.0.1, as many hostings run it.

Serves --root to a local user (made when missing) with explicit TLS: AUTH TLS, protected
data connections, and data connections that must resume the control connection's TLS
session (require_ssl_reuse). Prints "READY <port>" once it listens. Every command and
reply goes to --log (vsftpd masks the password itself).

Example:
  vsftpd_server.py --root /tmp/site --user murno-test --password pw \\
      --cert server.pem --key server.key --log /tmp/vsftpd.log
"""

import argparse
import os
import shutil
import tempfile

import daemon_peer


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--root", required=True, help="folder served as the user's root")
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--cert", required=True, help="server certificate (PEM)")
    p.add_argument("--key", required=True, help="its private key (PEM)")
    p.add_argument("--log", default="/dev/null", help="commands and replies")
    p.add_argument("--tls-optional", action="store_true",
                   help="offer TLS but also serve clients that do not ask for it")
    opts = p.parse_args()

    daemon_peer.ensure_user(opts.user, opts.password)
    daemon_peer.hand_over(opts.root, opts.user)
    folder = tempfile.mkdtemp(prefix="murno-vsftpd-")
    required = "NO" if opts.tls_optional else "YES"

    def command(port):
        config = os.path.join(folder, "vsftpd.conf")
        with open(config, "w") as f:
            f.write("\n".join([
                "listen=YES", "listen_ipv6=NO", "listen_address=127.0.0.1",
                "listen_port=%d" % port, "background=NO",
                "anonymous_enable=NO", "local_enable=YES", "write_enable=YES",
                "local_umask=022", "local_root=" + opts.root, "utf8_filesystem=YES",
                "pam_service_name=vsftpd", "userlist_enable=NO",
                "secure_chroot_dir=/var/run/vsftpd/empty", "seccomp_sandbox=NO",
                "pasv_enable=YES", "pasv_address=127.0.0.1",
                "ssl_enable=YES", "allow_anon_ssl=NO",
                "force_local_logins_ssl=" + required, "force_local_data_ssl=" + required,
                "require_ssl_reuse=YES", "ssl_ciphers=HIGH",
                "rsa_cert_file=" + opts.cert, "rsa_private_key_file=" + opts.key,
                "xferlog_enable=YES", "xferlog_std_format=NO", "log_ftp_protocol=YES",
                "vsftpd_log_file=" + opts.log, "",
            ]))
        return ["/usr/sbin/vsftpd", config]

    os.makedirs("/var/run/vsftpd/empty", mode=0o755, exist_ok=True)
    try:
        daemon_peer.serve(command)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
