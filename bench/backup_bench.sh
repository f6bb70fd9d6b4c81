#!/usr/bin/env bash
# The whole backup against its peers: `murno-backup` (login, walk, download, packing, read-back)
# from the local test FTP server, against `lftp mirror -P4` of the same tree followed by
# `zip -r -6` of the mirrored folder. Tools take turns; prints min and median wall time, peak
# memory (max RSS), archive sizes and the ratios, and the FTP commands per file of each.
# The site (bench/make_site.py: about 3,000 small files, some binaries, one 200 MiB dump) is
# generated once into the cache folder. No dump script: the dump is part of the tree.
# Not a test: figures only.
#
# Usage, from the repository root: bench/backup_bench.sh [build-dir] [runs]
# Environment: CACHE (/tmp/murno-backup-bench): the site and the work folders.
#              CONNECTIONS (4): the program's FtpConnections and lftp's --parallel.
#              BASELINE: another murno-backup binary (an earlier build) that takes its turn
#              too, with the same profile, for a before/after on the same machine load.
set -euo pipefail

src="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$src/build-bench}"
runs="${2:-3}"
CACHE="${CACHE:-/tmp/murno-backup-bench}"
CONNECTIONS="${CONNECTIONS:-4}"
tree="$CACHE/tree"

for tool in lftp zip unzip /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
if [ ! -x "$build/app/cli/murno-backup" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURNO_GUI=OFF \
    -DMURNO_TESTS=OFF -DMURNO_BENCH=OFF > /dev/null
fi
cmake --build "$build" --target murno-backup > /dev/null
backup="$build/app/cli/murno-backup"

if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"; mkdir -p "$tree"
  /usr/bin/python3 "$src/bench/make_site.py" "$tree"
  touch "$tree/.complete"
fi
files=$(find "$tree" -type f ! -name .complete | wc -l)
bytes=$(du -sb --exclude=.complete "$tree" | cut -f1)

work="$CACHE/work"
rm -rf "$work"; mkdir -p "$work"
# shellcheck source=bench_lib.sh
. "$src/bench/bench_lib.sh"
# The cache folder is served, the site as /tree/; the marker of a complete site is kept out
# of the runs.
rm -f "$tree/.complete"
trap 'stop_ftp_server; touch "$tree/.complete"' EXIT
start_ftp_server --root "$CACHE" --log "$work/commands.log"

# The program's profile: its own configuration folder and documents folder.
config="$work/config"
export HOME="$work/home" XDG_DOCUMENTS_DIR="$work/home/Documents" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$config" "$XDG_DOCUMENTS_DIR"
"$backup" --config "$config" --set FtpAddress="127.0.0.1:$port"
"$backup" --config "$config" --set FtpUserName=bench
"$backup" --config "$config" --set FtpDir=/tree/
"$backup" --config "$config" --set FtpConnections="$CONNECTIONS"
"$backup" --config "$config" --set TargetDir="$work/archives"
printf 'bench-pw\n' | "$backup" --config "$config" --set-password FtpPassword

commands_per_file() { awk -v f="$files" 'END { printf "%.2f", NR / f }' "$work/commands.log"; }

find "$tree" -type f -exec cat {} + > /dev/null  # the page cache warm for every tool alike
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A walls rsss cpus
murno_size=0 zip_size=0 murno_cmds="" lftp_cmds="" lftp_walls="" zip_walls=""
for _ in $(seq "$runs"); do
  if [ -n "${BASELINE:-}" ]; then  # first, so that the program's archive is the one kept
    rm -rf "$work/archives" "$XDG_DOCUMENTS_DIR/Murno"
    read -r wall rss cpu <<< "$(measure "$BASELINE" --config "$config" --quiet)"
    walls[baseline]+=" $wall"; rsss[baseline]+=" $rss"; cpus[baseline]+=" $cpu"
    baseline_size=$(stat -c %s "$work/archives"/bench-*.zip)
  fi
  # The program: the whole run, its archive named by the stamp of the moment.
  rm -rf "$work/archives" "$XDG_DOCUMENTS_DIR/Murno"; : > "$work/commands.log"
  read -r wall rss cpu <<< "$(measure "$backup" --config "$config" --quiet)"
  walls[murno]+=" $wall"; rsss[murno]+=" $rss"; cpus[murno]+=" $cpu"
  murno_cmds=$(commands_per_file)
  archive=$(ls "$work/archives"/bench-*.zip)
  murno_size=$(stat -c %s "$archive")

  # The peers: lftp mirror, then zip of what it mirrored.
  rm -rf "$work/lftp" "$work/a.zip"; : > "$work/commands.log"
  read -r wall rss cpu <<< "$(measure lftp -p "$port" -u bench,bench-pw -e \
    "set ftp:passive-mode on; set net:max-retries 1; mirror --parallel=$CONNECTIONS /tree/ $work/lftp; quit" \
    127.0.0.1)"
  lftp_walls+=" $wall"; rsss[lftp]+=" $rss"; cpus[lftp]+=" $cpu"
  lftp_cmds=$(commands_per_file)
  [ "$(find "$work/lftp" -type f | wc -l)" -eq "$files" ] || { echo "lftp mirrored too few files" >&2; exit 1; }
  read -r zwall zrss zcpu <<< "$(cd "$work/lftp" && measure zip -q -r -6 "$work/a.zip" .)"
  zip_walls+=" $zwall"; rsss[zip]+=" $zrss"; cpus[zip]+=" $zcpu"
  walls[peers]+=" $(echo "$wall + $zwall" | bc -l)"
  zip_size=$(stat -c %s "$work/a.zip")
done
unzip -tq "$archive" > /dev/null || { echo "the program's archive fails unzip -t" >&2; exit 1; }
[ "$(unzip -Z1 "$archive" | wc -l)" -eq "$files" ] || { echo "archive entries != files" >&2; exit 1; }

echo "Site: $files files, $((bytes / 1048576)) MiB; loopback; $runs runs, tools taking turns; $(nproc) cores"
echo "Load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
peers_med=$(echo "${walls[peers]}" | median)
printf '%-30s %8s %8s %8s %9s %9s\n' tool "min s" "median s" "cpu s" "peak MiB" "cmds/file"
row() {  # name walls cpus rss-list cmds
  printf '%-30s %8.2f %8.2f %8.2f %9.1f %9s\n' "$1" "$(echo "$2" | minimum)" "$(echo "$2" | median)" \
    "$(echo "$3" | median)" "$(echo "$(echo "$4" | maximum) / 1024" | bc -l)" "$5"
}
row "murno-backup (P$CONNECTIONS, whole run)" "${walls[murno]}" "${cpus[murno]}" "${rsss[murno]}" "$murno_cmds"
if [ -n "${BASELINE:-}" ]; then
  row "baseline (P$CONNECTIONS, whole run)" "${walls[baseline]}" "${cpus[baseline]}" "${rsss[baseline]}" "-"
fi
row "lftp mirror -P$CONNECTIONS" "$lftp_walls" "${cpus[lftp]}" "${rsss[lftp]}" "$lftp_cmds"
row "zip -r -6" "$zip_walls" "${cpus[zip]}" "${rsss[zip]}" "-"
printf '%-30s %8.2f %8.2f\n' "lftp + zip" "$(echo "${walls[peers]}" | minimum)" "$peers_med"
printf 'murno / (lftp + zip), medians: %.2f (target <= 0.50)\n' \
  "$(echo "$(echo "${walls[murno]}" | median) / $peers_med" | bc -l)"
echo "every run, s: murno${walls[murno]}; lftp + zip${walls[peers]}${BASELINE:+; baseline${walls[baseline]}}"
if [ -n "${BASELINE:-}" ]; then
  printf 'murno / baseline, medians: %.2f; baseline / (lftp + zip): %.2f; baseline archive %.2f MiB\n' \
    "$(echo "$(echo "${walls[murno]}" | median) / $(echo "${walls[baseline]}" | median)" | bc -l)" \
    "$(echo "$(echo "${walls[baseline]}" | median) / $peers_med" | bc -l)" \
    "$(echo "$baseline_size / 1048576" | bc -l)"
fi
printf 'archive: murno %.2f MiB, zip -6 %.2f MiB, murno vs zip %+.2f %% (target within 1 %%)\n' \
  "$(echo "$murno_size / 1048576" | bc -l)" "$(echo "$zip_size / 1048576" | bc -l)" \
  "$(echo "($murno_size - $zip_size) * 100 / $zip_size" | bc -l)"
