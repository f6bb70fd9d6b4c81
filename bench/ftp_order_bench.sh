#!/usr/bin/env bash
# Where a small file's round trips go on one FTP connection over a 30 ms round trip
# (../shared/wan-link), and which of them a client could save by ordering its requests
# differently: bench/ftp_order_probe.py against pyftpdlib (tests/servers/ftp_server.py) and
# vsftpd (clear text), COUNT files of 2-18 KB each. Not a test: figures only.
#
# With a build folder, the program's FTP stage (bench_ftp_mirror) and "lftp mirror", one
# connection each, fetch the same files from the same servers for comparison.
#
# Usage, as root, from the repository root: bench/ftp_order_bench.sh [build-dir]
# Environment: COUNT (200), WAN (../shared/wan-link), KEEP_LINK (0: a link this script
#              brought up is taken down at the end).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
src="$(dirname "$here")"
build="${1:-}"
COUNT="${COUNT:-200}"
VSFTPD_USER=murno-bench
PASSWORD=bench-pw

[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces, vsftpd)" >&2; exit 1; }

work="$(mktemp -d)"
# shellcheck source=bench_lib.sh
. "$here/bench_lib.sh"
cleanup() {
  stop_servers
  wan_link_down
  rm -rf "$work"
}
trap cleanup EXIT

wan_link_up

/usr/bin/python3 - "$work/root/www" "$COUNT" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
rnd = random.Random(12)
for i in range(count):
    with open(os.path.join(root, "file%04d.php" % i), "wb") as out:
        out.write(rnd.randbytes(rnd.randint(2000, 18000)))
PY
/usr/bin/python3 -c "
import sys; sys.path.insert(0, '$src/tests/servers'); import daemon_peer
daemon_peer.ensure_user('$VSFTPD_USER', '$PASSWORD'); daemon_peer.hand_over('$work/root', '$VSFTPD_USER')"

start_server "$work/pyftpdlib" ip netns exec murno-srv /usr/bin/python3 \
  "$src/tests/servers/ftp_server.py" --root "$work/root" --host "$SERVER_IP" --user bench \
  --password "$PASSWORD"
pyftpdlib_port=$port

vsftpd_port=$(ip netns exec murno-srv /usr/bin/python3 -c '
import socket; s = socket.socket(); s.bind(("'"$SERVER_IP"'", 0)); print(s.getsockname()[1])')
mkdir -p /var/run/vsftpd/empty
cat > "$work/vsftpd.conf" <<EOF
listen=YES
listen_ipv6=NO
listen_address=$SERVER_IP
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
pasv_address=$SERVER_IP
ssl_enable=NO
EOF
ip netns exec murno-srv /usr/sbin/vsftpd "$work/vsftpd.conf" > "$work/vsftpd.out" 2>&1 &
server_pids+=($!)
for _ in $(seq 50); do
  ip netns exec murno-srv ss -ltn | grep -q ":$vsftpd_port " && break; sleep 0.1
done

echo "$COUNT files of 2-18 KB, one connection; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "phases: PASV reply, from it to the first data byte, to the data's end, to the final reply"
for server in "pyftpdlib $pyftpdlib_port bench" "vsftpd $vsftpd_port $VSFTPD_USER"; do
  read -r name port user <<< "$server"
  echo "== $name"
  ip netns exec murno-cli env FTP_PASSWORD="$PASSWORD" /usr/bin/python3 \
    "$here/ftp_order_probe.py" "$SERVER_IP" "$port" "$user" "$work/root/www" /www "$COUNT"
  [ -n "$build" ] || continue
  for tool in murno lftp; do
    rm -rf "$work/out"
    mkdir "$work/out"
    start=$(date +%s.%N)
    if [ "$tool" = murno ]; then
      ip netns exec murno-cli "$build/bench/bench_ftp_mirror" "$SERVER_IP:$port" "$user" \
        "$PASSWORD" /www/ "$work/out/" 1 > "$work/tool.out" 2>&1
    else
      ip netns exec murno-cli lftp -p "$port" -u "$user,$PASSWORD" -e \
        "set ftp:passive-mode on; set net:max-retries 1; mirror /www/ $work/out; quit" \
        "$SERVER_IP" > "$work/tool.out" 2>&1
    fi
    end=$(date +%s.%N)
    got=$(find "$work/out" -type f | wc -l)
    awk -v t="$tool" -v s="$start" -v e="$end" -v n="$COUNT" -v g="$got" \
      'BEGIN { printf "%-21s %7.1f ms per file (whole run, %d files received)\n", t, (e - s) * 1000 / n, g }'
  done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
