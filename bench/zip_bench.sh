#!/usr/bin/env bash
# Packs one generated web-site tree with the program's packing step, `zip -r -6` and
# `7z a -tzip -mx=5`, and prints wall time, peak memory and archive size side by side.
# Usage: bench/zip_bench.sh [work folder] [runs per tool]
set -euo pipefail

src_dir="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-/tmp/murno-zip-bench}"
runs="${2:-3}"
build="$src_dir/build-bench"
tree="$work/tree"

cmake -S "$src_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURNO_GUI=OFF \
      -DMURNO_TESTS=OFF -DMURNO_BENCH=ON >/dev/null
cmake --build "$build" --target bench_zip_pack >/dev/null
packer="$build/bench/bench_zip_pack"

if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  mkdir -p "$tree"
  /usr/bin/python3 - "$tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(2024)
words = ("stránka obsah menu článek příspěvek uživatel nastavení obrázek galerie kontakt "
         "div span class id href src style script function return var const table row "
         "width height color margin padding font header footer section article").split()

def text(size):
    out, n = [], 0
    while n < size:
        line = " ".join(rnd.choice(words) for _ in range(rnd.randint(4, 14)))
        line = f'<p class="c{rnd.randint(0, 999)}">{line} {rnd.randint(0, 10**6)}</p>\n'
        out.append(line)
        n += len(line.encode())
    return "".join(out).encode()[:size]

# About 3,000 small text files in nested folders.
for a in range(20):
    for b in range(10):
        d = os.path.join(root, "www", f"sekce{a:02d}", f"pod{b}")
        os.makedirs(d, exist_ok=True)
        for c in range(15):
            ext = rnd.choice(["html", "php", "css", "js", "txt"])
            with open(os.path.join(d, f"soubor{c:02d}.{ext}"), "wb") as f:
                f.write(text(rnd.randint(300, 20000)))
# A few MiB-size binaries: pictures (incompressible) and documents (half compressible).
media = os.path.join(root, "www", "media")
os.makedirs(media, exist_ok=True)
for i in range(3):
    with open(os.path.join(media, f"foto{i}.jpg"), "wb") as f:
        f.write(rnd.randbytes(3 * 1024 * 1024))
for i in range(2):
    with open(os.path.join(media, f"dokument{i}.pdf"), "wb") as f:
        for _ in range(32):
            f.write(rnd.randbytes(32 * 1024) + text(32 * 1024))
# One 200 MiB database dump.
block = []
for i in range(20000):
    block.append(f"INSERT INTO `wp_posts` VALUES ({{id}}{i:05d},'"
                 + " ".join(rnd.choice(words) for _ in range(rnd.randint(5, 30)))
                 + f"','2024-{rnd.randint(1, 12):02d}-{rnd.randint(1, 28):02d}',{rnd.randint(0, 99999)});\n")
with open(os.path.join(root, "dump.sql"), "wb") as f:
    written, n = 0, 0
    while written < 200 * 1024 * 1024:
        rnd.shuffle(block)
        chunk = "".join(block).replace("{id}", str(n)).encode()
        chunk = chunk[: 200 * 1024 * 1024 - written]
        f.write(chunk)
        written += len(chunk)
        n += 1
PY
  touch "$tree/.complete"
fi
files=$(find "$tree" -type f ! -name .complete | wc -l)
bytes=$(du -sb --exclude=.complete "$tree" | cut -f1)
rm -f "$tree/.complete"; trap 'touch "$tree/.complete"' EXIT

# Runs a command under /usr/bin/time -v; prints "wall-seconds KiB cpu-seconds".
measure() {
  local log="$work/time.log"
  /usr/bin/time -v -o "$log" "$@" >/dev/null 2>&1
  local wall rss cpu
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log" |
         awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }')
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  cpu=$(awk -F': ' '/User time|System time/ {s += $2} END {print s}' "$log")
  echo "$wall $rss $cpu"
}

cat "$tree"/dump.sql >/dev/null  # warm the page cache for every tool alike
find "$tree" -type f -exec cat {} + >/dev/null

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A best_wall best_rss best_cpu size
tools=(murno zip 7z)
for run in $(seq "$runs"); do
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
    if [ -z "${best_wall[$tool]:-}" ] || awk "BEGIN{exit !($wall < ${best_wall[$tool]})}"; then
      best_wall[$tool]=$wall
    fi
    if [ -z "${best_cpu[$tool]:-}" ] || awk "BEGIN{exit !($cpu < ${best_cpu[$tool]})}"; then
      best_cpu[$tool]=$cpu
    fi
    if [ -z "${best_rss[$tool]:-}" ] || [ "$rss" -gt "${best_rss[$tool]}" ]; then
      best_rss[$tool]=$rss
    fi
  done
done
unzip -tq "$work/out-murno/bench-1_1_2025-0_00_00.zip" >/dev/null || { echo "murno archive fails unzip -t"; exit 1; }

echo "Tree: $files files, $((bytes / 1048576)) MiB; best of $runs runs (tools interleaved), highest peak RSS"
echo "Load average before: $load_before"
printf '%-22s %8s %10s %8s %14s %12s\n' tool "wall s" "wall/zip" "cpu s" "peak RSS MiB" "archive MiB"
for tool in "${tools[@]}"; do
  case $tool in
    murno) name="murno packer" ;; zip) name="zip -r -6" ;; 7z) name="7z a -tzip -mx=5" ;;
  esac
  printf '%-22s %8.2f %9.2fx %8.2f %14.1f %12.1f\n' "$name" "${best_wall[$tool]}" \
    "$(echo "${best_wall[$tool]} / ${best_wall[zip]}" | bc -l)" "${best_cpu[$tool]}" \
    "$(echo "${best_rss[$tool]} / 1024" | bc -l)" "$(echo "${size[$tool]} / 1048576" | bc -l)"
done
