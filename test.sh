#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-test/ and runs every test through ctest.
# Arguments are passed to ctest (for example -R pdu).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/scripts/install-deps.sh"

# The libFuzzer targets need clang; ctest runs each for a few seconds as a smoke test.
fuzz_dir=""
if command -v clang++ >/dev/null 2>&1; then
    fuzz_dir="$here/build-fuzz"
    CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DBULKSMS_FUZZ=ON -DBULKSMS_BUILD_GUI=OFF -DBULKSMS_BUILD_TESTS=OFF \
        -DBULKSMS_BUILD_TOOLS=OFF -DBULKSMS_BUILD_CLI=OFF >/dev/null
    cmake --build "$fuzz_dir" -j2
fi

build="$here/build-test"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DBULKSMS_SANITIZE=ON -DBULKSMS_BUILD_TESTS=ON -DBULKSMS_BUILD_BENCH=ON \
    -DBULKSMS_FUZZ_DIR="$fuzz_dir" >/dev/null
cmake --build "$build" -j2

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure -j2 --timeout 600 "$@"
