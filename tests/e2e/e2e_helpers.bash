# Shared by tests/e2e/x11_session.bash and tests/e2e/wine/wine_env.bash (sourced, not
# run): failing with the program's output, the bounded waits, File > Exit, and the
# editing round both window tests make. The sourcing file sets kTimeout (seconds for any
# one condition) and program_log, sets pid while the program runs, and defines
# focus WINDOW. Every wait is for a condition and bounded.

e2e_name=${e2e_name:-$(basename "$0" .sh)}

fail() {
    echo "$e2e_name: FAIL: $*" >&2
    if [[ -n $program_log && -s $program_log ]]; then
        echo "--- the program's output:" >&2
        cat "$program_log" >&2
    fi
    exit 1
}

# wait_until WHAT COMMAND...: until COMMAND succeeds.
wait_until() {
    local what=$1 deadline=$((SECONDS + kTimeout))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || fail "$what: not so after $kTimeout s"
        sleep 0.1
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
        sleep 0.1
    done
}

# wait_for_exit WHAT: until the program (pid) has ended, with status 0.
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

# title_of FILE: the pattern for the title of the window that shows FILE.
title_of() {
    local name=${1##*/}
    echo "^${name//./\\.} - Mirotype\$"
}

# How many windows are shown: the program's, as no other client draws on this display.
shown_windows() {
    xdotool search --onlyvisible --class . 2>/dev/null | wc -l
}

# file_exit WINDOW: File > Exit from the keyboard, through the menu's access keys.
file_exit() {
    focus "$1"
    local before
    before=$(shown_windows)
    xdotool key --clearmodifiers alt+f
    # The menu opens as a window of its own; its access key is pressed once it shows,
    # since a key that comes before may still reach the text.
    wait_until "the File menu opens" test_more_windows "$before"
    xdotool key x
}

# menu_bar_exit WINDOW: File > Exit through the menu bar from the keyboard: F10 selects
# the first menu's title, Enter opens that menu, its access key runs Exit. Were F10 to
# do nothing, Enter and "x" would go into the text, and the window would stay.
menu_bar_exit() {
    focus "$1"
    local before
    before=$(shown_windows)
    xdotool key --clearmodifiers F10
    xdotool key Return
    wait_until "F10 then Enter opens the File menu" test_more_windows "$before"
    xdotool key x
}

test_more_windows() {
    (($(shown_windows) > $1))
}

# type_save_and_exit WINDOW FILE WORK DELAY_MS: on the window of FILE, which holds
# "kept" and CR LF, types a line and saves with Ctrl+S; types again and leaves through
# File > Exit, answering the exit prompt's Yes from the keyboard. Checks FILE's bytes
# after each save (WORK/expected-1, WORK/expected-2) and that the program ended.
type_save_and_exit() {
    local window=$1 file=$2 work=$3 delay=$4
    focus "$window"
    xdotool type --delay "$delay" 'Typed line'
    xdotool key Return
    xdotool key ctrl+s
    # Typed at the caret, which stands at the start; Enter makes CR LF; the file is the
    # text and one CR LF more.
    printf 'Typed line\r\nkept\r\n\r\n' >"$work/expected-1"
    wait_for_bytes "$file" "$work/expected-1" "Ctrl+S"
    echo "ok: Ctrl+S wrote the text and one CR LF, byte for byte"

    xdotool type --delay "$delay" 'more '
    file_exit "$window"
    local prompt
    prompt=$(find_window '^Mirotype - Exit')
    focus "$prompt"
    xdotool key Return # Yes, the default button: save, then end
    printf 'Typed line\r\nmore kept\r\n\r\n' >"$work/expected-2"
    wait_for_bytes "$file" "$work/expected-2" "Yes at the exit prompt"
    wait_for_exit "leaving with File > Exit"
    echo "ok: the exit prompt's Yes saved the change and the program ended"
}

# close_while_find_is_open WINDOW FILE WORK DELAY_MS COMMAND...: on the window of FILE,
# which holds "kept" and CR LF, types a line, opens Edit > Find... and, while the dialog
# is open, runs COMMAND, which asks the main window to close (as a window manager's close
# button does, or a task manager). The dialog closes, the exit prompt comes and its Yes
# saves; checks FILE's bytes and that the program ended.
close_while_find_is_open() {
    local window=$1 file=$2 work=$3 delay=$4
    shift 4
    focus "$window"
    xdotool type --delay "$delay" 'Typed line'
    xdotool key Return ctrl+f
    # xdotool's search may answer with the main window too: wait for another one.
    wait_until "the Find dialog opens" test_other_window "$window" '^Find$'
    "$@" >/dev/null || fail "could not ask the window to close ($*)"
    local prompt
    prompt=$(find_window '^Mirotype - Exit')
    ! test_other_window "$window" '^Find$' ||
        fail "the Find dialog is still open at the exit prompt"
    echo "ok: closing the window while Find was open closed Find and asked about the text"
    focus "$prompt"
    xdotool key Return # Yes, the default button: save, then end
    printf 'Typed line\r\nkept\r\n\r\n' >"$work/expected-closed"
    wait_for_bytes "$file" "$work/expected-closed" "Yes at the exit prompt after the close"
    wait_for_exit "closing the window while Find was open"
    echo "ok: the exit prompt's Yes saved the text and the program ended"
}

# test_other_window WINDOW TITLE_REGEX: a visible window other than WINDOW has a title
# that matches.
test_other_window() {
    local id
    for id in $(xdotool search --onlyvisible --name "$2" 2>/dev/null); do
        [[ $id != "$1" && $(xdotool getwindowname "$id" 2>/dev/null) =~ $2 ]] && return 0
    done
    return 1
}
