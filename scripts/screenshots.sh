#!/usr/bin/env bash
# Renders the main window (empty and with 25 rows, at 1366x768, 1920x1080 and a
# small 1024x600 screen) and the recipient-list dialogs to PNG files, offscreen.
# Usage: scripts/screenshots.sh [OUTPUT_DIR] [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-"$here/build/screenshots"}
build=${2:-"$here/build"}
if [ ! -x "$build/bin/bulksms-gui" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j2 --target bulksms-gui
fi
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
QT_QPA_PLATFORM=offscreen BULKSMS_DATA_DIR="$data" "$build/bin/bulksms-gui" --screenshot "$out"
echo "screenshots in $out"
