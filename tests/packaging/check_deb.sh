#!/usr/bin/env bash
# check_deb.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
cd "$build"
cmake --build . --target bulksms_man >/dev/null
cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/bulksms_*.deb)
root="$work/root"
dpkg-deb -x "$deb" "$root"
fail=0
need() { [ -e "$root/$1" ] || { echo "missing in package: $1"; fail=1; }; }
need usr/bin/bulksms
need usr/share/man/man1/bulksms.1.gz
need usr/share/applications/bulksms.desktop
need usr/share/icons/hicolor/scalable/apps/bulksms.svg
for s in 16 32 48 64 128 256; do need usr/share/icons/hicolor/${s}x${s}/apps/bulksms.png; done
need etc/udev/rules.d/60-bulksms-modems.rules
need usr/share/doc/bulksms/README.md
if [ -e "$build/bin/bulksms-gui" ]; then need usr/bin/bulksms-gui; fi
if [ -e "$build/bin/modemsim" ]; then need usr/bin/modemsim; fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in *libqt6core6*) ;; *) echo "Depends does not name Qt's core library"; fail=1 ;; esac
dpkg-deb -e "$deb" "$work/control"
grep -qx /etc/udev/rules.d/60-bulksms-modems.rules "$work/control/conffiles" \
    || { echo "the rule file is not a conffile"; fail=1; }

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/bulksms.desktop" || fail=1
fi
man=$(zcat "$root/usr/share/man/man1/bulksms.1.gz")
grep -q 'identify' <<<"$man" \
    || { echo "manual page lacks the commands"; fail=1; }
# Whole outputs first: grep -q stops reading early, and under pipefail the writer's
# broken pipe would read as a failure.
help=$("$root/usr/bin/bulksms" --help) || fail=1
grep -q '^usage: bulksms' <<<"$help" || { echo "bulksms --help failed"; fail=1; }
version=$("$root/usr/bin/bulksms" --version) || fail=1
grep -q '^bulksms [0-9]' <<<"$version" || { echo "bulksms --version failed"; fail=1; }
[ $fail -eq 0 ] && echo "package ok: $(basename "$deb")"
exit $fail
