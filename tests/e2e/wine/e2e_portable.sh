#!/usr/bin/env bash
# The portable zip under Wine: unpacks it into a folder of its own, checks that it holds
# the program with everything it loads, and starts the program from there on a file,
# with nothing of the build's environment, until its window shows the file's name.
#
# Usage: tests/e2e/wine/e2e_portable.sh BUILD_DIR
#   BUILD_DIR is build-windows/, holding mirotype-*-win64.zip (scripts/windows).
#   Needs DISPLAY and a ready WINEPREFIX (see wine_env.bash), and unzip.
set -euo pipefail
# shellcheck source=tests/e2e/wine/wine_env.bash
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.bash" "$@"

zip=$(build_file 'mirotype-*-win64.zip' 'portable zip')
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM

# A folder name with a space and no relation to the build tree.
mkdir -p "$work/some folder"
unzip -q "$zip" -d "$work/some folder" || fail "cannot unpack $zip"
folder=$(find "$work/some folder" -mindepth 1 -maxdepth 1 -type d | head -n 1)
[[ -n $folder ]] || fail "the zip holds no folder"
for path in mirotype.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll \
    libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll \
    styles/qwindowsvistastyle.dll; do
    [[ -s $folder/$path ]] || fail "the zip lacks $path"
done
echo "ok: the zip holds the program, Qt, the plugins and the runtime"

file=$work/portable.txt
printf 'hello\r\n' >"$file"
"$wine" "$(windows_path "$folder/mirotype.exe")" "$(windows_path "$file")" >>"$program_log" 2>&1 &
pid=$!
window=$(find_window '^portable\.txt - Mirotype$')
echo "ok: the unpacked program shows 'portable.txt - Mirotype'"
file_exit "$window"
wait_for_exit "leaving the unpacked program"
echo "$e2e_name: PASS"
