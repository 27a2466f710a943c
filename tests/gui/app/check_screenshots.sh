#!/bin/sh
# bulksms-gui --screenshot renders every window, the wizard's windows and the
# progress window during a simulated run included, as PNG files of the windows' sizes.
set -eu
gui=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
BULKSMS_DATA_DIR="$work/data" QT_QPA_PLATFORM=offscreen "$gui" --screenshot "$work/shots" 2>"$work/log" \
    || { cat "$work/log" >&2; exit 1; }
status=0
for name in main_rows25_1366x768 wizard_steps wizard_devices wizard_no_device wizard_selected_device_details \
            progress_running dialog_interrupted_run dialog_interrupted_run_rows; do
    file="$work/shots/$name.png"
    if [ ! -s "$file" ] || [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
        echo "not rendered: $name.png" >&2
        status=1
    elif ! grep -q "^wrote .*/$name.png" "$work/log"; then
        echo "not reported: $name.png" >&2
        status=1
    fi
done
exit $status
