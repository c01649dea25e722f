#!/bin/sh
# Installs what is missing, builds and runs the test suite.
#   ./test.sh             Release build in build/
#   ./test.sh --sanitize  AddressSanitizer + UBSan build in build-sanitize/
#   ./test.sh --qt6       Release build with Qt 6 in build-qt6/
set -e
cd "$(dirname "$0")"
dir=build
flags="-DCMAKE_BUILD_TYPE=Release"
qt=""
case "$1" in
  --sanitize)
    dir=build-sanitize
    flags="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMAREL_SANITIZE=ON"
    # glib and fontconfig keep caches for the whole process; those are not our leaks.
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ;;
  --qt6)
    dir=build-qt6
    flags="-DCMAKE_BUILD_TYPE=Release -DLUMAREL_QT_MAJOR=6"
    qt=qt6
    ;;
esac
scripts/deps.sh test $qt
command -v xvfb-run >/dev/null || echo "xvfb-run not found: the end-to-end window test is skipped"
cmake -S . -B "$dir" $flags -DBUILD_TESTING=ON
cmake --build "$dir" -j"$(nproc)"
cd "$dir" && ctest --output-on-failure -j2
