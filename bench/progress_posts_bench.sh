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

work="$(mktemp -d)"
# shellcheck source=bench_lib.sh
. "$here/bench_lib.sh"
trap 'stop_ftp_server; rm -rf "$work"' EXIT
build_target "$build" bench_progress_posts ON

make_small_tree "$work/root/www" "$FOLDERS" "$FILES_PER_FOLDER" "$BIG_FILES" 10
files=$(find "$work/root/www" -type f | wc -l)
bytes=$(du -sb "$work/root/www" | cut -f1)

start_ftp_server --root "$work/root" --reply-delay-ms "$DELAY_MS"

echo "tree: $files files, $bytes bytes; $CONNECTIONS connections; paint ${PAINT_MS} ms; $RUNS runs"
declare -A times posts shown
for _ in $(seq "$RUNS"); do
  for mode in blocking latest; do
    rm -rf "${work:?}/$mode"
    line=$("$build/bench/bench_progress_posts" "$mode" "$PAINT_MS" "127.0.0.1:$port" bench \
      bench-pw /www/ "$work/$mode/" "$CONNECTIONS")
    [ "$(find "$work/$mode" -type f | wc -l)" -eq "$files" ] || { echo "$mode: wrong file count" >&2; exit 1; }
    times[$mode]+=" $(echo "$line" | awk '{print $2}')"
    posts[$mode]=$(echo "$line" | awk '{print $6}')
    shown[$mode]=$(echo "$line" | awk '{print $9}')
  done
done
printf "%-10s %8s %12s %8s   %s\n" posts median "speed posts" shown "all runs (s)"
for mode in blocking latest; do
  printf "%-10s %8s %12s %8s  %s\n" "$mode" "$(echo "${times[$mode]}" | median)" \
    "${posts[$mode]}" "${shown[$mode]}" "${times[$mode]}"
done
