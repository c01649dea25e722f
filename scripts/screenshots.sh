#!/bin/sh
# Takes the screenshots in docs/ from the real window under Xvfb (xcb platform).
set -e
cd "$(dirname "$0")/.."
scripts/deps.sh runtime
scripts/deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)" --target lumarel-shots
mkdir -p docs
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" build/bin/lumarel-shots docs
ls docs
