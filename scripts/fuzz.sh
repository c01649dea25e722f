#!/bin/sh
# Feeds N damaged inputs (default 1000) to the real jobs under AddressSanitizer
# and UBSan. A fault prints its seed and command line; its input is kept in
# build-sanitize/fuzz-found/SEED/ (copy it to tests/fuzz-cases/ to replay it
# on every test run). Without SEED each campaign starts somewhere new.
#   scripts/fuzz.sh [N [SEED]]
set -e
cd "$(dirname "$0")/.."
scripts/deps.sh test
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LC_ALL=C.UTF-8
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMAREL_SANITIZE=ON -DBUILD_TESTING=ON
cmake --build build-sanitize -j"$(nproc)" --target fuzz_jobs lumarel-bench
exec build-sanitize/bin/fuzz_jobs "${1:-1000}" "${2:-$(date +%s)}" build-sanitize/fuzz-found
