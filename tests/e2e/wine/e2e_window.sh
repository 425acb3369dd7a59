#!/usr/bin/env bash
# End to end, the Windows program's real window under Wine: start it with a file named
# on the command line, check the title, type, save with Ctrl+S and check the file's
# bytes; type again, leave through File > Exit, answer the exit prompt from the keyboard
# and check that nothing was lost. Then start it through cmd on an unquoted path with two
# spaces, which opens and saves that file, and on a file named "-style", which Qt leaves
# to the program.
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

# --- the command line as the user typed it -----------------------------------------------

# wait_for_no_window TITLE_REGEX WHAT: until no visible window's title matches.
wait_for_no_window() {
    local deadline=$((SECONDS + kTimeout))
    while xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "$2: a window titled like '$1' is still there"
        sleep 0.2
    done
}

# An unquoted path with two spaces, as cmd passes it on: the file with both spaces opens
# and saves itself; the one with a single space is another file, left alone.
mkdir -p "$work/t d"
spaced="$work/t d/a  b.txt"
single="$work/t d/a b.txt"
printf 'kept\r\n' >"$spaced"
printf 'another file\r\n' >"$single"
"$build/wine-run" cmd /c "$(windows_path "$build/src/mirotype.exe") $(windows_path "$spaced")" \
    >>"$program_log" 2>&1 &
pid=$!
window=$(find_window '^a  b\.txt - Mirotype$')
focus "$window"
xdotool type --delay 25 'Typed line'
xdotool key Return ctrl+s
printf 'Typed line\r\nkept\r\n\r\n' >"$work/expected-spaced"
wait_for_bytes "$spaced" "$work/expected-spaced" "Ctrl+S on the file named with two spaces"
cmp -s "$single" <(printf 'another file\r\n') || fail "the file named with one space changed"
echo "ok: an unquoted path with two spaces opened and saved that file; the other is untouched"
file_exit "$window"
wait_for_no_window '^a  b\.txt - Mirotype$' "leaving the file named with two spaces"
wait "$pid" 2>/dev/null || true
pid=""

# A file named like an option of Qt's, in the folder the program starts in.
printf 'not an option\r\n' >"$work/-style"
cd "$work"
"$build/wine-run" "$build/src/mirotype.exe" -style >>"$program_log" 2>&1 &
pid=$!
cd - >/dev/null
window=$(find_window '^-style - Mirotype$')
echo "ok: 'mirotype.exe -style' opened the file named -style"
file_exit "$window"
wait_for_exit "leaving the file named -style"
echo "$e2e_name: PASS"
