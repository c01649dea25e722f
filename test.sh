#!/bin/sh
# Installs what is missing, builds and runs the test suite.
#   ./test.sh             Release build in build/
#   ./test.sh --sanitize  AddressSanitizer + UBSan build in build-sanitize/
#   ./test.sh --qt6       Release build with Qt 6 in build-qt6/
#   ./test.sh --tsan      ThreadSanitizer build in build-tsan/: the tests of the
#                         threaded parts only (ctest label "threads")
set -e
cd "$(dirname "$0")"
dir=build
flags="-DCMAKE_BUILD_TYPE=Release"
qt=""
target=""
label=""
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
  --tsan)
    dir=build-tsan
    flags="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMAREL_TSAN=ON"
    target="--target thread_tests"
    label="-L threads"
    # The libraries are built without ThreadSanitizer: their own calls to
    # malloc, memcpy and the like are not checked (ignore_noninstrumented_modules);
    # tests/tsan.supp lists what else is theirs.
    export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp ignore_noninstrumented_modules=1 second_deadlock_stack=1 history_size=4"
    # A test function runs several times slower than QtTest's 5 minutes allow for.
    export QTEST_FUNCTION_TIMEOUT=1200000
    ;;
esac
scripts/deps.sh test $qt
command -v xvfb-run >/dev/null || echo "xvfb-run not found: the end-to-end window test is skipped"
cmake -S . -B "$dir" $flags -DBUILD_TESTING=ON
cmake --build "$dir" -j"$(nproc)" $target
cd "$dir" && ctest --output-on-failure -j2 $label
