#!/usr/bin/env bash
# End-to-end test of recovery in the real program on an X display: start it with a file,
# type, wait until the recovery snapshot holds the typed text, kill it with SIGKILL,
# start it again without a file and check that the restore message comes and the title
# names the file again; then save with Ctrl+S and check the file's bytes, and that the
# snapshot is gone.
#
# Usage: xvfb-run -a tests/e2e/recovery.sh BUILD_DIR
#   BUILD_DIR holds the built program as src/mirotype. Needs xdotool. Every wait is
#   for a condition (a window, a file's bytes, the process's end) and bounded.
set -euo pipefail

readonly kTimeout=20 # seconds for any one condition
readonly kDpi=96     # logical dots per inch, pinned below with QT_FONT_DPI

program_log=""
work=""
pid=""

fail() {
    echo "e2e_recovery: FAIL: $*" >&2
    if [[ -n $program_log && -s $program_log ]]; then
        echo "--- the program's output:" >&2
        cat "$program_log" >&2
    fi
    exit 1
}

cleanup() {
    if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    if [[ -n $work ]]; then
        rm -rf "$work"
    fi
}
trap cleanup EXIT

[[ $# -eq 1 ]] || {
    echo "usage: xvfb-run -a $0 BUILD_DIR" >&2
    exit 2
}
[[ -d $1 ]] || fail "no build directory $1"
program=$(cd "$1" && pwd)/src/mirotype
[[ -x $program ]] || fail "no program at $program (build the 'mirotype' target first)"
[[ -n ${DISPLAY:-} ]] || fail "no X display; run the script under xvfb-run -a"
command -v xdotool >/dev/null || fail "xdotool is not installed"

# A private home: the user's settings are never read or written.
work=$(mktemp -d)
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb QT_FONT_DPI=$kDpi QT_ENABLE_HIGHDPI_SCALING=0
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
program_log=$work/program.log

# --- helpers --------------------------------------------------------------------------

# start_program ARG...: runs the program in the background; sets pid.
start_program() {
    "$program" "$@" >>"$program_log" 2>&1 &
    pid=$!
}

# find_window TITLE_REGEX: the id of the program's visible window whose title matches.
find_window() {
    local id
    id=$(timeout "$kTimeout" xdotool search --sync --all --onlyvisible --pid "$pid" \
        --name "$1" 2>/dev/null | head -n 1) || true
    [[ -n $id ]] || fail "no window titled like '$1' within $kTimeout s"
    echo "$id"
}

# focus WINDOW: gives it the keyboard (there is no window manager to do it).
focus() {
    xdotool windowfocus --sync "$1" || fail "could not focus window $1"
}

# wait_for_bytes FILE EXPECTED_FILE WHAT: until FILE holds exactly the expected bytes.
wait_for_bytes() {
    local deadline=$((SECONDS + kTimeout))
    until cmp -s "$1" "$2"; do
        if ((SECONDS >= deadline)); then
            echo "expected bytes:" >&2
            od -c "$2" >&2
            echo "actual bytes:" >&2
            od -c "$1" >&2 || true
            fail "$3: the file does not hold the expected bytes after $kTimeout s"
        fi
        sleep 0.1
    done
}

# wait_for_exit WHAT: until the program has ended, with status 0.
wait_for_exit() {
    local deadline=$((SECONDS + kTimeout)) status=0
    while kill -0 "$pid" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "$1: the program is still running after $kTimeout s"
        sleep 0.1
    done
    wait "$pid" || status=$?
    pid=""
    ((status == 0)) || fail "$1: the program exited with status $status"
}

# file_exit: File > Exit from the keyboard, through the menu's access keys.
file_exit() {
    focus "$1"
    # Qt opens the menu while it handles Alt+F and gives the next key to the open menu.
    xdotool key --clearmodifiers alt+f x
}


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
