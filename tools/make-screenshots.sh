#!/bin/sh
# Renders the README's screenshots into docs/: the main window with rows, the
# connection wizard's device window and the progress window during a run on
# simulated modems. Needs a built bulksms-gui (default build/bin/bulksms-gui, or the
# first argument) built with the simulator (the test build and ./run.sh's build are).
# Renders offscreen; with FORCE_XVFB=1 under xvfb-run instead (real X11 font rendering).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
gui=${1:-$root/build/bin/bulksms-gui}
[ -x "$gui" ] || { echo "make-screenshots: no program at $gui (build it first)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export BULKSMS_DATA_DIR="$work/data" # never the user's stores

if [ "${FORCE_XVFB:-0}" = 1 ]; then
    xvfb-run -a -s "-screen 0 1920x1080x24" "$gui" --screenshot "$work/shots" 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
else
    QT_QPA_PLATFORM=offscreen "$gui" --screenshot "$work/shots" 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
fi

mkdir -p "$root/docs"
# Source image, then the name in docs/.
for pair in main_rows25_1366x768:main-window wizard_devices:wizard progress_running:progress; do
    from="$work/shots/${pair%%:*}.png"
    to="$root/docs/${pair#*:}.png"
    [ -f "$from" ] || { echo "make-screenshots: $from was not rendered" >&2; cat "$work/log" >&2; exit 1; }
    cp "$from" "$to"
    echo "$to ($(wc -c <"$to") bytes)"
done
