#!/bin/bash
# The long status-report test, outside CI: 32 simulated modems of the three routing
# kinds (direct +CDS, +CDSI in SIM storage, refused direct routing in text mode) send
# 10,000 messages asking for reports, with lost, duplicated, late and still-trying
# reports and STOP replies; every report that reached a modem must find its row, none
# another row. The figures are the line that starts with "reports:".
#
#   tests/soak/reports.sh [BUILD_DIR]     (default build-test); MODEMS (32), ROWS (10000)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-test}
binary="$build/bin/test_reports"
if [ ! -x "$binary" ]; then
    echo "build $binary first: cmake --build $build --target test_reports" >&2
    exit 2
fi
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export BULKSMS_REPORTS_MODEMS=${MODEMS:-32}
export BULKSMS_REPORTS_ROWS=${ROWS:-10000}
exec "$binary" --gtest_filter='Reports.EveryReportFindsItsRowAndAStopReplyOptsOut'
