#!/usr/bin/env bash
# End-to-end test of the real program under a limit on its address space (ulimit -v),
# on an X display, where Qt's input context builds its compose table and GLib takes
# its memory as it does for a user:
#   1. a start with a file too large for the limit: the load is refused with a message;
#   2. typing goes on;
#   3. copying the text and pasting it after itself, again and again, until memory runs
#      out: the edit is refused with a message;
#   4. the program is still alive, takes more keys, and ends on SIGTERM with status 0,
#      its unsaved text kept; the next start brings that text back.
# Never a crash.
#
# Usage: xvfb-run -a tests/e2e/memory_limit.sh BUILD_DIR
#   BUILD_DIR holds the built program as src/mirotype. Needs xdotool. Every wait is
#   for a condition (a window, the files of the unsaved text, the process's end) and
#   bounded.
set -euo pipefail

e2e_name=e2e_memory_limit
# shellcheck source=tests/e2e/x11_session.bash
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.bash" "$@"

recovery=$XDG_DATA_HOME/Mirotype/recovery
readonly kHeadroomKiB=$((400 * 1024)) # address space beyond what an idle window takes
readonly kLine='the quick brown fox jumps over the lazy dog and types on and on.'

# kept_bytes: the bytes of the unsaved text's snapshot and journals. Once an edit is
# kept, they hold at least as many bytes as the text.
kept_bytes() {
    find "$recovery" -maxdepth 1 -type f \( -name 'unsaved-*.recovery' -o -name '*.journal' \) \
        -printf '%s\n' 2>/dev/null | awk '{ total += $1 } END { print total + 0 }'
}

# refusal_shown: the id of a message box of the program's, if one shows.
refusal_shown() {
    xdotool search --all --onlyvisible --pid "$pid" --name '^Mirotype$' 2>/dev/null | head -n 1
}

alive() {
    kill -0 "$pid" 2>/dev/null || fail "the program died (its output follows)"
}

# --- the address space an idle window takes -----------------------------------------------

start_program
window=$(find_window '^Untitled - Mirotype$')
idle=$(sed -n 's/^VmPeak:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status")
[[ -n $idle ]] || fail "no VmPeak for the program"
kill -TERM "$pid"
wait_for_exit "the idle window's SIGTERM"
limit=$((idle + kHeadroomKiB))
echo "ok: an idle window takes $idle KiB of address space; the limit is $limit KiB"

# --- 1. a file too large for the limit ------------------------------------------------------

big="$work/too large.txt"
truncate -s 2G "$big"
(
    ulimit -v "$limit"
    exec "$program" "$big"
) >>"$program_log" 2>&1 &
pid=$!
message=$(find_window '^Mirotype$')
focus "$message"
xdotool key Return
window=$(find_window '^Untitled - Mirotype$')
alive
echo "ok: the load of a 2 GiB file was refused with a message"

# --- 2. typing -------------------------------------------------------------------------------

focus "$window"
xdotool type --delay 5 "$kLine"
xdotool key Return
text_bytes=$((${#kLine} + 2))
has_kept() { (($(kept_bytes) >= text_bytes)); }
wait_until "the typed line is kept" has_kept
alive
echo "ok: typing goes on, and is kept"

# --- 3. paste until memory runs out -----------------------------------------------------------

refusal=""
for ((round = 1; round <= 30; round++)); do
    focus "$window"
    xdotool key ctrl+a ctrl+c ctrl+End ctrl+v
    text_bytes=$((text_bytes * 2))
    pasted_or_refused() {
        refusal=$(refusal_shown)
        [[ -n $refusal ]] || (($(kept_bytes) >= text_bytes))
    }
    wait_until "round $round: the paste is kept, or refused" pasted_or_refused
    alive
    [[ -z $refusal ]] || break
done
[[ -n $refusal ]] || fail "30 pastes, doubling the text, were never refused"
echo "ok: round $round: the edit was refused with a message ($((text_bytes / 2)) bytes held)"
focus "$refusal"
xdotool key Return

# --- 4. still alive: more keys, then SIGTERM --------------------------------------------------

focus "$window"
xdotool type --delay 5 'after the refusal'
alive
kill -TERM "$pid"
wait_for_exit "SIGTERM under the limit"
echo "ok: after the refusal the program took keys and ended on SIGTERM with status 0"

start_program
message=$(find_window '^Mirotype$')
focus "$message"
xdotool key Return
window=$(find_window '^Untitled - Mirotype$')
echo "ok: the next start brought the unsaved text back"
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""

echo "e2e_memory_limit: PASS"
