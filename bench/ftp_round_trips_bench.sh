#!/usr/bin/env bash
# Commands and round trips per file of a full mirror of site1k (1,000 files of 2-18 KB in 57
# folders) on one connection, on loopback, against pyftpdlib (tests/servers/ftp_server.py),
# vsftpd (configured here, clear text), ProFTPD and Pure-FTPd (tests/servers wrappers, clear
# text): the program's FTP stage (bench_ftp_mirror) and "lftp mirror", each under a tcpdump
# of the control connection, read by bench/ftp_round_trips.py. Not a test: figures only.
#
# Usage, as root, from the repository root: bench/ftp_round_trips_bench.sh [build-dir]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
src="$(dirname "$here")"
build="${1:-$src/build-bench}"
USER_NAME=murno-bench
PASSWORD=bench-pw

[ "$(id -u)" -eq 0 ] || { echo "needs root (tcpdump, vsftpd)" >&2; exit 1; }
for tool in lftp tcpdump; do
  command -v "$tool" > /dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done

work="$(mktemp -d)"
# shellcheck source=bench_lib.sh
. "$here/bench_lib.sh"
build_target "$build" bench_ftp_mirror
cleanup() {
  stop_servers
  rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 - "$work/root/www" <<'PY'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(12)
folders = [""] + ["d%d" % t for t in range(8)] + \
          ["d%d/s%d" % (t, s) for t in range(8) for s in range(6)]
for i in range(1000):
    d = os.path.join(root, folders[i % len(folders)])
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "file%04d.php" % i), "wb") as out:
        out.write(rnd.randbytes(rnd.randint(2000, 18000)))
PY
files=$(find "$work/root/www" -type f | wc -l)
/usr/bin/python3 -c "
import sys; sys.path.insert(0, '$src/tests/servers'); import daemon_peer
daemon_peer.ensure_user('$USER_NAME', '$PASSWORD'); daemon_peer.hand_over('$work/root', '$USER_NAME')"

start_server "$work/pyftpdlib" /usr/bin/python3 "$src/tests/servers/ftp_server.py" \
  --root "$work/root" --user "$USER_NAME" --password "$PASSWORD"
servers=("pyftpdlib $port")
start_server "$work/proftpd" /usr/bin/python3 "$src/tests/servers/proftpd_server.py" \
  --root "$work/root" --user "$USER_NAME" --password "$PASSWORD"
servers+=("ProFTPD $port")
start_server "$work/pureftpd" /usr/bin/python3 "$src/tests/servers/pureftpd_server.py" \
  --root "$work/root" --user "$USER_NAME" --password "$PASSWORD"
servers+=("Pure-FTPd $port")

vsftpd_port=$(/usr/bin/python3 -c '
import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p /var/run/vsftpd/empty
cat > "$work/vsftpd.conf" <<EOF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$vsftpd_port
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=NO
local_root=$work/root
chroot_local_user=YES
allow_writeable_chroot=YES
pam_service_name=vsftpd
userlist_enable=NO
secure_chroot_dir=/var/run/vsftpd/empty
seccomp_sandbox=NO
pasv_enable=YES
ssl_enable=NO
max_per_ip=0
EOF
/usr/sbin/vsftpd "$work/vsftpd.conf" > "$work/vsftpd.out" 2>&1 &
server_pids+=($!)
for _ in $(seq 50); do
  ss -ltn | grep -q "127.0.0.1:$vsftpd_port " && break; sleep 0.1
done
servers+=("vsftpd $vsftpd_port")

echo "site1k: $files files, one connection, loopback; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for server in "${servers[@]}"; do
  read -r name port <<< "$server"
  for tool in murno lftp; do
    rm -rf "$work/out"; mkdir "$work/out"
    tcpdump -i lo -U -s 0 -w "$work/cap.pcap" "tcp port $port" > /dev/null 2>&1 &
    dump=$!
    sleep 1  # tcpdump listens
    if [ "$tool" = murno ]; then
      "$build/bench/bench_ftp_mirror" "127.0.0.1:$port" "$USER_NAME" "$PASSWORD" /www/ \
        "$work/out/" 1 > "$work/tool.out" 2>&1 || { cat "$work/tool.out" >&2; exit 1; }
    else
      lftp -p "$port" -u "$USER_NAME,$PASSWORD" -e \
        "set ftp:passive-mode on; set ftp:ssl-allow no; set net:max-retries 1; mirror /www/ $work/out; quit" \
        127.0.0.1 > "$work/tool.out" 2>&1 || { cat "$work/tool.out" >&2; exit 1; }
    fi
    sleep 1  # the last packets reach the capture
    kill "$dump"; wait "$dump" 2>/dev/null || true
    got=$(find "$work/out" -type f | wc -l)
    printf '%-10s %-6s %4d files: %s\n' "$name" "$tool" "$got" \
      "$(/usr/bin/python3 "$here/ftp_round_trips.py" "$work/cap.pcap" "$port" "$files")"
  done
done
