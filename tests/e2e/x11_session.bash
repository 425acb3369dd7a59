# Shared by the end-to-end scripts that drive the real program on an X display
# (sourced, not run): checks the build and the display, gives the program a private
# home, and the helpers every such script uses (with those of e2e_helpers.bash). The
# sourcing script sets e2e_name (its name in messages) and passes its own arguments
# (BUILD_DIR).

readonly kTimeout=20 # seconds for any one condition
readonly kDpi=96     # logical dots per inch, pinned below with QT_FONT_DPI

program_log=""
work=""
pid=""

# shellcheck source=tests/e2e/e2e_helpers.bash
source "$(dirname "${BASH_SOURCE[0]}")/e2e_helpers.bash"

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
