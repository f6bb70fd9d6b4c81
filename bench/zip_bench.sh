#!/usr/bin/env bash
# Packs one generated web-site tree (3,000 small text files, a few binaries, one 200 MiB
# dump) with the program's packing step, `zip -r -6` and `7z a -tzip -mx=5`, tools taking
# turns, and prints wall time (min and median), CPU time, peak memory and archive size side
# by side. The program's figure includes reading the archive back before it is named; a
# second run of it measures writing and reading back apart.
# With LFTP=1 it also mirrors the tree from the local test FTP server with
# `lftp mirror -P4`, for the budget of a whole backup: at most half of lftp + zip.
# Usage: [LFTP=1] [TOOLS="murno zip"] bench/zip_bench.sh [work folder] [runs per tool]
set -euo pipefail

src="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-/tmp/murno-zip-bench}"
runs="${2:-3}"
build="$src/build-bench"
tree="$work/tree"

# shellcheck source=bench_lib.sh
. "$src/bench/bench_lib.sh"
build_target "$build" bench_zip_pack
packer="$build/bench/bench_zip_pack"

if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  mkdir -p "$tree"
  /usr/bin/python3 "$src/bench/make_site.py" "$tree"
  touch "$tree/.complete"
fi
files=$(find "$tree" -type f ! -name .complete | wc -l)
bytes=$(du -sb --exclude=.complete "$tree" | cut -f1)
rm -f "$tree/.complete"; trap 'touch "$tree/.complete"' EXIT

cat "$tree"/dump.sql >/dev/null  # warm the page cache for every tool alike
find "$tree" -type f -exec cat {} + >/dev/null

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A walls rsss cpus size
read -r -a tools <<<"${TOOLS:-murno zip 7z}"  # murno and zip always; 7z may be left out
split_write="" split_read=""
for _ in $(seq "$runs"); do
  for tool in "${tools[@]}"; do
    out="$work/out-$tool"
    rm -rf "$out"; mkdir -p "$out"
    case $tool in
      murno) r=$(measure "$packer" "$tree" "$out"); archive="$out/bench-1_1_2025-0_00_00.zip" ;;
      zip)   r=$(cd "$tree" && measure zip -q -r -6 "$out/a.zip" .); archive="$out/a.zip" ;;
      7z)    r=$(cd "$tree" && measure 7z a -tzip -mx=5 "$out/a.zip" .); archive="$out/a.zip" ;;
    esac
    read -r wall rss cpu <<<"$r"
    size[$tool]=$(stat -c %s "$archive")
    walls[$tool]+=" $wall"; rsss[$tool]+=" $rss"; cpus[$tool]+=" $cpu"
  done
  rm -rf "$work/out-split"; mkdir -p "$work/out-split"
  read -r _ w _ rb <<<"$("$packer" --split "$tree" "$work/out-split")"
  split_write+=" $w"; split_read+=" $rb"
done
for check in "unzip -tq" "7z t"; do
  $check "$work/out-murno/bench-1_1_2025-0_00_00.zip" >/dev/null ||
    { echo "murno archive fails $check"; exit 1; }
done

echo "Tree: $files files, $((bytes / 1048576)) MiB; $runs runs, tools interleaved; $(nproc) cores"
echo "Load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
zip_med=$(echo "${walls[zip]}" | median)
printf '%-22s %8s %8s %9s %8s %10s %12s %9s\n' tool "min s" "median s" "med/zip" "cpu s" \
  "peak MiB" "archive MiB" "vs zip"
for tool in "${tools[@]}"; do
  case $tool in
    murno) name="murno (with read-back)" ;; zip) name="zip -r -6" ;; 7z) name="7z a -tzip -mx=5" ;;
  esac
  med=$(echo "${walls[$tool]}" | median)
  printf '%-22s %8.2f %8.2f %8.2fx %8.2f %10.1f %12.2f %+8.2f%%\n' "$name" \
    "$(echo "${walls[$tool]}" | minimum)" "$med" "$(echo "$med / $zip_med" | bc -l)" \
    "$(echo "${cpus[$tool]}" | median)" "$(echo "$(echo "${rsss[$tool]}" | maximum) / 1024" | bc -l)" \
    "$(echo "${size[$tool]} / 1048576" | bc -l)" \
    "$(echo "(${size[$tool]} - ${size[zip]}) * 100 / ${size[zip]}" | bc -l)"
done
w=$(echo "$split_write" | median); rb=$(echo "$split_read" | median)
printf 'murno apart (median): writing %.2f s, reading back %.2f s (%.0f %% of writing)\n' \
  "$w" "$rb" "$(echo "$rb * 100 / $w" | bc -l)"

if [ "${LFTP:-0}" = 1 ]; then
  # The denominator of the whole-backup target: lftp mirror -P4 from the local test server.
  trap 'stop_ftp_server; touch "$tree/.complete"' EXIT
  start_ftp_server --root "$work"
  lftp_walls=""
  for _ in $(seq "$runs"); do
    rm -rf "$work/lftp"
    r=$(measure lftp -p "$port" -u bench,bench-pw -e \
      "set ftp:passive-mode on; mirror --parallel=4 /tree/ $work/lftp; quit" 127.0.0.1)
    lftp_walls+=" $(echo "$r" | cut -d' ' -f1)"
  done
  stop_ftp_server
  trap 'touch "$tree/.complete"' EXIT
  lftp_med=$(echo "$lftp_walls" | median)
  printf 'lftp mirror -P4 (median) %.2f s; lftp + zip %.2f s; a whole backup may take %.2f s\n' \
    "$lftp_med" "$(echo "$lftp_med + $zip_med" | bc -l)" "$(echo "($lftp_med + $zip_med) / 2" | bc -l)"
fi
