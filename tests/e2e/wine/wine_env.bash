# Shared by the scripts in tests/e2e/wine/ (sourced, not run): checks the arguments
# (BUILD_DIR, which the sourcing script passes on), the Wine environment, a work folder
# that goes at exit with the program, and the helpers (with those of e2e_helpers.bash).
# Needs DISPLAY (an X server for Wine) and a WINEPREFIX that the caller made ready and
# ends (wineserver -k) afterwards; the Windows stage of scripts/test provides both.
# Every wait is for a condition and bounded.

readonly kTimeout=${E2E_TIMEOUT:-40} # seconds for any one condition; Wine is slower

program_log=""
work=""
pid=""
# shellcheck source=tests/e2e/e2e_helpers.bash
source "$(dirname "${BASH_SOURCE[0]}")/../e2e_helpers.bash"

cleanup() {
    [[ -z $pid ]] || kill "$pid" 2>/dev/null || true
    [[ -z $work ]] || rm -rf "$work"
}
trap cleanup EXIT

[[ $# -eq 1 && -d $1 ]] || {
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
}
readonly build_dir=$1
[[ -n ${DISPLAY:-} ]] || fail "no X display (the Windows stage of scripts/test starts one)"
[[ -n ${WINEPREFIX:-} && -f $WINEPREFIX/system.reg ]] ||
    fail "WINEPREFIX must name a prefix made ready (wineboot --init)"
command -v xdotool >/dev/null || fail "xdotool is not installed"

wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# The program's real windows, whatever platform the test suite's headless runs name:
# wine-run passes QT_QPA_PLATFORM on to the program.
export QT_QPA_PLATFORM=windows

work=$(mktemp -d)
program_log=$work/program.log

# windows_path PATH: how a Windows program names a path of this machine (drive Z:).
windows_path() {
    local path=${1//\//\\}
    echo "Z:$path"
}

# build_file GLOB WHAT: the full path of the one file of BUILD_DIR whose name matches
# GLOB; fails unless there is exactly one (WHAT names it in the failure).
build_file() {
    local matches
    shopt -s nullglob
    # shellcheck disable=SC2206 # the glob is meant to expand
    matches=("$build_dir"/$1)
    shopt -u nullglob
    ((${#matches[@]} == 1)) || fail "expected one $2 in $build_dir, found ${#matches[@]}"
    echo "$(cd "$(dirname "${matches[0]}")" && pwd)/$(basename "${matches[0]}")"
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
