#!/usr/bin/env bash
# site1k (1,000 files of 2-18 KB in 57 folders) over SFTP across the 30 ms link of
# ../shared/wan-link, OpenSSH's sshd (tests/servers/sshd_server.py) in the server namespace:
# a full `murno-backup` run and a run of the unchanged site, CONNECTIONS connections. With
# BASELINE (an earlier murno-backup) the full run of that build takes its turn too, for a
# before/after of the same machine load. Not a test: figures only.
#
# Usage, as root, from the repository root: bench/sftp_bench.sh [build-dir]
# Environment: RUNS (1), CONNECTIONS (4), BASELINE, WAN (../shared/wan-link), KEEP_LINK (0).
set -euo pipefail

src="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$src/build-bench}"
RUNS="${RUNS:-1}"
CONNECTIONS="${CONNECTIONS:-4}"
USER_NAME=murno-bench
PASSWORD=bench-pw

[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces, sshd)" >&2; exit 1; }
work="$(mktemp -d)"
# shellcheck source=bench_lib.sh
. "$src/bench/bench_lib.sh"
build_target "$build" murno-backup
backup="$build/app/cli/murno-backup"
cleanup() {
  stop_servers
  wan_link_down
  rm -rf "$work"
}
trap cleanup EXIT
wan_link_up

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
# An hour old: a time within two minutes of the last listing never counts as unchanged.
find "$work/root/www" -exec touch -h -d '1 hour ago' {} +
files=$(find "$work/root/www" -type f | wc -l)
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
start_server "$work/sshd" ip netns exec murno-srv /usr/bin/python3 \
  "$src/tests/servers/sshd_server.py" --root "$work/root" --user "$USER_NAME" \
  --password "$PASSWORD" --host-key "$work/host_key" --host "$SERVER_IP"
fingerprint=$(ssh-keygen -lf "$work/host_key.pub" | cut -d' ' -f2)

export HOME="$work/home" XDG_DOCUMENTS_DIR="$work/home/Documents" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_DOCUMENTS_DIR"
# Usage: profile TOOL CONFIG
profile() {
  local tool=$1 config=$2
  mkdir -p "$config"
  "$tool" --config "$config" --set FtpAddress="$SERVER_IP:$port"
  "$tool" --config "$config" --set FtpProtocol=sftp
  "$tool" --config "$config" --set FtpUserName="$USER_NAME"
  "$tool" --config "$config" --set FtpDir="$work/root/www/"
  "$tool" --config "$config" --set FtpConnections="$CONNECTIONS"
  "$tool" --config "$config" --set TargetDir="$config/archives"
  "$tool" --config "$config" --set KeepArchives=2
  printf '%s\n' "$PASSWORD" | "$tool" --config "$config" --set-password FtpPassword
  ip netns exec murno-cli "$tool" --config "$config" --trust-server="$fingerprint" > /dev/null
}
# Prints the seconds of one run in the client namespace; the archive checked whole.
# Usage: timed TOOL CONFIG [--full]
timed() {
  local start end archive
  start=$(date +%s.%N)
  ip netns exec murno-cli "$1" --config "$2" --quiet ${3:+"$3"} > "$work/tool.out" 2>&1 ||
    { cat "$work/tool.out" >&2; exit 1; }
  end=$(date +%s.%N)
  archive=$(find "$2/archives" -name '*.zip' -printf '%T@ %p\n' | sort -n | tail -1 | cut -d' ' -f2-)
  unzip -tq "$archive" > /dev/null || { echo "archive fails unzip -t" >&2; exit 1; }
  [ "$(unzip -Z1 "$archive" | grep -vc '/$')" -eq "$files" ] || { echo "entries != files" >&2; exit 1; }
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }'
}
profile "$backup" "$work/murno"
[ -z "${BASELINE:-}" ] || profile "$BASELINE" "$work/baseline"
full="" unchanged="" baseline=""
for _ in $(seq "$RUNS"); do
  [ -z "${BASELINE:-}" ] || baseline+=" $(timed "$BASELINE" "$work/baseline" --full)"
  full+=" $(timed "$backup" "$work/murno" --full)"
  unchanged+=" $(timed "$backup" "$work/murno")"
done
echo "site1k over SFTP: $files files, 30 ms link, $CONNECTIONS connections, $RUNS run(s);" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "murno-backup full, s:$full (median $(echo "$full" | median))"
[ -z "${BASELINE:-}" ] || echo "baseline full, s:$baseline (median $(echo "$baseline" | median))"
echo "murno-backup unchanged, s:$unchanged (median $(echo "$unchanged" | median))"
