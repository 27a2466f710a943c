#!/bin/bash
# The long crash test of the run database, outside CI: `bulksms send` killed with
# SIGKILL at random moments and taken up again with --resume, until the list is done;
# then the same with the modems' process killed. Judged by the simulators' delivery
# logs: no number twice, no row lost, no torn sent-items line.
#
#   tests/soak/crash_resume.sh [BUILD_DIR]     (default build-test, as ./test.sh makes it)
#
# Sizes: KILLS (200), ROWS (2000), MODEMS (4), MODEM_KILLS (20), MODEM_ROWS (400),
# SEED (random).
# A run takes about half an hour at product pacing. The figures are the lines that
# start with "crash-resume:" and "modem kills:".
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-test}
binary="$build/bin/test_crash_resume"
if [ ! -x "$binary" ]; then
    echo "build $binary first: cmake --build $build --target test_crash_resume" >&2
    exit 2
fi
# The programs run from a copy, so a rebuild during the soak does not change them.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp "$binary" "$build/bin/bulksms" "$build/bin/modemsim" "$copy/"
export BULKSMS_CRASH_BIN=$copy
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export BULKSMS_CRASH_KILLS=${KILLS:-200}
export BULKSMS_CRASH_ROWS=${ROWS:-2000}
export BULKSMS_CRASH_MODEMS=${MODEMS:-4}
export BULKSMS_CRASH_MODEM_KILLS=${MODEM_KILLS:-20}
export BULKSMS_CRASH_MODEM_ROWS=${MODEM_ROWS:-400}
export BULKSMS_CRASH_SEED=${SEED:-$RANDOM$RANDOM}
echo "seed $BULKSMS_CRASH_SEED"
"$copy/test_crash_resume" --gtest_filter='CrashResume.Killed*'
