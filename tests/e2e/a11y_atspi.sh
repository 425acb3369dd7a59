#!/usr/bin/env bash
# The editor read through AT-SPI, as a screen reader reads it: in a D-Bus session of its
# own, a11y_atspi.py starts the accessibility bus and the program, types into it and
# reads back the document's text and the "Line N" panel.
#
# Needs an X display (scripts/test runs it under xvfb-run -a), xdotool, dbus-run-session
# (dbus), the AT-SPI bus (at-spi2-core) and pyatspi (python3-pyatspi). Skips with exit
# status 0, saying why, when any of them is missing.
#
# Usage: tests/e2e/a11y_atspi.sh [BUILD_DIR]   (default: build/ of this checkout)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-$here/../../build}
program=$build/src/mirotype

skip() {
    echo "SKIP a11y_atspi: $*"
    exit 0
}

if [[ ! -x $program ]]; then
    echo "a11y_atspi: $program is missing: build the program first" >&2
    exit 1
fi
[[ -n ${DISPLAY:-} ]] || skip "no X display (run it under xvfb-run -a)"
command -v xdotool >/dev/null || skip "xdotool is missing"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is missing (Debian package dbus)"
command -v dbus-send >/dev/null || skip "dbus-send is missing (Debian package dbus)"

# The system's Python has the Debian module; another python3 first on PATH may not.
python=""
for candidate in /usr/bin/python3 python3; do
    if command -v "$candidate" >/dev/null && "$candidate" -c 'import pyatspi' 2>/dev/null; then
        python=$candidate
        break
    fi
done
[[ -n $python ]] || skip "pyatspi cannot be imported (Debian package python3-pyatspi)"

exec dbus-run-session -- "$python" "$here/a11y_atspi.py" "$program"
