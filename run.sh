#!/usr/bin/env bash
# Installs what is missing, builds the application (Release) into build/ and starts it.
# Arguments are passed to the program.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build" -j2
if [ -x "$here/build/bin/bulksms-gui" ]; then
    exec "$here/build/bin/bulksms-gui" "$@"
fi
exec "$here/build/bin/bulksms" "$@"
