#!/usr/bin/python3
"""FTP server for tests, benchmarks and demos, built on pyftpdlib.

Serves one user from --root on 127.0.0.1. Prints "READY <port>" on stdout once it
listens. Switches let a test turn on the behaviours of real hosting servers that the
client must survive: no MLSD, DOS-style listings, plain LIST hiding dot files, refused
listings, refused CWD (also one without a path), a dropped connection during a listing or
a RETR (every time or once), a RETR aborted with 426, no REST, a 421 to a command once or
always, stalled replies and data, a cap on connections or logins, a distant server, a
listing or a reply without end, a folder that lists itself, a folder name of any length, a
TLS handshake reset, data connections with another certificate, a cap on the entries of a
listing (as Pure-FTPd cuts them), a REST that is ignored, a file that changes between two
attempts, a file name of any length.

With --tls-cert and --tls-key it speaks explicit TLS (AUTH TLS, PROT P) through pyftpdlib's
TLS handler; --tls-required refuses logins and transfers that are not protected.

Every command received is appended to --log (one line each, the PASS argument masked),
so tests can assert the exact command sequence.

Examples:
  ftp_server.py --root /tmp/site --user web --password pw
  ftp_server.py --root /tmp/site --no-mlsd --dos-listing --log /tmp/cmds.txt
  ftp_server.py --root /tmp/site --list-fail /www/img=450 --refuse-cwd /www/private
  ftp_server.py --root /tmp/site --max-connections 2 --latency-ms 30
"""

import argparse
import logging
import os
import shutil
import socket
import stat
import struct
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

REFUSED_CWD_TEXT = "Access to this folder is refused."
LIST_FAIL_TEXT = "Listing refused for this folder."
CLOSING_TEXT = "Server is going down for maintenance."
EMPTY_CWD_TEXT = "No folder given."
ABORTED_TEXT = "Connection closed; transfer aborted."


def parse_args():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--root", required=True, help="folder served as the user's root")
    p.add_argument("--user", default="user")
    p.add_argument("--password", default="secret")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0, help="0 picks a free port")
    p.add_argument("--log", help="append every received command to this file")
    p.add_argument("--no-mlsd", action="store_true",
                   help="no MLSD/MLST: FEAT does not name them, the commands answer 500")
    p.add_argument("--dos-listing", action="store_true",
                   help="LIST answers in the DOS/Windows format (<DIR>)")
    p.add_argument("--list-hides-dotfiles", action="store_true",
                   help="plain LIST leaves out names starting with '.'; 'LIST -a' shows them")
    p.add_argument("--refuse-list-options", action="store_true",
                   help="LIST with an option such as -a answers 501")
    p.add_argument("--dot-entries", action="store_true",
                   help="listings also name the folder itself and its parent "
                        "('.'/'..' in LIST, cdir/pdir in MLSD)")
    p.add_argument("--reverse-listing", action="store_true",
                   help="listings name entries in reverse alphabetical order "
                        "(otherwise alphabetical)")
    p.add_argument("--cap-listings", type=int, default=0, metavar="N",
                   help="a listing holds at most N entries, the first N by name, and a cut one "
                        "ends with Pure-FTPd's '226 Output truncated to N matches'; LIST with "
                        "an option holding 'r' lists from the last name back")
    p.add_argument("--mlsd-link-without-target", action="store_true",
                   help="MLSD names a link 'type=OS.unix=symlink' without its target, as "
                        "ProFTPD does; LIST still shows 'name -> target'")
    p.add_argument("--list-fail", action="append", default=[], metavar="PATH=CODE",
                   help="the listing of this folder answers CODE (450 or 550)")
    p.add_argument("--drop-list-once", action="append", default=[], metavar="PATH",
                   help="the first listing of this folder closes the control connection "
                        "without a reply; later listings work")
    p.add_argument("--drop-list-at", action="append", default=[], metavar="PATH=N",
                   help="the N-th listing of this folder (1: the first) closes the control "
                        "connection without a reply; the others work")
    p.add_argument("--refuse-cwd", action="append", default=[], metavar="PATH",
                   help="CWD into this folder answers 550 '%s'" % REFUSED_CWD_TEXT)
    p.add_argument("--drop-retr", action="append", default=[], metavar="NAME",
                   help="RETR of a file with this name sends half of it, then closes "
                        "the control and data connections")
    p.add_argument("--drop-retr-once", action="append", default=[], metavar="NAME",
                   help="like --drop-retr, for the first RETR of this name only")
    p.add_argument("--rest-ignored", action="store_true",
                   help="REST is answered 350, but RETR sends the file from its first byte")
    p.add_argument("--replace-after-drop", action="append", default=[], metavar="NAME=FILE",
                   help="once a RETR of NAME has been dropped (--drop-retr-once), NAME's "
                        "content becomes that of the local FILE: a file changed between "
                        "two attempts")
    p.add_argument("--long-name", action="append", default=[], metavar="PATH=BYTES",
                   help="the file LONG of folder PATH is listed and served under a name of "
                        "BYTES letters 'l', longer than a local file system holds")
    p.add_argument("--abort-retr", action="append", default=[], metavar="NAME",
                   help="RETR of a file with this name sends half of it, closes the data "
                        "connection and answers 426 '%s' on the control connection, which "
                        "stays open" % ABORTED_TEXT)
    p.add_argument("--no-rest", action="store_true",
                   help="no REST: FEAT does not name REST STREAM, the command answers 500")
    p.add_argument("--stall-data", action="append", default=[], metavar="NAME",
                   help="RETR of a file with this name answers 150 and never sends data")
    p.add_argument("--stall-data-once", action="append", default=[], metavar="NAME",
                   help="like --stall-data, for the first RETR of this name only")
    p.add_argument("--stall-reply", action="append", default=[], metavar="COMMAND",
                   help="never answer this command (e.g. RETR, MLSD, CWD)")
    p.add_argument("--reply-421", action="append", default=[], metavar="COMMAND",
                   help="answer this command (e.g. RETR, CWD) with 421 '%s' and close the "
                        "control connection" % CLOSING_TEXT)
    p.add_argument("--reply-421-once", action="append", default=[], metavar="COMMAND",
                   help="like --reply-421, for the first such command only (e.g. PASS)")
    p.add_argument("--refuse-empty-cwd", action="store_true",
                   help="CWD without a path answers 550 '%s'" % EMPTY_CWD_TEXT)
    p.add_argument("--phantom-folder", action="append", default=[], metavar="PATH=BYTES",
                   help="the listing of PATH also names a folder whose name is BYTES "
                        "letters 'n' long (no such folder exists)")
    p.add_argument("--slow-data", type=int, default=0, metavar="BYTES",
                   help="send file data at most this many bytes a second")
    p.add_argument("--reply-delay-ms", type=int, default=0,
                   help="delay every reply, to imitate a distant server")
    p.add_argument("--tls-cert", help="server certificate (PEM): offer AUTH TLS")
    p.add_argument("--tls-key", help="private key of --tls-cert (PEM)")
    p.add_argument("--data-tls-cert",
                   help="with --tls-cert: data connections present this certificate (PEM) "
                        "instead, as a relay in front of the server would")
    p.add_argument("--data-tls-key", help="private key of --data-tls-cert (PEM)")
    p.add_argument("--tls-required", action="store_true",
                   help="with --tls-cert: no login before AUTH TLS, no transfer without PROT P")
    p.add_argument("--reset-tls-handshake", type=int, action="append", default=[], metavar="N",
                   help="with --tls-cert: the Nth connection (1 is the first) is reset right "
                        "after its AUTH TLS is accepted, inside the handshake")
    p.add_argument("--latency-ms", type=int, default=0,
                   help="answer every command this late without holding up other "
                        "connections, like a server far away")
    p.add_argument("--max-connections", type=int, default=0,
                   help="a further control connection is greeted with 421 and closed")
    p.add_argument("--max-logins", type=int, default=0,
                   help="a further login is refused with 530 (too many users)")
    p.add_argument("--loop-folder", metavar="PATH",
                   help="PATH/NAME, NAME being PATH's own last name, is PATH itself at any "
                        "depth: a folder that lists itself (NAME must exist in PATH)")
    p.add_argument("--endless-listing", action="append", default=[], metavar="PATH",
                   help="the listing (LIST or MLSD) of PATH sends entries without end")
    p.add_argument("--endless-reply", action="append", default=[], metavar="COMMAND",
                   help="the reply to COMMAND is a multi-line reply that never ends")
    p.add_argument("--auth-failed-delay", type=float, default=0.1,
                   help="seconds before a refused login is answered")
    return p.parse_args()


def ftp_folder(path):
    """Normalises a remote folder path for comparison: leading '/', no trailing '/'."""
    path = "/" + path.strip("/")
    return path


class HalfFileProducer:
    """Produces the first half of (the rest of) a file, then nothing."""

    def __init__(self, data):
        self.data = data[: len(data) // 2]

    def more(self):
        data, self.data = self.data, b""
        return data


class EndlessListingProducer:
    """Listing lines of new file names, for ever, in MLSD or LIST format."""

    def __init__(self, mlsd):
        self.mlsd = mlsd
        self.count = 0

    def more(self):
        lines = []
        for _ in range(1000):
            self.count += 1
            name = "f%d" % self.count
            if self.mlsd:
                lines.append("type=file;size=1; %s\r\n" % name)
            else:
                lines.append("-rw-r--r--   1 owner    group           1 Jan 01 00:00 %s\r\n"
                             % name)
        return "".join(lines).encode("ascii")


class EndlessReplyProducer:
    """Continuation lines of one multi-line reply, for ever."""

    def __init__(self, code):
        self.code = code

    def more(self):
        return ("%s-This reply goes on and on.\r\n" % self.code).encode("ascii") * 1000


def make_filesystem(opts):
    phantoms = {}
    for rule in opts.phantom_folder:
        path, _, length = rule.rpartition("=")
        phantoms[ftp_folder(path)] = "n" * int(length)
    long_names = {}
    for rule in opts.long_name:
        path, _, length = rule.rpartition("=")
        long_names[ftp_folder(path)] = "l" * int(length)
    loop = ftp_folder(opts.loop_folder) if opts.loop_folder else None
    loop_step = "/" + loop.rsplit("/", 1)[1] if loop else None

    class TestFS(AbstractedFS):
        hide_dot_files = False  # set by the handler for a plain LIST
        list_reverse = False  # set by the handler for LIST -r
        cut = False  # the last listing was cut at --cap-listings

        def ftp2fs(self, ftppath):
            path = self.ftpnorm(ftppath)
            folder, _, name = path.rpartition("/")
            if long_names.get(ftp_folder(folder)) == name:
                path = folder + "/LONG"
            if loop and (path == loop or path.startswith(loop + "/")):
                rest = path[len(loop):]
                while rest == loop_step or rest.startswith(loop_step + "/"):
                    rest = rest[len(loop_step):]
                path = loop + rest
            return super().ftp2fs(path)

        def long_name(self, basedir):
            return long_names.get(ftp_folder(self.fs2ftp(basedir)))

        def listdir(self, path):
            names = super().listdir(path)
            alias = self.long_name(path)
            if alias:
                names = [alias if n == "LONG" else n for n in names]
            names = sorted(names, reverse=self.reversed())
            if self.hide_dot_files:
                names = [n for n in names if not n.startswith(".")]
            if opts.cap_listings and len(names) > opts.cap_listings:
                names = names[:opts.cap_listings]
                self.cut = True
            return names

        def reversed(self):
            return opts.reverse_listing or self.list_reverse

        def phantom(self, basedir):
            return phantoms.get(ftp_folder(self.fs2ftp(basedir)))

        def format_list(self, basedir, listing, ignore_err=True):
            name = self.phantom(basedir)
            if name:
                yield ("drwxr-xr-x   2 owner    group        4096 Jan 01 00:00 %s\r\n"
                       % name).encode("utf8")
            listing = sorted(listing, reverse=self.reversed())
            if opts.dot_entries:
                yield self._dos_dir(".") if opts.dos_listing else \
                    b"drwxr-xr-x   2 owner    group        4096 Jan 01 00:00 .\r\n"
                yield self._dos_dir("..") if opts.dos_listing else \
                    b"drwxr-xr-x   2 owner    group        4096 Jan 01 00:00 ..\r\n"
            if not opts.dos_listing:
                yield from super().format_list(basedir, listing, ignore_err)
                return
            for name in listing:
                st = os.stat(os.path.join(basedir, name))
                stamp = time.strftime("%m-%d-%y  %I:%M%p", time.localtime(st.st_mtime))
                if stat.S_ISDIR(st.st_mode):
                    yield self._dos_dir(name, stamp)
                else:
                    yield ("%s %20d %s\r\n" % (stamp, st.st_size, name)).encode("utf8")

        @staticmethod
        def _dos_dir(name, stamp="01-01-26  12:00AM"):
            return ("%s       <DIR>          %s\r\n" % (stamp, name)).encode("utf8")

        def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
            name = self.phantom(basedir)
            if name:
                yield ("type=dir;perm=el; %s\r\n" % name).encode("utf8")
            if opts.dot_entries:
                yield b"type=cdir;perm=el; .\r\n"
                yield b"type=pdir;perm=el; ..\r\n"
            for name in listing:
                path = os.path.join(basedir, name)
                alias = self.long_name(basedir)
                if alias and name == alias:
                    for line in super().format_mlsx(basedir, ["LONG"], perms, facts,
                                                    ignore_err):
                        yield line.replace(b" LONG\r\n", b" " + alias.encode() + b"\r\n")
                elif os.path.islink(path):
                    if opts.mlsd_link_without_target:
                        yield ("type=OS.unix=symlink;perm=r; %s\r\n" % name).encode("utf8")
                        continue
                    yield ("type=OS.unix=slink:%s;perm=r; %s\r\n"
                           % (os.readlink(path), name)).encode("utf8")
                else:
                    yield from super().format_mlsx(basedir, [name], perms, facts,
                                                   ignore_err)

    return TestFS


def tls_context(opts, cert=None, key=None):
    """pyftpdlib's own context leaves the session id context unset, and OpenSSL then
    refuses a data connection that resumes the control connection's session, which
    clients do (vsftpd even requires it)."""
    from OpenSSL import SSL
    context = SSL.Context(SSL.TLS_SERVER_METHOD)
    context.use_certificate_chain_file(cert or opts.tls_cert)
    context.use_privatekey_file(key or opts.tls_key)
    context.set_session_id(b"murno-test-ftps")
    return context


class EarlyTlsDTPHandler(TLS_DTPHandler):
    """libcurl starts TLS on a passive data connection before it sends the transfer
    command; pyftpdlib takes a data connection that is readable that early for a closed
    one. While the handshake runs, reading is what it needs."""

    def readable(self):
        return self._ssl_accepting or super().readable()


def other_data_certificate(opts):
    """A DTP handler whose TLS presents --data-tls-cert, not the control connection's."""
    context = tls_context(opts, opts.data_tls_cert, opts.data_tls_key)

    class OtherCertificateDTPHandler(EarlyTlsDTPHandler):
        def secure_connection(self, ssl_context):
            super().secure_connection(context)

    return OtherCertificateDTPHandler


def make_handler(opts, log_file):
    list_fail = {}
    for rule in opts.list_fail:
        path, _, code = rule.rpartition("=")
        list_fail[ftp_folder(path)] = code
    refuse_cwd = {ftp_folder(p) for p in opts.refuse_cwd}
    drop_list_once = {ftp_folder(p) for p in opts.drop_list_once}
    endless_listing = {ftp_folder(p) for p in opts.endless_listing}
    endless_reply = {c.upper() for c in opts.endless_reply}
    drop_list_at = set()
    for rule in opts.drop_list_at:
        path, _, nth = rule.rpartition("=")
        drop_list_at.add((ftp_folder(path), int(nth)))
    listings = {}
    stall_reply = {c.upper() for c in opts.stall_reply}
    reply_421 = {c.upper() for c in opts.reply_421}
    reply_421_once = {c.upper() for c in opts.reply_421_once}
    drop_retr_once = set(opts.drop_retr_once)
    replace_after_drop = dict(rule.split("=", 1) for rule in opts.replace_after_drop)
    stall_data_once = set(opts.stall_data_once)
    logged_in = set()
    connections = [0]

    base = TLS_FTPHandler if opts.tls_cert else FTPHandler

    class TestHandler(base):
        banner = "Murno test FTP server ready."
        if opts.tls_cert:
            ssl_context = tls_context(opts)
            dtp_handler = (other_data_certificate(opts) if opts.data_tls_cert
                           else EarlyTlsDTPHandler)
            tls_control_required = opts.tls_required
            tls_data_required = opts.tls_required
        auth_failed_timeout = opts.auth_failed_delay
        proto_cmds = base.proto_cmds.copy()
        if opts.no_mlsd:
            del proto_cmds["MLSD"]
            del proto_cmds["MLST"]
        if opts.no_rest:
            del proto_cmds["REST"]
        drop_after_transfer = False
        abort_after_transfer = False
        stalled = False

        def pre_process_command(self, line, cmd, arg):
            if log_file:
                shown = "PASS ******" if cmd == "PASS" else line
                log_file.write(shown + "\n")
                log_file.flush()
            self._last_arg = arg
            if cmd in stall_reply:
                self.stalled = True
                return
            if cmd in endless_reply:
                self.push_with_producer(EndlessReplyProducer(211 if cmd == "FEAT" else 250))
                return
            if cmd in reply_421 or cmd in reply_421_once:
                reply_421_once.discard(cmd)
                self.respond("421 " + CLOSING_TEXT)
                self.close_when_done()
                return
            if cmd == "LIST" and arg.startswith("-") and opts.refuse_list_options:
                self.respond("501 Options are not supported.")
                return
            if self.fs is not None:
                shows_all = cmd == "LIST" and arg.startswith("-") and "a" in arg.lower()
                self.fs.hide_dot_files = (opts.list_hides_dotfiles and cmd == "LIST"
                                          and not shows_all)
                self.fs.list_reverse = cmd == "LIST" and arg.startswith("-") and "r" in arg
                self.fs.cut = False
                if opts.cap_listings and cmd == "LIST" and arg.startswith("-"):
                    arg = "-la"  # the options pyftpdlib takes for the current folder
            super().pre_process_command(line, cmd, arg)

        def respond(self, resp, logfun=logging.debug):
            if self.stalled:
                return
            if opts.latency_ms and not getattr(self, "_late", False):
                def late():
                    self._late = True
                    try:
                        if not self._closed:
                            self.respond(resp, logfun)
                    finally:
                        self._late = False
                self.ioloop.call_later(opts.latency_ms / 1000.0, late)
                return
            if self.abort_after_transfer and resp.startswith("226"):
                self.abort_after_transfer = False
                resp = "426 " + ABORTED_TEXT
            if self.drop_after_transfer and resp.startswith("226"):
                self.drop_after_transfer = False
                self.close()
                return
            if self.fs is not None and self.fs.cut and resp.startswith("226"):
                self.fs.cut = False
                resp = "226 Output truncated to %d matches" % opts.cap_listings
            if opts.reply_delay_ms:
                time.sleep(opts.reply_delay_ms / 1000.0)
            super().respond(resp, logfun)

        def handle_max_cons_per_ip(self):
            # The refusal goes out at once: the connection closes right after it.
            self._late = True
            super().handle_max_cons_per_ip()

        def handle(self):
            connections[0] += 1
            self._number = connections[0]
            super().handle()

        def ftp_AUTH(self, line):
            if self._number not in opts.reset_tls_handshake:
                return super().ftp_AUTH(line)
            # A hosting that cuts the connection off in its handshake: the reply goes out,
            # then a reset instead of the server's hello.
            self.socket.sendall(b"234 AUTH TLS successful.\r\n")
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close()

        def ftp_PASS(self, line):
            if opts.max_logins and len(logged_in) >= opts.max_logins:
                self.respond("530 Too many users logged in, try again later.")
                return
            result = super().ftp_PASS(line)
            if self.authenticated:
                logged_in.add(id(self))
            return result

        def on_logout(self, username):
            logged_in.discard(id(self))

        def on_disconnect(self):
            logged_in.discard(id(self))

        def collect_incoming_data(self, data):
            # Long enough for any path the client may send (pyftpdlib stops at 2 KiB).
            self._in_buffer.append(data)
            self._in_buffer_len += len(data)
            if self._in_buffer_len > 65536:
                self.respond_w_warning("500 Command too long.")
                self._in_buffer = []
                self._in_buffer_len = 0

        def _listing_refused(self, path):
            folder = ftp_folder(self.fs.fs2ftp(path))
            listings[folder] = listings.get(folder, 0) + 1
            if folder in drop_list_once or (folder, listings[folder]) in drop_list_at:
                drop_list_once.discard(folder)
                self.close()
                return True
            code = list_fail.get(folder)
            if code:
                self.respond("%s %s" % (code, LIST_FAIL_TEXT))
                return True
            return False

        def _listing_endless(self, path, cmd):
            if ftp_folder(self.fs.fs2ftp(path)) not in endless_listing:
                return False
            self.push_dtp_data(EndlessListingProducer(cmd == "MLSD"), isproducer=True, cmd=cmd)
            return True

        def ftp_LIST(self, path):
            if not self._listing_refused(path) and not self._listing_endless(path, "LIST"):
                return super().ftp_LIST(path)

        def ftp_MLSD(self, path):
            if not self._listing_refused(path) and not self._listing_endless(path, "MLSD"):
                return super().ftp_MLSD(path)

        def ftp_CWD(self, path):
            if opts.refuse_empty_cwd and self._last_arg == "":
                self.respond("550 " + EMPTY_CWD_TEXT)
                return
            if ftp_folder(self.fs.fs2ftp(path)) in refuse_cwd:
                self.respond("550 " + REFUSED_CWD_TEXT)
                return
            return super().ftp_CWD(path)

        def ftp_RETR(self, file):
            name = os.path.basename(file)
            if opts.rest_ignored:
                self._restart_position = 0
            if name in opts.stall_data or name in stall_data_once:
                stall_data_once.discard(name)
                self.respond("150 File status okay. About to open data connection.")
                return
            if name in opts.drop_retr or name in drop_retr_once or name in opts.abort_retr:
                drop_retr_once.discard(name)
                with open(file, "rb") as f:
                    data = f.read()[self._restart_position:]
                self._restart_position = 0
                if name in opts.abort_retr:
                    self.abort_after_transfer = True
                else:
                    self.drop_after_transfer = True
                self.push_dtp_data(HalfFileProducer(data), isproducer=True, cmd="RETR")
                if name in replace_after_drop:
                    shutil.copyfile(replace_after_drop.pop(name), file)
                return file
            return super().ftp_RETR(file)

    return TestHandler


def main():
    opts = parse_args()
    logging.basicConfig(level=logging.ERROR)
    log_file = open(opts.log, "a", encoding="utf8") if opts.log else None

    authorizer = DummyAuthorizer()
    authorizer.add_user(opts.user, opts.password, opts.root, perm="elradfmwMT")
    handler = make_handler(opts, log_file)
    handler.authorizer = authorizer
    handler.abstracted_fs = make_filesystem(opts)
    if opts.slow_data:
        class SlowDTP(ThrottledDTPHandler):
            write_limit = opts.slow_data
        handler.dtp_handler = SlowDTP

    server = FTPServer((opts.host, opts.port), handler)
    server.max_cons_per_ip = opts.max_connections
    print("READY %d" % server.address[1], flush=True)
    try:
        server.serve_forever(handle_exit=True)
    finally:
        if log_file:
            log_file.close()


if __name__ == "__main__":
    sys.exit(main())
