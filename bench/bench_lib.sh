# shellcheck shell=bash
# Pieces the benchmark scripts share; sourced, never run. The caller sets `src` (the
# repository root) and `work` (its scratch folder) before using them.
# shellcheck disable=SC2154  # src and work are the caller's

# Builds one benchmark target. A new build folder is configured for benchmarks (Release, no
# tests); an existing one (a test build passed in) keeps its settings and only gets the
# benchmarks, and the window when GUI is ON, switched on when the target is missing.
# Usage: build_target BUILD-DIR TARGET [GUI: ON|OFF]
build_target() {
  local build=$1 target=$2 gui=${3:-OFF}
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURNO_GUI="$gui" \
      -DMURNO_TESTS=OFF -DMURNO_BENCH=ON > /dev/null
  elif ! cmake --build "$build" --target "$target" > /dev/null 2>&1; then
    local switches=(-DMURNO_BENCH=ON)
    [ "$gui" = ON ] && switches+=(-DMURNO_GUI=ON)
    cmake -S "$src" -B "$build" "${switches[@]}" > /dev/null
  fi
  cmake --build "$build" --target "$target" > /dev/null
}

# Writes FOLDERS folders (grouped PER_GROUP to a parent) of PER_FOLDER random small .php files
# and BIG_FILES binaries of 1-3 MiB into a folder; the same arguments give the same bytes.
# Usage: make_small_tree DIR FOLDERS PER_FOLDER BIG_FILES PER_GROUP
make_small_tree() {
  /usr/bin/python3 - "$@" <<'PY'
import os, random, sys
root, folders, per, big, group = sys.argv[1], *map(int, sys.argv[2:6])
rnd = random.Random(7)
for f in range(folders):
    d = os.path.join(root, "dir%02d" % (f // group), "sub%03d" % f)
    os.makedirs(d, exist_ok=True)
    for i in range(per):
        with open(os.path.join(d, "file%03d.php" % i), "wb") as out:
            out.write(rnd.randbytes(rnd.randint(100, 4000)))
for b in range(big):
    with open(os.path.join(root, "big%d.bin" % b), "wb") as out:
        out.write(rnd.randbytes((1 + b % 3) * 1024 * 1024))
PY
}

# shellcheck source=../scripts/lib/servers.sh
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/servers.sh"

# Starts the test FTP server (user "bench", password "bench-pw") with the switches given,
# waits until it listens and sets server_pid and port; stop_ftp_server ends it.
ftp_server_pid=""
start_ftp_server() {
  start_server "$work/server" /usr/bin/python3 "$src/tests/servers/ftp_server.py" \
    --user bench --password bench-pw "$@"
  ftp_server_pid=$server_pid
}
stop_ftp_server() {
  [ -z "$ftp_server_pid" ] || stop_server "$ftp_server_pid"
  ftp_server_pid=""
}

# Runs a command under /usr/bin/time -v; prints "wall-seconds peak-KiB cpu-seconds".
measure() {
  local log="$work/time.log"
  /usr/bin/time -v -o "$log" "$@" > "$work/tool.out" 2>&1 || { cat "$work/tool.out" >&2; return 1; }
  local wall rss cpu
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log" |
         awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }')
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  cpu=$(awk -F': ' '/User time|System time/ {s += $2} END {print s}' "$log")
  echo "$wall $rss $cpu"
}

# Figures of a space-separated list of numbers on standard input.
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
minimum() { tr ' ' '\n' | grep -v '^$' | sort -g | head -1; }
maximum() { tr ' ' '\n' | grep -v '^$' | sort -g | tail -1; }

# The distant link of ../shared/wan-link (30 ms round trip between two namespaces): brought up
# unless it is up already; wan_link_down takes it down only when wan_link_up brought it up
# and KEEP_LINK is not 1. WAN names the link's folder.
WAN="${WAN:-$src/../shared/wan-link}"
[ -d "$WAN" ] || WAN="$src/../../shared/wan-link"  # a git worktree sits one level deeper
# shellcheck disable=SC2034  # used by the scripts that source this
SERVER_IP=10.231.1.1
link_ours=0
wan_link_up() {
  if ip netns list | grep -q '^murno-srv'; then
    echo "wan-link already up: using it as it is"
  else
    "$WAN/up.sh" > /dev/null
    link_ours=1
  fi
}
wan_link_down() {
  if [ "$link_ours" -eq 1 ] && [ "${KEEP_LINK:-0}" -eq 0 ]; then "$WAN/down.sh" > /dev/null 2>&1 || true; fi
}
