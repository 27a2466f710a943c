#!/usr/bin/env bash
# Installs what is missing, builds the application (Release) into build/ and starts it.
# Arguments are passed to the program.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build" -j2
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    exec "$here/build/bin/bulksms-gui" "$@"
fi
# No desktop to show a window on (a server, a CI box): the command-line front end.
echo "run.sh: no display found (DISPLAY/WAYLAND_DISPLAY unset); running the command-line front end" >&2
exec "$here/build/bin/bulksms" "$@"
