#!/usr/bin/env bash
# The real window's figures on an X display, as a user starts and drives it: run under
# xvfb-run -a. Starts the program empty, then with a file of 100 MiB on its command line,
# and prints the time to the titled window and the peak resident memory (VmHWM) of each
# beside the file's size; then, in a window of 1200x800, the CPU time of the program's
# user-interface thread per key typed, per caret move, per PageDown and per one-line
# scroll, with a Shift press beside them: what any key costs a Qt window here. Keys come
# from xdotool, as a user's would. Prints figures only; it never fails on them.
#
#   xvfb-run -a -s "-screen 0 1600x1000x24" bash bench/real_window.sh build [RUNS]
set -euo pipefail

runs=${2:-3}
e2e_name=real_window
# shellcheck source=tests/e2e/x11_session.bash
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/x11_session.bash" "$1"

readonly kFileBytes=$((100 * 1024 * 1024))
file=$work/big.txt
# Lines of about 60 bytes, as in bench_window.
head -c "$kFileBytes" < <(yes "lorem ipsum dolor sit amet editor text line caret window paint") \
    >"$file"

# status_kib FIELD: a figure of the program's /proc status, in KiB.
status_kib() {
    awk -v field="$1:" '$1 == field { print $2 }' "/proc/$pid/status"
}

# settled_hwm: VmHWM once VmRSS has stood still for half a second.
settled_hwm() {
    local last=-1 now steady=0
    while ((steady < 5)); do
        sleep 0.1
        now=$(status_kib VmRSS)
        if [[ $now == "$last" ]]; then
            steady=$((steady + 1))
        else
            steady=0
        fi
        last=$now
    done
    status_kib VmHWM
}

# measure TITLE_REGEX ARG...: starts the program, prints "milliseconds KiB" for the time
# to a window titled like TITLE_REGEX and the settled peak, then ends the program.
measure() {
    local title=$1 start end hwm
    shift
    start=$(date +%s%N)
    start_program "$@"
    # Asked every 10 ms rather than with xdotool's --sync, which looks twice a second.
    until xdotool search --all --onlyvisible --pid "$pid" --name "$title" >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || fail "the program ended before its window showed"
        (($(date +%s%N) - start < kTimeout * 1000000000)) ||
            fail "no window titled like '$title' within $kTimeout s"
        sleep 0.01
    done
    end=$(date +%s%N)
    hwm=$(settled_hwm)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    echo "$(((end - start) / 1000000)) $hwm"
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

empty_ms=() empty_kib=() open_ms=() open_kib=()
for ((run = 0; run < runs; ++run)); do
    read -r ms kib < <(measure '^Untitled - Mirotype$')
    empty_ms+=("$ms") empty_kib+=("$kib")
    read -r ms kib < <(measure '^big\.txt - Mirotype$' "$file")
    open_ms+=("$ms") open_kib+=("$kib")
done

base=$(printf '%s\n' "${empty_kib[@]}" | median)
peak=$(printf '%s\n' "${open_kib[@]}" | median)
awk -v runs="$runs" -v ems="$(printf '%s\n' "${empty_ms[@]}" | median)" \
    -v oms="$(printf '%s\n' "${open_ms[@]}" | median)" -v base="$base" -v peak="$peak" \
    -v bytes="$kFileBytes" 'BEGIN {
    file = bytes / 1024
    printf "real window, medians of %d runs\n", runs
    printf "%-44s %8d ms\n", "start empty to titled window", ems
    printf "%-44s %8d ms (the title follows on a 300 ms tick)\n", "start with 100 MiB to titled window", oms
    printf "%-44s %8.1f MiB\n", "empty window: VmHWM", base / 1024
    printf "%-44s %8.1f MiB (%.2fx the file; goal <= 1.3x)\n", "100 MiB open: VmHWM",
        peak / 1024, peak / file
    printf "%-44s %8.1f MiB (%.2fx the file)\n", "  of which the file added", (peak - base) / 1024,
        (peak - base) / file
}'

# --- keys ------------------------------------------------------------------------------

# ui_cpu_us: CPU time of the program's main thread so far, in microseconds.
ui_cpu_us() {
    awk '{ print int($1 / 1000) }' "/proc/$pid/task/$pid/schedstat"
}

# per_key NAME COUNT COMMAND...: runs COMMAND (which sends COUNT keys) and prints the
# main thread's CPU time per key.
per_key() {
    local name=$1 count=$2 before after
    shift 2
    before=$(ui_cpu_us)
    "$@"
    sleep 0.5
    after=$(ui_cpu_us)
    awk -v name="$name" -v us="$(((after - before) / count))" \
        'BEGIN { printf "%-44s %8.3f ms\n", name, us / 1000 }'
}

repeat_keys() { # COUNT KEY...: the keys, COUNT times over
    local count=$1
    shift
    for ((k = 0; k < count; ++k)); do
        xdotool key --delay 8 "$@"
    done
}

page_downs() {
    for ((k = 0; k < 100; ++k)); do
        xdotool key Page_Down
        sleep 0.01
    done
}

start_program "$file"
window=$(find_window '^big\.txt - Mirotype$')
xdotool windowsize "$window" 1200 800
focus "$window"
sleep 1
echo "real window 1200x800, 100 MiB open, main thread CPU:"
per_key "Shift pressed alone, per key" 300 repeat_keys 30 Shift_L Shift_L Shift_L Shift_L \
    Shift_L Shift_L Shift_L Shift_L Shift_L Shift_L
per_key "letters typed in 10 lines, per key (<= 0.5)" 320 \
    repeat_keys 10 Down Home a b c d e f g h i j space a b c d e f g h i j space a b c d e f g h
per_key "Right and Left, per key" 300 repeat_keys 30 Right Right Right Right Right Left Left \
    Left Left Left
per_key "PageDown, per page (<= 2)" 100 page_downs
xdotool key ctrl+Home
sleep 0.3
repeat_keys 60 Down
sleep 0.3
per_key "Down scrolling one line, per key" 200 repeat_keys 20 Down Down Down Down Down Down \
    Down Down Down Down
