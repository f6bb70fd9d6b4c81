#!/usr/bin/env bash
# Mirrors 1,000 small files in 57 folders (about 10 MB) over a simulated 30 ms round trip
# (../shared/wan-link) with the program's FTP stage on 1, 4 and 8 connections and with
# "lftp mirror" -P1, -P4 and -P8, taking turns, and prints the times side by side with the
# commands per file that the server logged. Not a test: figures only.
#
# Usage, as root, from the repository root: bench/wan_bench.sh [build-dir]
# Environment: RUNS (1), CONNECTIONS ("1 4 8"), WAN (../shared/wan-link), KEEP_LINK (0: a link
#              this script brought up is taken down at the end).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
src="$(dirname "$here")"
build="${1:-$src/build-bench}"
RUNS="${RUNS:-1}"
CONNECTIONS="${CONNECTIONS:-1 4 8}"

[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)" >&2; exit 1; }
command -v lftp > /dev/null || { apt-get install -y -qq lftp > /dev/null || {
  apt-get update -qq > /dev/null && apt-get install -y -qq lftp > /dev/null; }; }

work="$(mktemp -d)"
# shellcheck source=bench_lib.sh
. "$here/bench_lib.sh"
build_target "$build" bench_ftp_mirror
cleanup() {
  stop_servers
  wan_link_down
  rm -rf "$work"
}
trap cleanup EXIT

wan_link_up

# The site: /www/, 8 folders of 6 subfolders each (57 folders), 1,000 files of 2-18 KB.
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
folders=$(find "$work/root/www" -type d | wc -l)
bytes=$(du -sb "$work/root/www" | cut -f1)

start_server "$work/server" ip netns exec murno-srv /usr/bin/python3 \
  "$src/tests/servers/ftp_server.py" --root "$work/root" --host "$SERVER_IP" --user bench \
  --password bench-pw --log "$work/commands.log"

count() { find "$1" -type f | wc -l; }
# Runs a tool in the client namespace; prints "seconds commands-per-file peak-KiB".
measure() {
  local out="$1"; shift
  rm -rf "$out"
  : > "$work/commands.log"
  local start end
  start=$(date +%s.%N)
  ip netns exec murno-cli /usr/bin/time -f "%M" -o "$work/peak" "$@" > "$work/tool.out" 2>&1 || {
    echo "FAILED: $*" >&2; cat "$work/tool.out" >&2; exit 1; }
  end=$(date +%s.%N)
  [ "$(count "$out")" -eq "$files" ] || { echo "wrong file count from: $*" >&2; exit 1; }
  awk -v s="$start" -v e="$end" -v c="$(wc -l < "$work/commands.log")" -v f="$files" \
    -v m="$(cat "$work/peak")" 'BEGIN { printf "%.1f %.2f %d", e - s, c / f, m }'
}

# The round trip as a TCP handshake sees it.
rtt=$(ip netns exec murno-cli /usr/bin/python3 -c '
import socket, sys, time
best = 1e9
for _ in range(5):
    s = socket.socket(); t = time.monotonic(); s.connect((sys.argv[1], int(sys.argv[2])))
    best = min(best, time.monotonic() - t); s.close()
print("%.1f" % (best * 1000))' "$SERVER_IP" "$port")
echo "site: $files files in $folders folders, $bytes bytes; link: $rtt ms round trip; $RUNS run(s)"
declare -A result
for _ in $(seq "$RUNS"); do
  for n in $CONNECTIONS; do
    result["murno $n"]+="$(measure "$work/murno" "$build/bench/bench_ftp_mirror" \
      "$SERVER_IP:$port" bench bench-pw /www/ "$work/murno/" "$n");"
    result["lftp $n"]+="$(measure "$work/lftp" lftp -p "$port" -u bench,bench-pw -e \
      "set ftp:passive-mode on; set net:max-retries 1; mirror --parallel=$n /www/ $work/lftp; quit" \
      "$SERVER_IP");"
  done
done

# min and median of the seconds; commands per file and peak memory of the last run
summary() {
  tr ';' '\n' <<< "$1" | awk 'NF { t[n++] = $1; c = $2; m = $3 }
    END { asort(t); med = (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2;
          printf "%8.1f %8.1f %10.2f %9d", t[1], med, c, m }'
}
printf "%-6s %5s %8s %8s %10s %9s %8s\n" tool conns "min s" "median s" "cmds/file" "peak KiB" "vs lftp"
for n in $CONNECTIONS; do
  m=$(summary "${result["murno $n"]}")
  l=$(summary "${result["lftp $n"]}")
  ratio=$(awk -v a="$(awk '{print $2}' <<< "$m")" -v b="$(awk '{print $2}' <<< "$l")" 'BEGIN { printf "%.2f", a / b }')
  printf "%-6s %5s %s %8s\n" murno "$n" "$m" "$ratio"
  printf "%-6s %5s %s\n" lftp "$n" "$l"
done
