#!/usr/bin/env bash
# End to end, the Windows program's real window under Wine: start it with a file named
# on the command line, check the title, type, save with Ctrl+S and check the file's
# bytes; type again, leave through File > Exit, answer the exit prompt from the keyboard
# and check that nothing was lost.
#
# Usage: tests/e2e/wine/e2e_window.sh BUILD_DIR
#   BUILD_DIR is build-windows/, holding src/mirotype.exe and wine-run, which gives the
#   program the build's Qt. Needs DISPLAY and a ready WINEPREFIX (see wine_env.bash).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.bash"

[[ $# -eq 1 && -d $1 ]] || {
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
}
build=$(cd "$1" && pwd)
[[ -f $build/src/mirotype.exe ]] || fail "no program at $build/src/mirotype.exe"
[[ -x $build/wine-run ]] || fail "no $build/wine-run (configure the tree with qt-cmake)"

work=$(mktemp -d)
pid=""
cleanup() {
    [[ -z $pid ]] || kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
program_log=$work/program.log

file="$work/e2e notes.txt"
name=${file##*/}
printf 'kept\r\n' >"$file"

# --- 1. start with a file, type, save -------------------------------------------------------

"$build/wine-run" "$build/src/mirotype.exe" "$(windows_path "$file")" >>"$program_log" 2>&1 &
pid=$!
window=$(find_window "^${name//./\\.} - Mirotype\$")
[[ $(xdotool getwindowname "$window") == "$name - Mirotype" ]] ||
    fail "the title is '$(xdotool getwindowname "$window")', expected '$name - Mirotype'"
echo "ok: title '$name - Mirotype'"

focus "$window"
xdotool type --delay 25 'Typed line'
xdotool key Return
xdotool key ctrl+s
# Typed at the caret, which stands at the start; Enter makes CR LF; the file is the
# text and one CR LF more.
printf 'Typed line\r\nkept\r\n\r\n' >"$work/expected-1"
wait_for_bytes "$file" "$work/expected-1" "Ctrl+S"
echo "ok: Ctrl+S wrote the text and one CR LF, byte for byte"

# --- 2. change the text again and leave through the exit prompt -------------------------------

xdotool type --delay 25 'more '
file_exit "$window"
prompt=$(find_window '^Mirotype - Exit')
focus "$prompt"
xdotool key Return # Yes, the default button: save, then end
printf 'Typed line\r\nmore kept\r\n\r\n' >"$work/expected-2"
wait_for_bytes "$file" "$work/expected-2" "Yes at the exit prompt"
wait_for_exit "$pid" "leaving with File > Exit"
pid=""
echo "ok: the exit prompt's Yes saved the change and the program ended"
echo "$script_name: PASS"
