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

work="$(mktemp -d)"
# shellcheck source=bench_lib.sh
. "$here/bench_lib.sh"
trap 'stop_ftp_server; rm -rf "$work"' EXIT
build_target "$build" bench_ftp_mirror

make_small_tree "$work/root/www" "$FOLDERS" "$FILES_PER_FOLDER" "$BIG_FILES" 15
files=$(find "$work/root/www" -type f | wc -l)
bytes=$(du -sb "$work/root/www" | cut -f1)

switches=(--root "$work/root" --reply-delay-ms "$DELAY_MS")
[ "$LISTING" = list ] && switches+=(--no-mlsd)
start_ftp_server "${switches[@]}"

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
for _ in $(seq "$RUNS"); do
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
printf "%-22s %8s   %s\n" tool median "all runs (s)"
for tool in murno lftp wget; do
  label=$tool
  [ $tool = lftp ] && label="lftp mirror (1 conn)"
  [ $tool = wget ] && label="wget -m"
  printf "%-22s %8s  %s\n" "$label" "$(echo "${times[$tool]}" | median)" "${times[$tool]}"
done
