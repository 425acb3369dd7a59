#!/usr/bin/env bash
# End-to-end test of the loss of the X connection: the program runs on an X server of
# its own, a file is typed into, and that server dies (SIGKILL). Qt ends the program
# when its connection breaks, without a shutdown step; the next start, on the display
# the script runs under, brings the typed text back, and Ctrl+S saves it to its file.
#
# Usage: xvfb-run -a tests/e2e/recovery_x_loss.sh BUILD_DIR
#   BUILD_DIR holds the built program as src/mirotype. Needs xdotool and Xvfb. Every
#   wait is for a condition (a window, a file's bytes, the process's end) and bounded.
set -euo pipefail

e2e_name=e2e_recovery_x_loss
# shellcheck source=tests/e2e/x11_session.bash
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.bash" "$@"
command -v Xvfb >/dev/null || fail "Xvfb is not installed"

outer_display=$DISPLAY
server=""
stop_server() {
    [[ -z $server ]] || kill -9 "$server" 2>/dev/null || true
}
trap 'stop_server; cleanup' EXIT

# --- 1. a server of its own, and the program on it ----------------------------------------

exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
read -r -t "$kTimeout" -u "$display_fd" number || fail "the X server of its own did not start"
exec {display_fd}>&-
export DISPLAY=:$number
echo "ok: an X server of its own on $DISPLAY"

docs=$work/docs
mkdir -p "$docs"
file="$docs/x notes.txt"
title=$(title_of "$file")
printf 'kept\r\n' >"$file"
start_program "$file"
window=$(find_window "$title")
focus "$window"
xdotool type --delay 15 'typed before the server died'
# Typed once the program has taken every key: its journal of the text then holds them.
journal_holds_the_keys() {
    python3 "$(dirname "${BASH_SOURCE[0]}")/journal_inserted.py" \
        "$XDG_DATA_HOME"/Mirotype/recovery/*.journal 2>/dev/null |
        grep -q -a -F 'typed before the server died'
}
wait_until "the program takes the typed keys" journal_holds_the_keys

# --- 2. the server dies ----------------------------------------------------------------------

kill -9 "$server"
wait "$server" 2>/dev/null || true
server=""
deadline=$((SECONDS + kTimeout))
while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the program is still running after its X server died"
    sleep 0.1
done
wait "$pid" 2>/dev/null || true
pid=""
grep -q 'X11 connection broke' "$program_log" ||
    fail "the program did not end through the loss of its X connection"
echo "ok: the X server died and the program ended with it"

# --- 3. a start on another display brings the text back ---------------------------------------

export DISPLAY=$outer_display
start_program
message=$(find_window '^Mirotype$')
focus "$message"
xdotool key Return
window=$(find_window "$title")
focus "$window"
xdotool key ctrl+s
printf 'typed before the server diedkept\r\n\r\n' >"$work/expected"
wait_for_bytes "$file" "$work/expected" "Ctrl+S after the restore"
echo "ok: every key typed before the server died came back, and Ctrl+S saved it"
file_exit "$window"
wait_for_exit "leaving after the save"

echo "e2e_recovery_x_loss: PASS"
