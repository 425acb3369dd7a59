#!/usr/bin/env bash
# The Windows installer under Wine: installs it silently, checks what it put in place
# (the program with its DLLs and plugins, the Start-menu shortcut, the uninstaller and
# the "Open with" entry for .txt files), starts the installed program on a file and
# checks the window title, leaves it, uninstalls silently and checks that all is gone.
#
# Usage: tests/e2e/wine/e2e_installer.sh BUILD_DIR
#   BUILD_DIR is build-windows/, holding mirotype-*-win64-setup.exe (scripts/windows).
#   Needs DISPLAY and a ready WINEPREFIX (see wine_env.bash); the installed program
#   runs with nothing of the build's environment, as on a user's machine.
set -euo pipefail
# shellcheck source=tests/e2e/wine/wine_env.bash
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.bash" "$@"

setup=$(build_file 'mirotype-*-win64-setup.exe' installer)
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM

install_dir="$WINEPREFIX/drive_c/Program Files/Mirotype"
app_key='HKLM\Software\Classes\Applications\mirotype.exe'

# registry_has KEY TEXT: reg.exe lists TEXT under KEY.
registry_has() {
    timeout 60 "$wine" reg query "$1" 2>/dev/null | tr -d '\r' | grep -qF "$2"
}

shortcuts() {
    find "$WINEPREFIX/drive_c" -iname 'Mirotype.lnk' 2>/dev/null
}

# --- install ---------------------------------------------------------------------------

timeout 180 "$wine" "$setup" /S >>"$program_log" 2>&1 || fail "the silent install failed"
for path in mirotype.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll \
    libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll \
    styles/qwindowsvistastyle.dll Uninstall.exe; do
    [[ -s $install_dir/$path ]] || fail "the installer did not put $path in place"
done
echo "ok: installed the program, Qt, the plugins, the runtime and the uninstaller"
[[ -n $(shortcuts) ]] || fail "no Start-menu shortcut"
echo "ok: Start-menu shortcut $(shortcuts | sed "s|^$WINEPREFIX/||")"
registry_has "$app_key\\SupportedTypes" ".txt" || fail "no SupportedTypes .txt for mirotype.exe"
registry_has "$app_key\\shell\\open\\command" 'mirotype.exe" "%1"' ||
    fail "no open command for mirotype.exe"
registry_has 'HKLM\Software\Classes\.txt\OpenWithList' "mirotype.exe" ||
    fail "mirotype.exe is not in the .txt files' Open with list"
echo "ok: \"Open with\" entry for .txt files"

# --- run the installed program on a file -------------------------------------------------

file=$work/installed.txt
printf 'hello\r\n' >"$file"
"$wine" "C:\\Program Files\\Mirotype\\mirotype.exe" "$(windows_path "$file")" \
    >>"$program_log" 2>&1 &
pid=$!
window=$(find_window '^installed\.txt - Mirotype$')
echo "ok: the installed program shows 'installed.txt - Mirotype'"
file_exit "$window"
wait_for_exit "leaving the installed program"

# --- uninstall ---------------------------------------------------------------------------

timeout 120 "$wine" "C:\\Program Files\\Mirotype\\Uninstall.exe" /S >>"$program_log" 2>&1 ||
    fail "the silent uninstall failed"
# The uninstaller runs from a copy of itself and returns at once: wait for its work.
gone() {
    [[ ! -e $install_dir/mirotype.exe && ! -e $install_dir/Uninstall.exe && -z $(shortcuts) ]]
}
wait_until "the uninstall removed the program, the uninstaller and the shortcut" gone
! registry_has "$app_key\\SupportedTypes" ".txt" || fail "the uninstall left the Open with entry"
! registry_has 'HKLM\Software\Classes\.txt\OpenWithList' "mirotype.exe" ||
    fail "the uninstall left mirotype.exe in the Open with list"
echo "ok: uninstalled: program, shortcut and registry entries are gone"
echo "$e2e_name: PASS"
