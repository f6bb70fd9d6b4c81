#!/usr/bin/env bash
# What a later run costs when little or nothing changed. `murno-backup` copies the entries of
# unchanged files from the previous archive; its peers need a kept mirror of the whole site:
# `lftp mirror --only-newer` into it, then `zip -FS` on a copy of the previous archive (the
# copy is made outside the timing). Printed side by side, tools taking turns:
#   1. the reference site (bench/make_site.py, 274 MB) on loopback: a full run, a second run
#      of the unchanged site and one after 10 % of the files changed (same sizes, new bytes,
#      new times); wall and CPU time, peak memory, files the server sent (RETR);
#   2. site1k (1,000 small files) over the 30 ms link of ../shared/wan-link, 4 connections:
#      a full run and a run of the unchanged site.
# The servers are tests/servers/ftp_server.py (pyftpdlib, MLSD times to the second). Not a
# test: figures only.
#
# Usage, as root, from the repository root: bench/reuse_bench.sh [build-dir] [runs]
# Environment: CACHE (/tmp/murno-reuse-bench): the sites and the work folders.
#              CONNECTIONS (4): the program's FtpConnections and lftp's --parallel.
#              WAN (../shared/wan-link); WAN_PART (1; 0 skips the 30 ms link);
#              KEEP_LINK (0: a link this script brought up is taken down at the end).
set -euo pipefail

src="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$src/build-bench}"
runs="${2:-3}"
CACHE="${CACHE:-/tmp/murno-reuse-bench}"
CONNECTIONS="${CONNECTIONS:-4}"
WAN_PART="${WAN_PART:-1}"
tree="$CACHE/tree"

for tool in lftp zip unzip bc /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
[ "$WAN_PART" -eq 0 ] || [ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)" >&2; exit 1; }

work="$CACHE/work"
rm -rf "$work"; mkdir -p "$work"
# shellcheck source=bench_lib.sh
. "$src/bench/bench_lib.sh"
build_target "$build" murno-backup
backup="$build/app/cli/murno-backup"

if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"; mkdir -p "$tree"
  /usr/bin/python3 "$src/bench/make_site.py" "$tree"
  touch "$tree/.complete"
fi
rm -f "$tree/.complete"
cleanup() {
  stop_servers
  wan_link_down
  [ -d "$tree" ] && touch "$tree/.complete"
}
trap cleanup EXIT

# Every file an hour old: a time within two minutes of the last listing never counts as
# unchanged, and the site was just written.
age_tree() { find "$1" -exec touch -h -d '1 hour ago' {} +; }
# Rewrites every tenth file (by name) with other bytes of the same size and a new time.
change_tenth() {
  /usr/bin/python3 - "$1" <<'PY'
import os, sys, time
files = sorted(os.path.join(d, f) for d, _, names in os.walk(sys.argv[1]) for f in names)
stamp = time.time() - 600
for path in files[::10]:
    with open(path, "r+b") as f:
        data = f.read()
        f.seek(0)
        f.write(data[1:] + data[:1])
    os.utime(path, (stamp, stamp))
PY
}
retrs() { grep -c '^RETR ' "$1" || true; }

# A profile of its own for one site: config folder, FTP address and folder, connections.
# Usage: make_profile CONFIG ADDRESS FOLDER ARCHIVES
make_profile() {
  local config=$1
  mkdir -p "$config"
  "$backup" --config "$config" --set FtpAddress="$2"
  "$backup" --config "$config" --set FtpUserName=bench
  "$backup" --config "$config" --set FtpDir="$3"
  "$backup" --config "$config" --set FtpConnections="$CONNECTIONS"
  "$backup" --config "$config" --set TargetDir="$4"
  "$backup" --config "$config" --set KeepArchives=2
  printf 'bench-pw\n' | "$backup" --config "$config" --set-password FtpPassword
}
export HOME="$work/home" XDG_DOCUMENTS_DIR="$work/home/Documents" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_DOCUMENTS_DIR"

# The newest archive of a folder, checked whole with unzip and counted.
# Usage: check_archive FOLDER FILES
check_archive() {
  local archive
  archive=$(find "$1" -name 'bench-*.zip' -printf '%T@ %p\n' | sort -n | tail -1 | cut -d' ' -f2-)
  unzip -tq "$archive" > /dev/null || { echo "archive fails unzip -t: $archive" >&2; exit 1; }
  [ "$(unzip -Z1 "$archive" | grep -vc '/$')" -eq "$2" ] ||
    { echo "archive entries != files: $archive" >&2; exit 1; }
  stat -c %s "$archive"
}

# ---- 1. The reference site on loopback ---------------------------------------------------
age_tree "$tree/www"; touch -d '1 hour ago' "$tree/dump.sql"
files=$(find "$tree" -type f | wc -l)
bytes=$(du -sb "$tree" | cut -f1)
start_ftp_server --root "$CACHE" --log "$work/commands.log"
config="$work/config"
make_profile "$config" "127.0.0.1:$port" /tree/ "$work/archives"
find "$tree" -type f -exec cat {} + > /dev/null  # the page cache warm for every tool alike

declare -A walls cpus rsss fetched
# Runs one timed step; NAME collects its figures, the files the server sent counted.
# Usage: step NAME COMMAND...
step() {
  local name=$1 wall rss cpu
  shift
  : > "$work/commands.log"
  read -r wall rss cpu <<< "$(measure "$@")"
  walls[$name]+=" $wall"; cpus[$name]+=" $cpu"; rsss[$name]+=" $rss"
  fetched[$name]="$(retrs "$work/commands.log")"
}
# The command line of lftp mirroring the site's folder into a kept mirror.
# Usage: lftp_mirror ADDRESS PORT FOLDER MIRROR [--only-newer]
lftp_mirror() {
  mirror_command=(lftp -p "$2" -u "bench,bench-pw" -e
    "set ftp:passive-mode on; set net:max-retries 1; mirror ${5:-} --parallel=$CONNECTIONS $3 $4; quit"
    "$1")
}
# The command line of zip -FS bringing a copy of the previous archive up to the mirror (the
# copy is made outside the timing).
# Usage: zip_sync MIRROR ARCHIVE
# shellcheck disable=SC2016  # the script's own arguments, expanded by the inner shell
zip_sync() { zip_command=(bash -c 'cd "$0" && zip -q -FS -r -6 "$1" .' "$1" "$2"); }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for _ in $(seq "$runs"); do
  step murno_full "$backup" --config "$config" --quiet --full
  full_size=$(check_archive "$work/archives" "$files")
  rm -rf "$work/mirror" "$work/peer.zip"
  lftp_mirror 127.0.0.1 "$port" /tree/ "$work/mirror"
  step lftp_full "${mirror_command[@]}"
  # shellcheck disable=SC2016  # the inner shell's arguments
  step zip_full bash -c 'cd "$0" && zip -q -r -6 "$1" .' "$work/mirror" "$work/peer.zip"
done
for scenario in unchanged changed; do
  for _ in $(seq "$runs"); do
    [ "$scenario" = unchanged ] || change_tenth "$tree"
    step "murno_$scenario" "$backup" --config "$config" --quiet
    size=$(check_archive "$work/archives" "$files")
    lftp_mirror 127.0.0.1 "$port" /tree/ "$work/mirror" --only-newer
    step "lftp_$scenario" "${mirror_command[@]}"
    cp "$work/peer.zip" "$work/peer-next.zip"
    zip_sync "$work/mirror" "$work/peer-next.zip"
    step "zip_$scenario" "${zip_command[@]}"
    mv "$work/peer-next.zip" "$work/peer.zip"
  done
done
stop_ftp_server

echo "Site: $files files, $((bytes / 1048576)) MiB; loopback; $runs runs, tools taking turns; $(nproc) cores"
echo "Load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
med() { echo "${walls[$1]}" | median; }
printf '%-36s %8s %8s %8s %9s %9s\n' tool "min s" "median s" "cpu s" "peak MiB" "RETR"
row() {  # label name
  printf '%-36s %8.2f %8.2f %8.2f %9.1f %9s\n' "$1" "$(echo "${walls[$2]}" | minimum)" "$(med "$2")" \
    "$(echo "${cpus[$2]}" | median)" "$(echo "$(echo "${rsss[$2]}" | maximum) / 1024" | bc -l)" \
    "${fetched[$2]}"
}
for scenario in full unchanged changed; do
  row "murno-backup ($scenario)" "murno_$scenario"
  row "lftp mirror -P$CONNECTIONS ($scenario)" "lftp_$scenario"
  row "zip ($scenario)" "zip_$scenario"
done
ratio() { printf '%.3f' "$(echo "$1 / $2" | bc -l)"; }
peer() { echo "$(med "lftp_$1") + $(med "zip_$1")" | bc -l; }
full=$(med murno_full)
printf 'unchanged: murno %.2f s = %s x its full run (target <= 0.15); lftp + zip -FS %.2f s\n' \
  "$(med murno_unchanged)" "$(ratio "$(med murno_unchanged)" "$full")" "$(peer unchanged)"
printf '10 %% changed: murno %.2f s = %s x its full run; lftp + zip -FS %.2f s\n' \
  "$(med murno_changed)" "$(ratio "$(med murno_changed)" "$full")" "$(peer changed)"
printf 'full: murno %.2f s, lftp + zip -r -6 %.2f s, ratio %s (target <= 0.50)\n' "$full" \
  "$(peer full)" "$(ratio "$full" "$(peer full)")"
printf 'archives: full %.2f MiB, last incremental %.2f MiB\n' \
  "$(echo "$full_size / 1048576" | bc -l)" "$(echo "$size / 1048576" | bc -l)"

[ "$WAN_PART" -eq 1 ] || exit 0
# ---- 2. site1k over the 30 ms link ---------------------------------------------------------
wan_link_up
site="$work/wan/www"
/usr/bin/python3 - "$site" <<'PY'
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
age_tree "$site"
wan_files=$(find "$site" -type f | wc -l)
start_server "$work/wan-server" ip netns exec murno-srv /usr/bin/python3 \
  "$src/tests/servers/ftp_server.py" --root "$work/wan" --host "$SERVER_IP" --user bench \
  --password bench-pw --log "$work/commands.log"
wan_port=$port
wan_config="$work/wan-config"
make_profile "$wan_config" "$SERVER_IP:$wan_port" /www/ "$work/wan-archives"
client=(ip netns exec murno-cli)
walls=() cpus=() rsss=() fetched=()
step murno_full "${client[@]}" "$backup" --config "$wan_config" --quiet --full
check_archive "$work/wan-archives" "$wan_files" > /dev/null
lftp_mirror "$SERVER_IP" "$wan_port" /www/ "$work/wan-mirror"
step lftp_full "${client[@]}" "${mirror_command[@]}"
(cd "$work/wan-mirror" && zip -q -r -6 "$work/wan-peer.zip" .)
lftp_mirror "$SERVER_IP" "$wan_port" /www/ "$work/wan-mirror" --only-newer
for _ in $(seq "$runs"); do
  step murno_unchanged "${client[@]}" "$backup" --config "$wan_config" --quiet
  check_archive "$work/wan-archives" "$wan_files" > /dev/null
  step lftp_unchanged "${client[@]}" "${mirror_command[@]}"
  cp "$work/wan-peer.zip" "$work/wan-peer-next.zip"
  zip_sync "$work/wan-mirror" "$work/wan-peer-next.zip"
  step zip_unchanged "${zip_command[@]}"
  mv "$work/wan-peer-next.zip" "$work/wan-peer.zip"
done
echo
echo "site1k: $wan_files files over the 30 ms link, $CONNECTIONS connections; $runs unchanged runs"
printf '%-36s %8s %8s %8s %9s %9s\n' tool "min s" "median s" "cpu s" "peak MiB" "RETR"
row "murno-backup (full, 1 run)" murno_full
row "lftp mirror -P$CONNECTIONS (full, 1 run)" lftp_full
row "murno-backup (unchanged)" murno_unchanged
row "lftp mirror -P$CONNECTIONS --only-newer" lftp_unchanged
row "zip -FS (unchanged)" zip_unchanged
printf 'site1k unchanged over 30 ms: murno %.2f s (target <= 3 s); lftp + zip -FS %.2f s\n' \
  "$(med murno_unchanged)" "$(peer unchanged)"
