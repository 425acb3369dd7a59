#!/usr/bin/env bash
# End-to-end test of recovery in the real program on an X display, under the default
# umask:
#   1. start it with a file, type, and kill it with SIGKILL 1.5 s after the last key;
#      nothing that it keeps of the text can be read by another user;
#   2. start it again without a file: the restore message comes, centred over the shown
#      window, the title names the file again, Ctrl+S writes every typed byte to it,
#      and nothing kept is left;
#   3. type again and end it with SIGTERM a second after the last key: it ends at once,
#      without a question, and the next start brings the text back.
#
# Usage: xvfb-run -a tests/e2e/recovery.sh BUILD_DIR
#   BUILD_DIR holds the built program as src/mirotype. Needs xdotool. Every wait is
#   for a condition (a window, a file's bytes, the process's end) and bounded; the two
#   pauses before the kill and the SIGTERM are the cases themselves.
set -euo pipefail

e2e_name=e2e_recovery
# shellcheck source=tests/e2e/x11_session.bash
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.bash" "$@"
umask 022

# --- helpers of this script -------------------------------------------------------------

recovery=$XDG_DATA_HOME/Mirotype/recovery

kept_files() {
    find "$recovery" -maxdepth 1 -type f -name 'unsaved-*' ! -name '*.lock' 2>/dev/null
}

kept_count() {
    kept_files | wc -l
}

# check_private: the folders and every file kept are the user's alone.
check_private() {
    local path mode
    for path in "$XDG_DATA_HOME/Mirotype" "$recovery"; do
        mode=$(stat -c %a "$path")
        [[ $mode == 700 ]] || fail "$path has mode $mode, not 700"
    done
    while IFS= read -r path; do
        mode=$(stat -c %a "$path")
        [[ $mode == 600 ]] || fail "$path has mode $mode, not 600"
    done < <(find "$recovery" -mindepth 1)
    echo "ok: under umask 022 the recovery folders are 700 and every file in them 600"
}

middle() {
    eval "$1"
    echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
}

# restart_and_save WINDOW_TITLE_REGEX EXPECTED_FILE FILE WHAT: a start without a file
# shows the restore message, centred over the shown window, then the window of the
# file; Ctrl+S writes the expected bytes, and nothing kept is left.
restart_and_save() {
    start_program
    local message window deadline mx my wx wy
    message=$(find_window '^Mirotype$')
    # The message stands over the shown window, not alone in the screen's corner.
    window=$(find_window ' - Mirotype$')
    read -r mx my <<<"$(middle "$(xdotool getwindowgeometry --shell "$message")")"
    read -r wx wy <<<"$(middle "$(xdotool getwindowgeometry --shell "$window")")"
    ((mx - wx >= -1 && mx - wx <= 1 && my - wy >= -1 && my - wy <= 1)) ||
        fail "$4: the restore message's middle is at $mx,$my, the window's at $wx,$wy"
    echo "ok: $4: the restore message stands centred over the shown window"
    focus "$message"
    xdotool key Return
    window=$(find_window "$1")
    echo "ok: $4: the restore message was shown and the title names the file again"
    focus "$window"
    xdotool key ctrl+s
    wait_for_bytes "$3" "$2" "$4: Ctrl+S after the restore"
    echo "ok: $4: Ctrl+S wrote every typed byte"
    deadline=$((SECONDS + kTimeout))
    until (($(kept_count) == 0)); do
        ((SECONDS < deadline)) || fail "$4: unsaved text is still kept after the save"
        sleep 0.1
    done
    echo "ok: $4: nothing is kept after the save"
    last_window=$window
}

# --- 1. start with a file, type, and be killed 1.5 s later -------------------------------

docs=$work/docs
mkdir -p "$docs"
file="$docs/rec notes.txt"
title=$(title_of "$file")
printf 'kept\r\n' >"$file"

start_program "$file"
window=$(find_window "$title")
focus "$window"
xdotool type --delay 15 'Unsaved words'
xdotool key Return
xdotool type --delay 15 'and the last ones'
sleep 1.5 # the case: a kill 1.5 s after the last key, with nothing waited for
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""
cmp -s "$file" <(printf 'kept\r\n') || fail "the file changed before it was saved"
(($(kept_count) >= 1)) || fail "nothing is kept after the kill"
echo "ok: killed with SIGKILL 1.5 s after typing; the file is unchanged and the text kept"
check_private

# --- 2. start again without a file: the text comes back -----------------------------------

printf 'Unsaved words\r\nand the last oneskept\r\n\r\n' >"$work/expected-1"
restart_and_save "$title" "$work/expected-1" "$file" "after the kill"
window=$last_window

# --- 3. type again, and end with SIGTERM a second later -------------------------------------

xdotool type --delay 15 ' then more'
sleep 1 # the case: SIGTERM a second after the last key
kill -TERM "$pid"
wait_for_exit "SIGTERM"
(($(kept_count) >= 1)) || fail "nothing is kept after SIGTERM"
echo "ok: SIGTERM ended the program at once, without a question, the text kept"
check_private
printf 'Unsaved words\r\nand the last ones then morekept\r\n\r\n' >"$work/expected-2"
restart_and_save "$title" "$work/expected-2" "$file" "after SIGTERM"

file_exit "$last_window"
wait_for_exit "leaving after the save, with nothing to ask"
(($(kept_count) == 0)) || fail "unsaved text was left after a normal end"

echo "e2e_recovery: PASS"
