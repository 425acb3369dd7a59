#!/usr/bin/env bash
# End-to-end test of recovery in the real program on an X display: start it with a file,
# type, wait until the recovery snapshot holds the typed text, kill it with SIGKILL,
# start it again without a file and check that the restore message comes, centred over
# the shown window, and that the title names the file again; then save with Ctrl+S and
# check the file's bytes, and that the snapshot is gone.
#
# Usage: xvfb-run -a tests/e2e/recovery.sh BUILD_DIR
#   BUILD_DIR holds the built program as src/mirotype. Needs xdotool. Every wait is
#   for a condition (a window, a file's bytes, the process's end) and bounded.
set -euo pipefail

e2e_name=e2e_recovery
# shellcheck source=tests/e2e/x11_session.bash
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.bash" "$@"

# --- helpers of this script -------------------------------------------------------------

recovery=$XDG_DATA_HOME/Mirotype/recovery

# wait_for_snapshot TEXT: until a snapshot in the recovery folder holds TEXT.
# The program writes one within 5 s of the last change.
wait_for_snapshot() {
    local deadline=$((SECONDS + kTimeout))
    until grep -q -a -F -- "$1" "$recovery"/*.recovery 2>/dev/null; do
        ((SECONDS < deadline)) || fail "no recovery snapshot holds '$1' after $kTimeout s"
        sleep 0.2
    done
}

snapshot_count() {
    find "$recovery" -maxdepth 1 -name '*.recovery' 2>/dev/null | wc -l
}

# --- 1. start with a file, type, and be killed --------------------------------------------

docs=$work/docs
mkdir -p "$docs"
file="$docs/rec notes.txt"
name=${file##*/}
printf 'kept\r\n' >"$file"

start_program "$file"
window=$(find_window "^${name//./\\.} - Mirotype\$")
focus "$window"
xdotool type --delay 15 'Unsaved words'
xdotool key Return
wait_for_snapshot 'Unsaved words'
echo "ok: a recovery snapshot holds the typed text"
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""
cmp -s "$file" <(printf 'kept\r\n') || fail "the file changed before it was saved"
(($(snapshot_count) == 1)) || fail "expected one snapshot after the kill, found $(snapshot_count)"
echo "ok: killed with SIGKILL; the file is unchanged and the snapshot is kept"

# --- 2. start again without a file: the text comes back -----------------------------------

start_program
message=$(find_window '^Mirotype$')
# The message stands over the shown window, not alone in the screen's corner.
window=$(find_window ' - Mirotype$')
message_geometry=$(xdotool getwindowgeometry --shell "$message")
window_geometry=$(xdotool getwindowgeometry --shell "$window")
middle() {
    eval "$1"
    echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
}
read -r mx my <<<"$(middle "$message_geometry")"
read -r wx wy <<<"$(middle "$window_geometry")"
((mx - wx >= -1 && mx - wx <= 1 && my - wy >= -1 && my - wy <= 1)) ||
    fail "the restore message's middle is at $mx,$my, the window's at $wx,$wy"
echo "ok: the restore message stands centred over the shown window"
focus "$message"
xdotool key Return
echo "ok: the restore message was shown"
window=$(find_window "^${name//./\\.} - Mirotype\$")
echo "ok: the title names the restored document's file again"

# --- 3. save: the restored text goes to its file, the snapshot goes ------------------------

focus "$window"
xdotool key ctrl+s
printf 'Unsaved words\r\nkept\r\n\r\n' >"$work/expected"
wait_for_bytes "$file" "$work/expected" "Ctrl+S after the restore"
echo "ok: Ctrl+S wrote the restored text, byte for byte"
deadline=$((SECONDS + kTimeout))
until (($(snapshot_count) == 0)); do
    ((SECONDS < deadline)) || fail "the snapshot is still there after the save"
    sleep 0.1
done
echo "ok: the snapshot is gone after the save"

file_exit "$window"
wait_for_exit "leaving after the save, with nothing to ask"
(($(snapshot_count) == 0)) || fail "a snapshot was left after a normal end"

echo "e2e_recovery: PASS"
