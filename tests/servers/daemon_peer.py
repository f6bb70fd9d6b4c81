"""Shared by the scripts that run a server program (vsftpd, sshd, PHP's built-in server) as
a test peer.

The daemon runs in the foreground on 127.0.0.1 on a free port, with a configuration made
for this run only; nothing system-wide is touched except the test user, which is made
when missing (tests run as root). "READY <port>" goes to stdout once the daemon accepts
connections. The daemon stops when this script is terminated and dies with it when it
is killed (PR_SET_PDEATHSIG), so a crashed test leaves no daemon behind.
"""

import ctypes
import fcntl
import os
import pwd
import signal
import socket
import subprocess
import sys
import time

PR_SET_PDEATHSIG = 1
USER_LOCK = "/run/lock/murno-test-user.lock"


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


def ensure_user(name, password):
    """A local user that may log in with this password; its home is "/", which exists."""
    os.makedirs(os.path.dirname(USER_LOCK), exist_ok=True)
    # Tests run in parallel: one at a time edits the user database.
    with open(USER_LOCK, "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            pwd.getpwnam(name)
        except KeyError:
            subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/",
                            "--shell", "/bin/sh", name], check=True)
        # The password goes through stdin, never on a command line.
        subprocess.run(["chpasswd"], input="%s:%s\n" % (name, password), text=True,
                       check=True)


def hand_over(root, user):
    """The user owns the served tree and can reach it through the folders above it."""
    entry = pwd.getpwnam(user)
    for folder, folders, files in os.walk(root):
        os.chown(folder, entry.pw_uid, entry.pw_gid)
        # Links (also dangling ones and links to folders) are owned themselves, not followed.
        for name in files + [f for f in folders if os.path.islink(os.path.join(folder, f))]:
            os.chown(os.path.join(folder, name), entry.pw_uid, entry.pw_gid,
                     follow_symlinks=False)
    parent = os.path.dirname(os.path.abspath(root.rstrip("/")))
    while parent != "/":
        mode = os.stat(parent).st_mode
        if not mode & 0o001:
            os.chmod(parent, mode | 0o011)
        parent = os.path.dirname(parent)


def _die_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def serve(command_for_port, port=0, env=None):
    """Starts command_for_port(port) until one listens, prints READY, waits until told to
    stop. A port picked free can be taken by another program first: then the daemon ends
    at once and another port is tried. A port given is tried once; env, when given, is the
    daemon's whole environment."""
    daemon = None
    stopping = False

    # Only asks the daemon to end: the wait below then returns.
    def stop(*_):
        nonlocal stopping
        stopping = True
        if daemon is None:
            sys.exit(0)
        daemon.terminate()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    _die_with_parent()

    chosen = port
    for _ in range(1 if chosen else 5):
        port = chosen or free_port()
        daemon = subprocess.Popen(command_for_port(port), env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  preexec_fn=_die_with_parent)
        deadline = time.monotonic() + 15
        while daemon.poll() is None and not accepts(port) and time.monotonic() < deadline:
            time.sleep(0.05)
        if daemon.poll() is None and accepts(port):
            break
        daemon.kill()
        daemon.wait()
    else:
        sys.exit("the daemon did not start")
    print("READY %d" % port, flush=True)
    daemon.wait()
    if not stopping:
        sys.exit("the daemon ended by itself")
