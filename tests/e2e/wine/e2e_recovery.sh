#!/usr/bin/env bash
# End to end, recovery in the Windows program under Wine, as a user meets it:
#   1. start it with a file and type; once it has taken the keys, kill it, then restart
#      Wine itself (wineserver -k): the next plain start brings the text back, and
#      Ctrl+S saves it to its file. Wine gives the new process the dead one's id as
#      often as not: the lock is never judged by it;
#   2. type again and end the session (wineboot --end-session): the text is on the disk
#      before the exit prompt shows; the session ends before the prompt is answered
#      (Wine is ended); the next plain start brings the text back again.
#
# Usage: tests/e2e/wine/e2e_recovery.sh BUILD_DIR
#   BUILD_DIR is build-windows/, holding src/mirotype.exe and wine-run, which gives the
#   program the build's Qt. Needs DISPLAY and a ready WINEPREFIX (see wine_env.bash).
set -euo pipefail
# shellcheck source=tests/e2e/wine/wine_env.bash
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.bash" "$@"

build=$(cd "$1" && pwd)
[[ -f $build/src/mirotype.exe ]] || fail "no program at $build/src/mirotype.exe"
[[ -x $build/wine-run ]] || fail "no $build/wine-run (configure the tree with qt-cmake)"
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
journal_inserted=$(dirname "${BASH_SOURCE[0]}")/../journal_inserted.py

file="$work/wine notes.txt"
title=$(title_of "$file")
printf 'kept\r\n' >"$file"

# --- helpers of this script -------------------------------------------------------------

start() {
    "$build/wine-run" "$build/src/mirotype.exe" "$@" >>"$program_log" 2>&1 &
    pid=$!
}

# The program's recovery folder in the prefix, under the user's local application data.
recovery_folder() {
    find "$WINEPREFIX/drive_c/users" -type d -path '*/Mirotype/recovery' 2>/dev/null | head -n 1
}

# kept_holds TEXT: the unsaved text on the disk holds TEXT, in a snapshot or typed into
# a journal.
kept_holds() {
    local folder
    folder=$(recovery_folder)
    [[ -n $folder ]] || return 1
    grep -q -a -F -- "$1" "$folder"/*.recovery 2>/dev/null ||
        python3 "$journal_inserted" "$folder"/*.journal 2>/dev/null | grep -q -a -F -- "$1"
}

snapshot_holds() {
    local folder
    folder=$(recovery_folder)
    [[ -n $folder ]] && grep -q -a -F -- "$1" "$folder"/*.recovery 2>/dev/null
}

# restart_wine: ends every program of the prefix and Wine's server, as a restart of
# Wine does; the next program starts a new one.
restart_wine() {
    timeout 60 "$wineserver" -k 2>/dev/null || true
    timeout 60 "$wineserver" -w 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
}

# restore_and_save EXPECTED WHAT: a plain start shows the restore message and then the
# file's window; Ctrl+S writes the expected bytes.
restore_and_save() {
    start
    local message
    message=$(find_window '^Mirotype$')
    focus "$message"
    xdotool key Return
    window=$(find_window "$title")
    echo "ok: $2: the restore message was shown and the title names the file again"
    focus "$window"
    xdotool key ctrl+s
    printf "$1" >"$work/expected"
    wait_for_bytes "$file" "$work/expected" "$2: Ctrl+S after the restore"
    echo "ok: $2: Ctrl+S saved the restored text to its file"
}

# --- 1. typed, killed, Wine restarted ---------------------------------------------------------

start "$(windows_path "$file")"
window=$(find_window "$title")
focus "$window"
xdotool type --delay 25 'typed under Wine'
wait_until "the program takes the typed keys" kept_holds 'typed under Wine'
# The Windows process itself, not the script that started it.
exe=$(pgrep -f 'mirotype\.exe' | head -n 1)
[[ -n $exe ]] || fail "no process of mirotype.exe"
kill -9 "$exe"
restart_wine
cmp -s "$file" <(printf 'kept\r\n') || fail "the file changed before it was saved"
echo "ok: killed, and Wine restarted; the file is unchanged"
restore_and_save 'typed under Winekept\r\n\r\n' "after a kill and a restart of Wine"

# --- 2. the session ends while the exit prompt waits ------------------------------------------

focus "$window"
xdotool type --delay 25 ' and more'
wait_until "the program takes the typed keys" kept_holds ' and more'
"$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)" wineboot --end-session \
    >>"$program_log" 2>&1 &
ender=$!
prompt=$(find_window '^Mirotype - Exit')
# Asked, but only once the text is on the disk whole.
snapshot_holds 'typed under Wine and more' || fail "the exit prompt shows before the text is kept"
echo "ok: the session's end kept the text, then asked"
kill "$ender" 2>/dev/null || true
restart_wine
echo "ok: the session ended before the prompt was answered"
restore_and_save 'typed under Wine and morekept\r\n\r\n' "after a session's end"

file_exit "$window"
wait_for_exit "leaving after the save"
echo "$e2e_name: PASS"
