#!/usr/bin/env bash
# Mirrors one generated tree from the local test FTP server with the program's FTP stage,
# with "lftp mirror" (one connection) and with "wget -m", and prints the wall times side
# by side. Every tool must bring back the same number of files.
#
# Usage: bench/ftp_mirror_bench.sh [build-dir]
# Environment: FOLDERS (150), FILES_PER_FOLDER (20), BIG_FILES (4, 1-3 MiB each),
#              DELAY_MS (0: extra delay before every server reply, imitating distance),
#              LISTING (mlsd | list), RUNS (3).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
src="$(dirname "$here")"
build="${1:-$src/build-bench}"
FOLDERS="${FOLDERS:-150}"
FILES_PER_FOLDER="${FILES_PER_FOLDER:-20}"
BIG_FILES="${BIG_FILES:-4}"
DELAY_MS="${DELAY_MS:-0}"
LISTING="${LISTING:-mlsd}"
RUNS="${RUNS:-3}"

if [ ! -x "$build/bench/bench_ftp_mirror" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DMURNO_GUI=OFF -DMURNO_TESTS=OFF -DMURNO_BENCH=ON \
    -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$build" --target bench_ftp_mirror > /dev/null
fi

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 - "$work/root/www" "$FOLDERS" "$FILES_PER_FOLDER" "$BIG_FILES" <<'PY'
import os, random, sys
root, folders, per, big = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rnd = random.Random(7)
for f in range(folders):
    d = os.path.join(root, "dir%02d" % (f // 15), "sub%03d" % f)
    os.makedirs(d, exist_ok=True)
    for i in range(per):
        with open(os.path.join(d, "file%03d.php" % i), "wb") as out:
            out.write(rnd.randbytes(rnd.randint(100, 4000)))
for b in range(big):
    with open(os.path.join(root, "big%d.bin" % b), "wb") as out:
        out.write(rnd.randbytes((1 + b % 3) * 1024 * 1024))
PY
files=$(find "$work/root/www" -type f | wc -l)
bytes=$(du -sb "$work/root/www" | cut -f1)

switches=(--root "$work/root" --user bench --password bench-pw --reply-delay-ms "$DELAY_MS")
[ "$LISTING" = list ] && switches+=(--no-mlsd)
/usr/bin/python3 "$src/tests/servers/ftp_server.py" "${switches[@]}" > "$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do grep -q READY "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/READY/{print $2}' "$work/server.out")

count() { find "$1" -type f ! -name .listing | wc -l; }  # wget -m keeps its .listing files
timed() {  # prints seconds
  local start end
  start=$(date +%s.%N)
  "$@" > "$work/tool.out" 2>&1 || { echo "FAILED: $*" >&2; cat "$work/tool.out" >&2; return 1; }
  end=$(date +%s.%N)
  awk "BEGIN { printf \"%.2f\", $end - $start }"
}

echo "tree: $files files, $bytes bytes; listing $LISTING; reply delay ${DELAY_MS} ms; $RUNS runs"
# The tools take turns, so a busy machine slows them alike; the median is the figure.
declare -A times
for run in $(seq "$RUNS"); do
  rm -rf "$work/murno" "$work/lftp" "$work/wget"
  times[murno]+=" $(timed "$build/bench/bench_ftp_mirror" "127.0.0.1:$port" bench bench-pw /www/ "$work/murno/")"
  [ "$(count "$work/murno")" -eq "$files" ] || { echo "murno: wrong file count" >&2; exit 1; }
  times[lftp]+=" $(timed lftp -p "$port" -u bench,bench-pw -e \
    "set ftp:passive-mode on; set net:max-retries 1; mirror --parallel=1 /www/ $work/lftp; quit" \
    127.0.0.1)"
  [ "$(count "$work/lftp")" -eq "$files" ] || { echo "lftp: wrong file count" >&2; exit 1; }
  times[wget]+=" $(timed wget -m -q -nH --cut-dirs=1 -P "$work/wget" "ftp://bench:bench-pw@127.0.0.1:$port/www/")"
  [ "$(count "$work/wget")" -eq "$files" ] || { echo "wget: wrong file count" >&2; exit 1; }
done
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf "%-22s %8s   %s\n" tool median "all runs (s)"
for tool in murno lftp wget; do
  label=$tool
  [ $tool = lftp ] && label="lftp mirror (1 conn)"
  [ $tool = wget ] && label="wget -m"
  printf "%-22s %8s  %s\n" "$label" "$(echo "${times[$tool]}" | median)" "${times[$tool]}"
done
