#!/usr/bin/env bash
# End-to-end test of the real program on an X display: start it with a file, check
# the title, type, save with Ctrl+S and check the file's bytes; change the text, leave
# through File > Exit, answer the exit prompt from the keyboard and check that nothing
# was lost; then start it with "-N" and check that it stands 1000 twips right of and
# below the position the first run stored; then start it on a file named "-style" (not
# Qt's option) and on one whose name holds double quotes, which saves itself; last, close
# the window as the window manager does while the Find dialog is open.
#
# Usage: xvfb-run -a tests/e2e/e2e_window.sh BUILD_DIR
#   BUILD_DIR holds the built program as src/mirotype. Needs xdotool. Every wait is
#   for a condition (a window, a title, a file's bytes, the process's end) and bounded.
# Environment: E2E_FRAME_TOLERANCE (pixels, default 0) widens the position check for a
#   display with a window manager, whose frame moves the window's contents right and
#   down; bare Xvfb has none.
set -euo pipefail

e2e_name=e2e_window
# shellcheck source=tests/e2e/x11_session.bash
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.bash" "$@"
settings=$XDG_CONFIG_HOME/Mirotype/Mirotype.conf

# setting KEY: the value stored under KEY in the private settings file.
setting() {
    sed -n "s/^$1=//p" "$settings" | head -n 1
}

# twips_to_pixels TWIPS: as the program converts them, rounded to the nearest pixel.
twips_to_pixels() {
    awk -v t="$1" -v dpi="$kDpi" 'BEGIN { p = t * dpi / 1440; printf "%d", (p < 0 ? p - 0.5 : p + 0.5) }'
}

# check_position WINDOW X Y WHAT: within a pixel (and any frame) of X, Y.
check_position() {
    local deadline=$((SECONDS + kTimeout)) slack=${E2E_FRAME_TOLERANCE:-0}
    local geometry x y dx dy
    while :; do
        geometry=$(xdotool getwindowgeometry --shell "$1") || fail "$4: window $1 has gone"
        x=$(sed -n 's/^X=//p' <<<"$geometry")
        y=$(sed -n 's/^Y=//p' <<<"$geometry")
        dx=$((x - $2))
        dy=$((y - $3))
        if ((dx >= -1 && dx <= 1 + slack && dy >= -1 && dy <= 1 + slack)); then
            echo "ok: $4 at $x,$y (expected $2,$3)"
            return 0
        fi
        ((SECONDS < deadline)) || fail "$4: the window is at $x,$y, expected $2,$3"
        sleep 0.1
    done
}

# --- 1. start with a file, type, save, type again and leave through the exit prompt ------

docs=$work/docs
mkdir -p "$docs"
file="$docs/e2e notes.txt"
name=${file##*/}
printf 'kept\r\n' >"$file"

start_program "$file"
window=$(find_window "$(title_of "$file")")
[[ $(xdotool getwindowname "$window") == "$name - Mirotype" ]] ||
    fail "the title is '$(xdotool getwindowname "$window")', expected '$name - Mirotype'"
echo "ok: title '$name - Mirotype'"
# Nothing stored yet: the first run stands at 1000 twips from the screen's corner.
first=$(twips_to_pixels 1000)
check_position "$window" "$first" "$first" "the first start"

type_save_and_exit "$window" "$file" "$work" 15

[[ $(setting LastFile) == "$file" ]] ||
    fail "the stored LastFile is '$(setting LastFile)', expected '$file'"
left=$(setting MainLeft)
top=$(setting MainTop)
[[ $left =~ ^-?[0-9.]+$ && $top =~ ^-?[0-9.]+$ ]] ||
    fail "no window position stored at exit (MainLeft '$left', MainTop '$top')"
[[ $(twips_to_pixels "$left") == "$first" && $(twips_to_pixels "$top") == "$first" ]] ||
    fail "the stored position $left, $top twips is not where the window stood ($first px)"
echo "ok: stored MainLeft $left, MainTop $top twips and LastFile"

# --- 2. "-N": offset from the stored position --------------------------------------------------

start_program -N
window=$(find_window '^Untitled - Mirotype$')
check_position "$window" "$(twips_to_pixels "$(awk -v v="$left" 'BEGIN { print v + 1000 }')")" \
    "$(twips_to_pixels "$(awk -v v="$top" 'BEGIN { print v + 1000 }')")" \
    "the -N start (stored position plus 1000 twips)"
menu_bar_exit "$window"
wait_for_exit "leaving the -N start through F10, which has nothing to save"
cmp -s "$file" "$work/expected-2" || fail "the -N start changed the file"
echo "ok: F10 opened the menu bar with File selected, and Enter and x left through File > Exit"

# --- 3. the argument text is the user's: a name Qt would take for its option, a quote ----

# Started in the folder of a file named like an option of Qt's: the file opens.
printf 'not an option\r\n' >"$docs/-style"
cd "$docs"
start_program -style
cd - >/dev/null
window=$(find_window '^-style - Mirotype$')
echo "ok: 'mirotype -style' opened the file named -style"
file_exit "$window"
wait_for_exit "leaving the file named -style"

# A name holding double quotes opens and saves itself; the name without them is another
# file, left alone.
quoted="$docs/q \"x\".txt"
bare="$docs/q x.txt"
printf 'kept\r\n' >"$quoted"
printf 'another file\r\n' >"$bare"
start_program "$quoted"
window=$(find_window '^q "x"\.txt - Mirotype$')
focus "$window"
xdotool type --delay 15 'Typed line'
xdotool key Return ctrl+s
printf 'Typed line\r\nkept\r\n\r\n' >"$work/expected-quoted"
wait_for_bytes "$quoted" "$work/expected-quoted" "Ctrl+S on the file whose name holds quotes"
cmp -s "$bare" <(printf 'another file\r\n') || fail "the file named without the quotes changed"
echo "ok: 'q \"x\".txt' opened and saved itself; 'q x.txt' is untouched"
file_exit "$window"
wait_for_exit "leaving the file whose name holds quotes"

# --- 4. closed by the window manager while a dialog is open ---------------------------------

closed="$docs/closed.txt"
printf 'kept\r\n' >"$closed"
start_program "$closed"
window=$(find_window '^closed\.txt - Mirotype$')
# The window manager's close button sends the window WM_DELETE_WINDOW.
close_while_find_is_open "$window" "$closed" "$work" 15 \
    python3 "$(dirname "${BASH_SOURCE[0]}")/x11_close_window.py" "$window"

echo "e2e_window: PASS"
