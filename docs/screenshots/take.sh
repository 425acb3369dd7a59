#!/usr/bin/env bash
# Takes the screenshots in docs/screenshots/ from the real windows: the main window on a
# short text, Find, Editor Style Options and About, each opened from the keyboard as a
# user would, at 96 and 144 dots per inch; on Linux (X, under Xvfb, with no window
# manager, so without frames) and of the Windows build under Wine (on a Wine desktop,
# which draws the Windows frames). docs/screenshot.png, which the README shows, is the
# Linux main window at 96 dots per inch.
#
# Usage: docs/screenshots/take.sh
#   Needs build/src/mirotype (scripts/run or the default preset) and build-windows/
#   (scripts/windows); installs nothing. Every wait is for a window and bounded.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=scripts/common.sh
source "$root/scripts/common.sh"
# shellcheck source=scripts/windows-common.sh
source "$root/scripts/windows-common.sh"

readonly kTimeout=40
linux_program=$root/build/src/mirotype
windows_build=$root/build-windows
[[ -x $linux_program ]] || { echo "no $linux_program: build the default preset first" >&2; exit 2; }
[[ -f $windows_build/src/mirotype.exe ]] || { echo "no Windows build: run scripts/windows" >&2; exit 2; }

work=$(mktemp -d)
pid=""
cleanup() {
    [[ -z $pid ]] || kill "$pid" 2>/dev/null || true
    mirotype_windows_stop
    rm -rf "$work"
}
trap cleanup EXIT

cmake -S "$here" -B "$work/tool" -G Ninja >/dev/null
cmake --build "$work/tool" >/dev/null
grab=$work/tool/grab_window

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/home/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
sample=$work/notes.txt
printf '%s\r\n' "Mirotype: one window, one plain-text document." "" \
    "Every byte of a file is kept; a save adds one CR LF at the end." \
    "The status bar counts CR LF pairs before the caret, from Line 0." \
    "Find (Ctrl+F), Find Next (F3), Date & Time (F5), Undo (Ctrl+Z)." "" \
    "line 7" "line 8" "line 9" "line 10" "line 11" "line 12" "line 13" "line 14" >"$sample"

# window TITLE_REGEX: the id of the visible window so titled, waiting for it.
window() {
    local id
    id=$(timeout "$kTimeout" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
    [[ -n $id ]] || { echo "no window titled like '$1' within $kTimeout s" >&2; exit 1; }
    echo "$id"
}

gone() {
    local deadline=$((SECONDS + kTimeout))
    while xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || { echo "'$1' did not close" >&2; exit 1; }
        sleep 0.1
    done
}

# focus WINDOW: gives it the keyboard. On the Wine desktop a window is made active as
# a user makes it, by a click on its title bar, which Wine draws inside the window.
click_title=""
focus() {
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
    if [[ -n $click_title ]]; then
        local width
        width=$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^WIDTH=//p')
        xdotool mousemove --window "$1" "$((width / 2))" 4 click 1
        sleep 0.3
    fi
}

# shot WINDOW NAME: grabs the window once it has drawn itself.
shot() {
    sleep 1
    "$grab" "$1" "$here/$2.png" 2>/dev/null
    echo "took $2.png"
}

# shoot_all PREFIX: the four windows of the program that is starting on the sample.
shoot_all() {
    local main dialog
    main=$(window '^notes\.txt - Mirotype$')
    focus "$main"
    xdotool key ctrl+End
    shot "$main" "$1-main"
    xdotool key ctrl+f
    dialog=$(window '^Find$')
    focus "$dialog"
    xdotool type --delay 30 'CR LF'
    shot "$dialog" "$1-find"
    xdotool key alt+c
    gone '^Find$'
    focus "$main"
    xdotool key alt+v
    sleep 0.5
    xdotool key s
    dialog=$(window '^Editor Style Options$')
    focus "$dialog"
    shot "$dialog" "$1-styles"
    xdotool key alt+c
    gone '^Editor Style Options$'
    focus "$main"
    xdotool key alt+h
    sleep 0.5
    xdotool key a
    dialog=$(window '^About Mirotype$')
    focus "$dialog"
    shot "$dialog" "$1-about"
    xdotool key Return
    gone '^About Mirotype$'
    focus "$main"
    xdotool key alt+f
    sleep 0.5
    xdotool key x
    local deadline=$((SECONDS + kTimeout))
    while kill -0 "$pid" 2>/dev/null; do
        ((SECONDS < deadline)) || { echo "the program did not end" >&2; exit 1; }
        sleep 0.1
    done
    pid=""
}

mirotype_windows_start_display

for dpi in 96 144; do
    QT_QPA_PLATFORM=xcb QT_FONT_DPI=$dpi "$linux_program" "$sample" >/dev/null 2>&1 &
    pid=$!
    shoot_all "linux-$dpi"
done
cp "$here/linux-96-main.png" "$root/docs/screenshot.png"

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mirotype_windows_init_prefix
click_title=1
for dpi in 96 144; do
    "$(mirotype_wine)" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
        /d "$dpi" /f >/dev/null 2>&1
    "$windows_build/wine-run" explorer "/desktop=shots,$((dpi * 11))x$((dpi * 8))" \
        "$(echo "Z:$windows_build/src/mirotype.exe" | tr / '\\')" "$(echo "Z:$sample" | tr / '\\')" \
        >/dev/null 2>&1 &
    pid=$!
    shoot_all "windows-$dpi"
    timeout 30 "$(mirotype_wineserver)" -k 2>/dev/null || true
done
