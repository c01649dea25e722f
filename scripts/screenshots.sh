#!/bin/sh
# Takes the screenshots in docs/ from the real window under Xvfb (xcb platform):
# at 100 %, on a 200 % screen, and with fonts at 144 dpi (Qt's scaling on,
# as the program starts, and off, where the window grows with the font).
set -e
cd "$(dirname "$0")/.."
scripts/deps.sh runtime
scripts/deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)" --target lumarel-shots
mkdir -p docs
# shoot SUFFIX [VARIABLE=VALUE...]
shoot() {
  suffix=$1
  shift
  env "$@" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" build/bin/lumarel-shots docs "$suffix"
}
shoot ""
shoot -scale200 QT_SCALE_FACTOR=2
shoot -fontdpi144 QT_FONT_DPI=144
shoot -fontdpi144-unscaled QT_FONT_DPI=144 QT_ENABLE_HIGHDPI_SCALING=0
ls docs
