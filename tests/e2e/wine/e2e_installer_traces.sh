#!/usr/bin/env bash
# The Windows installer leaves no traces: the registry (HKLM and HKCU, exported with
# reg.exe) and the files of the prefix's drive C are taken before the install, after it
# and after the uninstall. The install adds exactly the expected keys and values (the
# list of installed programs with InstallLocation, EstimatedSize in KiB and NoModify and
# NoRepair as DWORD 1; the "Open with" entry; the installation folder's key) and files;
# the uninstall leaves the registry and the files as they were before.
#
# Usage: tests/e2e/wine/e2e_installer_traces.sh BUILD_DIR
#   BUILD_DIR is build-windows/, holding mirotype-*-win64-setup.exe (scripts/windows).
#   Needs DISPLAY and a ready WINEPREFIX (see wine_env.bash) in which Mirotype is not
#   installed; the program is not started, so that nothing but the installer writes.
set -euo pipefail
# shellcheck source=tests/e2e/wine/wine_env.bash
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.bash" "$@"

setup=$(build_file 'mirotype-*-win64-setup.exe' installer)
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM
# Wine's own menu builder would copy the shortcuts to this machine's desktop menus: not
# the installer's doing, and not a Windows user's either.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"

install_dir="$WINEPREFIX/drive_c/Program Files/Mirotype"
[[ ! -e $install_dir ]] || fail "Mirotype is installed in this prefix already"

# What Wine itself changes while any program runs, and so is no trace of the installer:
# - the devices' keys (classes, the device tree, video, the current hardware profile's
#   video modes, the Hardware key's device map), which its display driver writes afresh
#   whenever it starts, as Windows makes them at every start;
# - the count of the service manager's starts (ServiceCurrent), which goes up whenever
#   Wine starts its services again;
# - the system parameters Wine keeps for the session (Temporary System Parameters),
#   which it writes and clears as its programs start and end;
# - the queue of renames for the next start (PendingFileRenameOperations), where an
#   earlier uninstall asked for its temporary copy to be deleted, and which Wine empties
#   whenever it starts again.
readonly kWineNoise='^(HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\(Control\\(Class|Video|DeviceClasses|ServiceCurrent)|Enum)|HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current|HKEY_LOCAL_MACHINE\\Hardware\\DEVICEMAP\\VIDEO|HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters)(\\|\||$)|^HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\|"PendingFileRenameOperations"='

# registry STEP: the registry as sorted lines, "KEY" for a key and "KEY|NAME=DATA" for a
# value, each value's data joined onto one line; Wine's noise left out.
registry() {
    local hive out=$work/$1.registry
    : >"$out"
    for hive in HKLM HKCU; do
        timeout 120 "$wine" reg export "$hive" "$(windows_path "$work/$1-$hive.reg")" /y \
            >>"$program_log" 2>&1 || fail "$1: reg export $hive failed"
        iconv -f UTF-16 -t UTF-8 "$work/$1-$hive.reg" | tr -d '\r' | awk '
            /^\[.*\]$/ { key = substr($0, 2, length($0) - 2); print key; next }
            /^$/ || /^Windows Registry Editor/ || /^REGEDIT/ { next }
            { line = $0
              while (line ~ /\\$/ && (getline more) > 0) {
                  sub(/\\$/, "", line); sub(/^[ \t]+/, "", more); line = line more }
              print key "|" line }' >>"$out"
    done
    grep -vE "$kWineNoise" "$out" | LC_ALL=C sort -o "$out"
}

# files STEP: the files and folders of drive C, by path; the temporary folders, where
# any program leaves and clears its scratch, left out.
files() {
    (cd "$WINEPREFIX/drive_c" && find . -mindepth 1 -printf '%P\n') |
        grep -vE '^(users/[^/]+/(Temp|AppData/Local/Temp)|windows/temp)(/|$)' |
        LC_ALL=C sort >"$work/$1.files"
}

added() { LC_ALL=C comm -13 "$work/$1" "$work/$2"; }
removed() { LC_ALL=C comm -23 "$work/$1" "$work/$2"; }

# --- before -----------------------------------------------------------------------------

registry before
files before

# --- install ----------------------------------------------------------------------------

# Should a check fail before the uninstall has run, the program is uninstalled all the
# same, so that a second run finds the prefix as this one did.
uninstall_left_over() {
    [[ -e "$install_dir/Uninstall.exe" ]] || return 0
    timeout 120 "$wine" "C:\\Program Files\\Mirotype\\Uninstall.exe" /S >/dev/null 2>&1 || true
    for _ in $(seq 1 "$kTimeout"); do
        [[ -e $install_dir ]] || break
        sleep 1
    done
}
trap 'uninstall_left_over; cleanup' EXIT

timeout 180 "$wine" "$setup" /S >>"$program_log" 2>&1 || fail "the silent install failed"
timeout 60 "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
registry installed
files installed

uninstall='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Mirotype'
app='HKEY_LOCAL_MACHINE\Software\Classes\Applications\mirotype.exe'
size_kib=$(find "$install_dir" -type f -printf '%s\n' | awk '{ sum += $1 } END { print int(sum / 1024) }')
expected_size=$(printf 'dword:%08x' "$size_kib")
# The keys and values the install adds: nothing more, nothing less. The .txt key and
# its Open with list are new here, as Wine's registry has neither.
expected=$work/expected.registry
{
    cat <<EOT
$app
$app|"FriendlyAppName"="Mirotype"
$app\\DefaultIcon
$app\\DefaultIcon|@="C:\\\\Program Files\\\\Mirotype\\\\mirotype.exe,0"
$app\\SupportedTypes
$app\\SupportedTypes|".txt"=""
$app\\shell
$app\\shell\\open
$app\\shell\\open\\command
$app\\shell\\open\\command|@="\\"C:\\\\Program Files\\\\Mirotype\\\\mirotype.exe\\" \\"%1\\""
HKEY_LOCAL_MACHINE\\Software\\Classes\\.txt\\OpenWithList\\mirotype.exe
HKEY_LOCAL_MACHINE\\Software\\Classes\\.txt\\OpenWithList\\mirotype.exe|@=""
$uninstall
$uninstall|"DisplayIcon"="C:\\\\Program Files\\\\Mirotype\\\\mirotype.exe"
$uninstall|"DisplayName"="Mirotype"
$uninstall|"DisplayVersion"="$(sed -n 's/.*mirotype-\(.*\)-win64-setup.exe/\1/p' <<<"$setup")"
$uninstall|"EstimatedSize"=$expected_size
$uninstall|"InstallLocation"="C:\\\\Program Files\\\\Mirotype"
$uninstall|"NoModify"=dword:00000001
$uninstall|"NoRepair"=dword:00000001
$uninstall|"Publisher"="The Mirotype developers"
$uninstall|"StartMenu"="Mirotype"
$uninstall|"UninstallString"="\\"C:\\\\Program Files\\\\Mirotype\\\\Uninstall.exe\\""
HKEY_LOCAL_MACHINE\\Software\\The Mirotype developers
HKEY_LOCAL_MACHINE\\Software\\The Mirotype developers\\Mirotype
HKEY_LOCAL_MACHINE\\Software\\The Mirotype developers\\Mirotype|@="C:\\\\Program Files\\\\Mirotype"
HKEY_LOCAL_MACHINE\\Software\\The Mirotype developers\\Mirotype|"Start Menu Folder"="Mirotype"
EOT
    grep -qxF 'HKEY_LOCAL_MACHINE\Software\Classes\.txt' "$work/before.registry" ||
        echo 'HKEY_LOCAL_MACHINE\Software\Classes\.txt'
    grep -qxF 'HKEY_LOCAL_MACHINE\Software\Classes\.txt\OpenWithList' "$work/before.registry" ||
        echo 'HKEY_LOCAL_MACHINE\Software\Classes\.txt\OpenWithList'
} | LC_ALL=C sort >"$expected"

if ! diff <(added before.registry installed.registry) "$expected" >"$work/install.diff"; then
    echo "what the install added (<) against what was expected (>):" >&2
    cat "$work/install.diff" >&2
    fail "the install changed the registry otherwise than expected"
fi
[[ -z $(removed before.registry installed.registry) ]] ||
    fail "the install removed registry entries: $(removed before.registry installed.registry)"
echo "ok: the install added exactly the $(wc -l <"$expected") expected keys and values"
echo "ok: EstimatedSize is $size_kib KiB, as the installed files are; NoModify and NoRepair are DWORD 1"

# The files: the program's folder and the Start-menu shortcuts, nothing else.
unexpected_files=$(added before.files installed.files |
    grep -vE '^Program Files/Mirotype(/|$)|^ProgramData/Microsoft/Windows/Start Menu/Programs/Mirotype(/|$)' || true)
[[ -z $unexpected_files ]] || fail "the install made files elsewhere: $unexpected_files"
[[ -z $(removed before.files installed.files) ]] ||
    fail "the install removed files: $(removed before.files installed.files)"
added before.files installed.files | grep -qE '^Program Files/Mirotype/mirotype\.exe$' ||
    fail "the install did not put mirotype.exe in place"
added before.files installed.files | grep -qiE '^ProgramData/.*/Mirotype/Mirotype\.lnk$' ||
    fail "the install made no Start-menu shortcut"
echo "ok: the install made the program's folder and its Start-menu folder, nothing else"

# --- uninstall --------------------------------------------------------------------------

timeout 120 "$wine" "C:\\Program Files\\Mirotype\\Uninstall.exe" /S >>"$program_log" 2>&1 ||
    fail "the silent uninstall failed"
# The uninstaller runs from a copy of itself and returns at once: wait for its work.
wait_until "the uninstall removed the program's folder" test ! -e "$install_dir"
timeout 60 "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
registry uninstalled
files uninstalled

left=$(added before.registry uninstalled.registry)
lost=$(removed before.registry uninstalled.registry)
[[ -z $left && -z $lost ]] ||
    fail "after the uninstall the registry differs from before: left [$left] lost [$lost]"
echo "ok: after the uninstall the registry is as it was before"
left=$(added before.files uninstalled.files)
lost=$(removed before.files uninstalled.files)
[[ -z $left && -z $lost ]] ||
    fail "after the uninstall the files differ from before: left [$left] lost [$lost]"
echo "ok: after the uninstall the files are as they were before"
echo "$e2e_name: PASS"
