#!/usr/bin/env bash
# Restoring a site onto the host: `murno-backup --restore ARCHIVE --files-only` (streamed from
# the archive, temporary names renamed over their targets, times set with MFMT) into an empty
# folder of the local test FTP server, against `lftp mirror -R -P4` of the same files unpacked.
# Tools take turns; prints min and median wall time, CPU, peak memory (max RSS) and the FTP
# commands per file of each. Both results are compared with the site byte for byte.
# Not a test: figures only.
#
# Usage, from the repository root: bench/restore_bench.sh [build-dir] [runs]
# Environment: CACHE (/tmp/murno-restore-bench): the site and the work folders.
#              CONNECTIONS (4): the program's FtpConnections and lftp's --parallel.
#              FOLDERS (60), PER_FOLDER (50), BIG_FILES (10): the size of the generated site.
set -euo pipefail

src="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$src/build-bench}"
runs="${2:-3}"
CACHE="${CACHE:-/tmp/murno-restore-bench}"
CONNECTIONS="${CONNECTIONS:-4}"

for tool in lftp unzip /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
work="$CACHE/work"
rm -rf "$work"; mkdir -p "$work"
# shellcheck source=bench_lib.sh
. "$src/bench/bench_lib.sh"
build_target "$build" murno-backup
backup="$build/app/cli/murno-backup"

served="$CACHE/served"
rm -rf "$served"; mkdir -p "$served/site"
make_small_tree "$served/site" "${FOLDERS:-60}" "${PER_FOLDER:-50}" "${BIG_FILES:-10}" 10
files=$(find "$served/site" -type f | wc -l)
bytes=$(du -sb "$served/site" | cut -f1)

trap 'stop_ftp_server' EXIT
start_ftp_server --root "$served" --log "$work/commands.log"

config="$work/config"
export HOME="$work/home" XDG_DOCUMENTS_DIR="$work/home/Documents" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$config" "$XDG_DOCUMENTS_DIR"
"$backup" --config "$config" --set FtpAddress="127.0.0.1:$port"
"$backup" --config "$config" --set FtpUserName=bench
"$backup" --config "$config" --set FtpDir=/site/
"$backup" --config "$config" --set FtpConnections="$CONNECTIONS"
"$backup" --config "$config" --set TargetDir="$work/archives"
printf 'bench-pw\n' | "$backup" --config "$config" --set-password FtpPassword
"$backup" --config "$config" --quiet
archive=$(ls "$work/archives"/bench-*.zip)
unzip -q "$archive" -d "$work/unpacked"

commands_per_file() { awk -v f="$files" 'END { printf "%.2f", NR / f }' "$work/commands.log"; }
same_as_site() { diff -r "$served/site" "$1" > /dev/null || { echo "$2 differs from the site" >&2; exit 1; }; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
murno_walls="" murno_cpus="" murno_rss="" lftp_walls="" lftp_cpus="" lftp_rss=""
for _ in $(seq "$runs"); do
  rm -rf "$served/murno"; : > "$work/commands.log"
  read -r wall rss cpu <<< "$(measure "$backup" --config "$config" --quiet \
    --restore "$archive" --yes --files-only --to /murno/)"
  murno_walls+=" $wall"; murno_rss+=" $rss"; murno_cpus+=" $cpu"
  murno_cmds=$(commands_per_file)
  same_as_site "$served/murno" "the program's restore"

  rm -rf "$served/lftp"; : > "$work/commands.log"
  read -r wall rss cpu <<< "$(measure lftp -p "$port" -u bench,bench-pw -e \
    "set ftp:passive-mode on; set net:max-retries 1; mirror -R --parallel=$CONNECTIONS $work/unpacked /lftp; quit" \
    127.0.0.1)"
  lftp_walls+=" $wall"; lftp_rss+=" $rss"; lftp_cpus+=" $cpu"
  lftp_cmds=$(commands_per_file)
  same_as_site "$served/lftp" "lftp's upload"
done

echo "Site: $files files, $((bytes / 1048576)) MiB; loopback; $runs runs, tools taking turns; $(nproc) cores"
echo "Load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %8s %8s %8s %9s %9s\n' tool "min s" "median s" "cpu s" "peak MiB" "cmds/file"
row() {  # name walls cpus rss-list cmds
  printf '%-34s %8.2f %8.2f %8.2f %9.1f %9s\n' "$1" "$(echo "$2" | minimum)" "$(echo "$2" | median)" \
    "$(echo "$3" | median)" "$(echo "$(echo "$4" | maximum) / 1024" | bc -l)" "$5"
}
row "murno-backup --restore (P$CONNECTIONS)" "$murno_walls" "$murno_cpus" "$murno_rss" "$murno_cmds"
row "lftp mirror -R -P$CONNECTIONS" "$lftp_walls" "$lftp_cpus" "$lftp_rss" "$lftp_cmds"
printf 'murno / lftp, medians: %.2f\n' \
  "$(echo "$(echo "$murno_walls" | median) / $(echo "$lftp_walls" | median)" | bc -l)"
