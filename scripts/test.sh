#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (the fuzz targets among
# them, each for a fixed number of deterministic runs); then builds the core with
# AddressSanitizer + UndefinedBehaviorSanitizer and runs the core tests again, the worker
# test under ThreadSanitizer, and a short libFuzzer pass of every fuzz target.
# Set MURNO_SKIP_SANITIZERS=1 to stop after the normal run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
# Every build here treats warnings as errors. The demo builds in a folder of its own
# (build-demo), so its options never change this one.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURNO_GUI=ON -DMURNO_TESTS=ON \
    -DMURNO_BENCH=ON -DMURNO_ASAN=OFF -DMURNO_TSAN=OFF -DMURNO_WERROR=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

if [ "${MURNO_SKIP_SANITIZERS:-0}" != "1" ]; then
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMURNO_ASAN=ON \
        -DMURNO_GUI=OFF -DMURNO_BENCH=OFF -DMURNO_WERROR=ON
    cmake --build build-asan -j "$jobs"
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1 \
        LSAN_OPTIONS="suppressions=$PWD/../tests/lsan.supp:print_suppressions=0" \
        ctest --output-on-failure -j "$jobs" -L core)
fi

# The backup worker's threads (and the packing that runs beside the download) under
# ThreadSanitizer; only the worker tests are built.
if [ "${MURNO_SKIP_SANITIZERS:-0}" != "1" ]; then
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMURNO_TSAN=ON \
        -DMURNO_GUI=OFF -DMURNO_BENCH=OFF -DMURNO_WERROR=ON
    cmake --build build-tsan -j "$jobs" --target backup_run_TBackupRun_test \
        backup_run_TBackupRunPacking_test backup_archive_TArchiveStream_test backup_archive_TZipReadAlong_test
    (cd build-tsan && TSAN_OPTIONS="halt_on_error=1" ctest --output-on-failure \
        -R '^backup_(run_TBackupRun(Packing)?|archive_TArchiveStream|archive_TZipReadAlong)_test$')
fi

# Each fuzz target built with clang's libFuzzer, for a fixed number of runs from its seeds.
if [ "${MURNO_SKIP_SANITIZERS:-0}" != "1" ]; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++-14 -DMURNO_FUZZ=ON -DMURNO_GUI=OFF -DMURNO_TESTS=OFF \
        -DMURNO_BENCH=OFF -DMURNO_WERROR=ON
    cmake --build build-fuzz -j "$jobs"
    (cd build-fuzz && ctest --output-on-failure -j "$jobs" -L libfuzzer)
fi
