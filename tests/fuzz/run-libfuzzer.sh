#!/usr/bin/env bash
# One short libFuzzer pass of one target from a fresh working corpus, so that every pass
# starts from the same seeds: run-libfuzzer.sh <binary> <work folder> <seed folder> <runs>
# A crash, a property broken, a leak or a run over 10 s fails the pass; the input that did
# it is left in the work folder as crash-*, leak-* or timeout-*.
set -euo pipefail
binary=$1 work=$2 seeds=$3 runs=$4
rm -rf "$work"
mkdir -p "$work/corpus"
exec "$binary" -runs="$runs" -seed=1 -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "$seeds"
