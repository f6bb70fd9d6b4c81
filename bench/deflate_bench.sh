#!/usr/bin/env bash
# zlib against libdeflate on the small files of a reference-like site (or of the folder given):
# builds bench_deflate_small and runs it once; it prints MB/s (one thread, best of RUNS passes)
# and compressed size against zlib level 6, after checking that every stream inflates back.
# Usage: [RUNS=3] [CACHE=folder for the generated site] bench/deflate_bench.sh [folder]
set -euo pipefail

src_dir="$(cd "$(dirname "$0")/.." && pwd)"
build="$src_dir/build-bench"
cache="${CACHE:-/tmp/murno-deflate-bench}"
tree="${1:-$cache/tree}"

cmake -S "$src_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURNO_GUI=OFF \
      -DMURNO_TESTS=OFF -DMURNO_BENCH=ON >/dev/null
cmake --build "$build" --target bench_deflate_small >/dev/null

# The generated site is made once and marked complete; its own folder by default, since
# backup_bench.sh takes the marker away from its tree while it runs.
if [ $# -eq 0 ] && [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  mkdir -p "$tree"
  /usr/bin/python3 "$src_dir/bench/make_site.py" "$tree"
  touch "$tree/.complete"
fi

echo "load: $(uptime)"
"$build/bench/bench_deflate_small" "$tree" "${RUNS:-3}"
echo "load: $(uptime)"
