#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then builds the core
# with AddressSanitizer + UndefinedBehaviorSanitizer and runs the core tests again, and the
# worker test under ThreadSanitizer. Set MURNO_SKIP_SANITIZERS=1 to stop after the normal run.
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
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs" -L core)
fi

# The backup worker's threads under ThreadSanitizer; only the worker test is built.
if [ "${MURNO_SKIP_SANITIZERS:-0}" != "1" ]; then
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMURNO_TSAN=ON \
        -DMURNO_GUI=OFF -DMURNO_BENCH=OFF -DMURNO_WERROR=ON
    cmake --build build-tsan -j "$jobs" --target backup_TFtpThread_test
    (cd build-tsan && TSAN_OPTIONS="halt_on_error=1" \
        ctest --output-on-failure -R '^backup_TFtpThread_test$')
fi
