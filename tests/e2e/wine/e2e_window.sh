#!/usr/bin/env bash
# End to end, the Windows program's real window under Wine: start it with a file named
# on the command line, check the title, type, save with Ctrl+S and check the file's
# bytes; type again, leave through File > Exit, answer the exit prompt from the keyboard
# and check that nothing was lost; start it again without a file and leave through the
# menu bar from F10.
#
# Usage: tests/e2e/wine/e2e_window.sh BUILD_DIR
#   BUILD_DIR is build-windows/, holding src/mirotype.exe and wine-run, which gives the
#   program the build's Qt. Needs DISPLAY and a ready WINEPREFIX (see wine_env.bash).
set -euo pipefail
# shellcheck source=tests/e2e/wine/wine_env.bash
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.bash" "$@"

build=$(cd "$1" && pwd)
[[ -f $build/src/mirotype.exe ]] || fail "no program at $build/src/mirotype.exe"
[[ -x $build/wine-run ]] || fail "no $build/wine-run (configure the tree with qt-cmake)"

file="$work/e2e notes.txt"
name=${file##*/}
printf 'kept\r\n' >"$file"

# --- start with a file, type, save, type again and leave through the exit prompt ---------

"$build/wine-run" "$build/src/mirotype.exe" "$(windows_path "$file")" >>"$program_log" 2>&1 &
pid=$!
window=$(find_window "^${name//./\\.} - Mirotype\$")
[[ $(xdotool getwindowname "$window") == "$name - Mirotype" ]] ||
    fail "the title is '$(xdotool getwindowname "$window")', expected '$name - Mirotype'"
echo "ok: title '$name - Mirotype'"

type_save_and_exit "$window" "$file" "$work" 25

# --- F10 takes the menu bar: File's title selected, Enter opens it, x is Exit ----------

"$build/wine-run" "$build/src/mirotype.exe" >>"$program_log" 2>&1 &
pid=$!
window=$(find_window '^Untitled - Mirotype$')
menu_bar_exit "$window"
wait_for_exit "leaving through F10, Enter and x, with nothing to save"
echo "ok: F10 opened the menu bar with File selected, and Enter and x left through File > Exit"
echo "$e2e_name: PASS"
