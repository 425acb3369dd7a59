# Shared by the scripts in tests/e2e/wine/ (sourced, not run): the Wine environment and
# the bounded waits. Needs DISPLAY (an X server for Wine) and a WINEPREFIX that the
# caller made ready and ends (wineserver -k) afterwards; the Windows stage of
# scripts/test provides both. Every wait is for a condition and bounded.

readonly kTimeout=${E2E_TIMEOUT:-40} # seconds for any one condition; Wine is slower

script_name=$(basename "$0" .sh)
program_log=""

fail() {
    echo "$script_name: FAIL: $*" >&2
    if [[ -n $program_log && -s $program_log ]]; then
        echo "--- the program's output:" >&2
        cat "$program_log" >&2
    fi
    exit 1
}

[[ -n ${DISPLAY:-} ]] || fail "no X display (the Windows stage of scripts/test starts one)"
[[ -n ${WINEPREFIX:-} && -f $WINEPREFIX/system.reg ]] ||
    fail "WINEPREFIX must name a prefix made ready (wineboot --init)"
command -v xdotool >/dev/null || fail "xdotool is not installed"

wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# windows_path PATH: how a Windows program names a path of this machine (drive Z:).
windows_path() {
    local path=${1//\//\\}
    echo "Z:$path"
}

# find_window TITLE_REGEX: the id of a visible window whose title matches.
find_window() {
    local id
    id=$(timeout "$kTimeout" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null |
        head -n 1) || true
    [[ -n $id ]] || fail "no window titled like '$1' within $kTimeout s"
    echo "$id"
}

# focus WINDOW: gives it the keyboard (there is no window manager to do it).
focus() {
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" ||
        fail "could not focus window $1"
}

# wait_until WHAT COMMAND...: until COMMAND succeeds.
wait_until() {
    local what=$1 deadline=$((SECONDS + kTimeout))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || fail "$what: not so after $kTimeout s"
        sleep 0.2
    done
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
        sleep 0.2
    done
}

# wait_for_exit PID WHAT: until the process has ended, with status 0.
wait_for_exit() {
    local deadline=$((SECONDS + kTimeout)) status=0
    while kill -0 "$1" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "$2: the program is still running after $kTimeout s"
        sleep 0.2
    done
    wait "$1" || status=$?
    ((status == 0)) || fail "$2: the program exited with status $status"
}

# file_exit WINDOW: File > Exit from the keyboard, through the menu's access keys.
file_exit() {
    focus "$1"
    # Qt opens the menu while it handles Alt+F and gives the next key to the open menu.
    xdotool key --clearmodifiers alt+f x
}
