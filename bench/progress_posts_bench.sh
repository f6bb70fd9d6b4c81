#!/usr/bin/env bash
# Mirrors one generated tree from the local test FTP server while a simulated window paints
# every speed post it is shown (PAINT_MS each), once with posts that wait for the window
# ("blocking") and once with the window's own reporter, whose posts never wait ("latest").
# The two take turns; the median of each is the figure.
#
# Usage: bench/progress_posts_bench.sh [build-dir]
# Environment: FOLDERS (40), FILES_PER_FOLDER (25), BIG_FILES (4, 1-3 MiB each), PAINT_MS (2),
#              CONNECTIONS (4), DELAY_MS (0), RUNS (3).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
src="$(dirname "$here")"
build="${1:-$src/build-bench}"
FOLDERS="${FOLDERS:-40}"
FILES_PER_FOLDER="${FILES_PER_FOLDER:-25}"
BIG_FILES="${BIG_FILES:-4}"
PAINT_MS="${PAINT_MS:-2}"
CONNECTIONS="${CONNECTIONS:-4}"
DELAY_MS="${DELAY_MS:-0}"
RUNS="${RUNS:-3}"

if [ ! -x "$build/bench/bench_progress_posts" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DMURNO_GUI=ON -DMURNO_TESTS=OFF -DMURNO_BENCH=ON \
    -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$build" --target bench_progress_posts > /dev/null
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
    d = os.path.join(root, "dir%02d" % (f // 10), "sub%03d" % f)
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

/usr/bin/python3 "$src/tests/servers/ftp_server.py" --root "$work/root" --user bench \
  --password bench-pw --reply-delay-ms "$DELAY_MS" > "$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do grep -q READY "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/READY/{print $2}' "$work/server.out")

echo "tree: $files files, $bytes bytes; $CONNECTIONS connections; paint ${PAINT_MS} ms; $RUNS runs"
declare -A times posts shown
for run in $(seq "$RUNS"); do
  for mode in blocking latest; do
    rm -rf "$work/$mode"
    line=$("$build/bench/bench_progress_posts" "$mode" "$PAINT_MS" "127.0.0.1:$port" bench \
      bench-pw /www/ "$work/$mode/" "$CONNECTIONS")
    [ "$(find "$work/$mode" -type f | wc -l)" -eq "$files" ] || { echo "$mode: wrong file count" >&2; exit 1; }
    times[$mode]+=" $(echo "$line" | awk '{print $2}')"
    posts[$mode]=$(echo "$line" | awk '{print $6}')
    shown[$mode]=$(echo "$line" | awk '{print $9}')
  done
done
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf "%-10s %8s %12s %8s   %s\n" posts median "speed posts" shown "all runs (s)"
for mode in blocking latest; do
  printf "%-10s %8s %12s %8s  %s\n" "$mode" "$(echo "${times[$mode]}" | median)" \
    "${posts[$mode]}" "${shown[$mode]}" "${times[$mode]}"
done
