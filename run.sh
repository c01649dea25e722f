#!/bin/sh
# Installs what is missing, builds a Release build in build/ and starts Lumarel.
set -e
cd "$(dirname "$0")"
scripts/deps.sh runtime
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build -j"$(nproc)" --target lumarel
exec build/bin/lumarel "$@"
