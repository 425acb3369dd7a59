#!/usr/bin/env bash
# End to end, the Windows program's real window under Wine: start it with a file named
# on the command line, check the title, type, save with Ctrl+S and check the file's
# bytes; type again, leave through File > Exit, answer the exit prompt from the keyboard
# and check that nothing was lost; start it again without a file and leave through the
# menu bar from F10. Then start it through cmd on an unquoted path with two spaces, which
# opens and saves that file, and on a file named "-style", which Qt leaves to the program.
#
# Usage: tests/e2e/wine/e2e_window.sh BUILD_DIR
#   BUILD_DIR is build-windows/, holding src/mirotype.exe and wine-run, which gives the
#   program the build's Qt. Needs DISPLAY and a ready WINEPREFIX (see wine_env.bash).
set -euo pipefail
# shellcheck source=tests/e2e/wine/wine_env.bash
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.bash" "$@"

build=$(cd "$1" && pwd)
[[ -f $build/src/mirotype.exe ]] || fail "no program at $build/src/mirotype.exe"
[[ -x $build/wine-run ]] || fail "no $build/wine-run (configure the tree with qt-cmake)"

file="$work/e2e notes.txt"
name=${file##*/}
printf 'kept\r\n' >"$file"

# --- start with a file, type, save, type again and leave through the exit prompt ---------

"$build/wine-run" "$build/src/mirotype.exe" "$(windows_path "$file")" >>"$program_log" 2>&1 &
pid=$!
window=$(find_window "$(title_of "$file")")
[[ $(xdotool getwindowname "$window") == "$name - Mirotype" ]] ||
    fail "the title is '$(xdotool getwindowname "$window")', expected '$name - Mirotype'"
echo "ok: title '$name - Mirotype'"

type_save_and_exit "$window" "$file" "$work" 25

# --- F10 takes the menu bar: File's title selected, Enter opens it, x is Exit ----------

"$build/wine-run" "$build/src/mirotype.exe" >>"$program_log" 2>&1 &
pid=$!
window=$(find_window '^Untitled - Mirotype$')
menu_bar_exit "$window"
wait_for_exit "leaving through F10, Enter and x, with nothing to save"
echo "ok: F10 opened the menu bar with File selected, and Enter and x left through File > Exit"

# --- asked to close while a dialog is open ------------------------------------------------

closed="$work/closed.txt"
printf 'kept\r\n' >"$closed"
"$build/wine-run" "$build/src/mirotype.exe" "$(windows_path "$closed")" >>"$program_log" 2>&1 &
pid=$!
window=$(find_window '^closed\.txt - Mirotype$')
# Windows disables a window while its modal dialog is open, and Wine then ignores the
# window manager's close button as Windows does; a task manager's request (taskkill
# without /F posts WM_CLOSE) still reaches it.
close_while_find_is_open "$window" "$closed" "$work" 25 \
    timeout 60 "$wine" taskkill /im mirotype.exe

# --- Open and Save As stand over the window ---------------------------------------------

# test_no_window TITLE_REGEX: no visible window's title matches.
test_no_window() {
    ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1
}

# centre_of WINDOW: "X Y", the middle of the window as X sees it (its client area; the
# frames Wine draws are alike for the window and its dialogs).
centre_of() {
    local geometry
    geometry=$(xdotool getwindowgeometry --shell "$1") || fail "window $1 has gone"
    eval "$geometry"
    echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
}

# check_centred DIALOG WINDOW WHAT: the dialog's middle within 2 pixels of the window's.
check_centred() {
    local dx dy dialog_x dialog_y window_x window_y
    read -r window_x window_y <<<"$(centre_of "$2")"
    read -r dialog_x dialog_y <<<"$(centre_of "$1")"
    dx=$((dialog_x - window_x))
    dy=$((dialog_y - window_y))
    ((dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2)) ||
        fail "$3 stands with its middle at $dialog_x,$dialog_y, the window's is at $window_x,$window_y"
    echo "ok: $3 stands centred over the window"
}

# Placed in the screen's middle, where a dialog larger than the window fits around it.
settings_key='HKCU\Software\Mirotype\Mirotype\Settings'
timeout 60 "$wine" reg add "$settings_key" /v MainLeft /t REG_SZ /d 6000 /f >/dev/null 2>&1 ||
    fail "cannot store MainLeft"
timeout 60 "$wine" reg add "$settings_key" /v MainTop /t REG_SZ /d 4500 /f >/dev/null 2>&1 ||
    fail "cannot store MainTop"
"$build/wine-run" "$build/src/mirotype.exe" >>"$program_log" 2>&1 &
pid=$!
window=$(find_window '^Untitled - Mirotype$')
for dialog in 'Open' 'Save As...'; do
    focus "$window"
    if [[ $dialog == Open ]]; then
        # The first key after the start may reach Wine before the window takes keys;
        # a second Ctrl+O, should the first have been slow only, goes to the dialog.
        for attempt in 1 2 3; do
            xdotool key ctrl+o
            timeout 10 xdotool search --sync --onlyvisible --name '^Open$' >/dev/null 2>&1 &&
                break
            focus "$window"
        done
    else
        # File > Save As..., through the menu's access keys.
        before=$(shown_windows)
        xdotool key --clearmodifiers alt+f
        wait_until "the File menu opens" test_more_windows "$before"
        xdotool key a
    fi
    shown=$(find_window "^${dialog//./\\.}\$")
    check_centred "$shown" "$window" "$dialog"
    focus "$shown"
    xdotool key Escape
    wait_until "$dialog closes" test_no_window "^${dialog//./\\.}\$"
done
file_exit "$window"
wait_for_exit "leaving after the file dialogs"

# --- the command line as the user typed it -----------------------------------------------

# An unquoted path with two spaces, as cmd passes it on: the file with both spaces opens
# and saves itself; the one with a single space is another file, left alone.
mkdir -p "$work/t d"
spaced="$work/t d/a  b.txt"
single="$work/t d/a b.txt"
printf 'kept\r\n' >"$spaced"
printf 'another file\r\n' >"$single"
"$build/wine-run" cmd /c "$(windows_path "$build/src/mirotype.exe") $(windows_path "$spaced")" \
    >>"$program_log" 2>&1 &
pid=$!
window=$(find_window '^a  b\.txt - Mirotype$')
focus "$window"
xdotool type --delay 25 'Typed line'
xdotool key Return ctrl+s
printf 'Typed line\r\nkept\r\n\r\n' >"$work/expected-spaced"
wait_for_bytes "$spaced" "$work/expected-spaced" "Ctrl+S on the file named with two spaces"
cmp -s "$single" <(printf 'another file\r\n') || fail "the file named with one space changed"
echo "ok: an unquoted path with two spaces opened and saved that file; the other is untouched"
file_exit "$window"
wait_until "leaving the file named with two spaces" test_no_window '^a  b\.txt - Mirotype$'
wait "$pid" 2>/dev/null || true
pid=""

# A file named like an option of Qt's, in the folder the program starts in.
printf 'not an option\r\n' >"$work/-style"
cd "$work"
"$build/wine-run" "$build/src/mirotype.exe" -style >>"$program_log" 2>&1 &
pid=$!
cd - >/dev/null
window=$(find_window '^-style - Mirotype$')
echo "ok: 'mirotype.exe -style' opened the file named -style"
file_exit "$window"
wait_for_exit "leaving the file named -style"
echo "$e2e_name: PASS"
