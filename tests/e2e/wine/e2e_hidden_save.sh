#!/usr/bin/env bash
# End to end, as a user would: a file made Hidden with Windows' attrib is opened in the
# Windows program under Wine, edited and saved with Ctrl+S, edited again and saved
# through the exit prompt. It is still Hidden afterwards, holds the text byte for byte,
# and nothing else is left in its folder.
#
# Usage: tests/e2e/wine/e2e_hidden_save.sh BUILD_DIR
#   BUILD_DIR is build-windows/, holding src/mirotype.exe and wine-run, which gives the
#   program the build's Qt. Needs DISPLAY and a ready WINEPREFIX (see wine_env.bash).
set -euo pipefail
# shellcheck source=tests/e2e/wine/wine_env.bash
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.bash" "$@"

build=$(cd "$1" && pwd)
[[ -f $build/src/mirotype.exe ]] || fail "no program at $build/src/mirotype.exe"
[[ -x $build/wine-run ]] || fail "no $build/wine-run (configure the tree with qt-cmake)"

folder="$work/documents"
mkdir "$folder"
file="$folder/hidden notes.txt"
name=${file##*/}
printf 'kept\r\n' >"$file"

# attributes FILE: the letters attrib shows for the file (A, H, S, R...).
attributes() {
    local line
    line=$("$wine" attrib "$(windows_path "$1")" 2>/dev/null | tr -d '\r') || true
    line=${line%%Z:*}
    echo "${line// /}"
}

"$wine" attrib +h "$(windows_path "$file")" >/dev/null 2>&1 || true
[[ $(attributes "$file") == *H* ]] ||
    fail "attrib +h did not make the file Hidden (attributes '$(attributes "$file")')"
echo "ok: the file is Hidden (attributes $(attributes "$file"))"

"$build/wine-run" "$build/src/mirotype.exe" "$(windows_path "$file")" >>"$program_log" 2>&1 &
pid=$!
window=$(find_window "$(title_of "$file")")
type_save_and_exit "$window" "$file" "$work" 25

[[ $(attributes "$file") == *H* ]] ||
    fail "after the saves the file is no longer Hidden (attributes '$(attributes "$file")')"
echo "ok: still Hidden after both saves (attributes $(attributes "$file"))"
others=$(ls -A "$folder" | grep -v -x -F "$name" || true)
[[ -z $others ]] || fail "left in the folder besides the file: $others"
echo "ok: nothing else in its folder"
echo "$e2e_name: PASS"
