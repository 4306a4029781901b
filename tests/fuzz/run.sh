#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while (default 20 s each,
# FUZZ_SECONDS=N to change). A crash or sanitizer report fails the run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQUELVANE_BUILD_UI=OFF -DQUELVANE_BUILD_BENCH=OFF -DQUELVANE_BUILD_FUZZ=ON \
    -DQUELVANE_FUZZ_SECONDS="${FUZZ_SECONDS:-20}"
cmake --build "$build" --target s7_reply_fuzz modbus_reply_fuzz register_map_fuzz artisan_import_fuzz -j "${JOBS:-2}"
cmake --build "$build" --target fuzz_smoke
