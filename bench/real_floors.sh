#!/usr/bin/env bash
# The editor's figures in the real window beside the floor of each, measured side by side
# in one run, medians of RUNS (3): each line gives the editor's figure, the floor's and
# the ratio. Run under xvfb-run -a; the window is 1200x800.
#
#   xvfb-run -a -s "-screen 0 1600x1000x24" bash bench/real_floors.sh build [RUNS]
#
# The floors: bench/floor_page (a bare QWidget painting 40 lines of 55 characters with
# QPainter::drawText: Qt's own cost of a window showing text, its start and its memory
# the floor of the editor's empty start and Qt's baseline under a file), bench/floor_start
# (a bare QWidget that draws nothing, for comparison), wc -l of the same file from the
# page cache, bench/floor_read (the same file read into fresh memory of its own on four
# threads, as the editor must hold it, its line feeds counted), xclip -o of the same
# clipboard, and dd of the saved file to a new one, synced (conv=fsync), for the disk's
# part of a save. Fresh memory costs most when the system has not touched it lately (a
# virtual machine's host may have taken it back): the open of 1 GiB and floor_read each
# wait a few seconds first, so that both meet memory in the same state. Times run to an
# idle window: the window shown with its title, and its main thread quiet
# (bench/busy_until.py).
# Prints figures only; it never fails on them.
set -euo pipefail

build=$1
runs=${2:-3}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
source "$here/../scripts/common.sh"
mirotype_ensure_packages xclip xdotool python3

e2e_name=real_floors
# shellcheck source=tests/e2e/x11_session.bash
source "$here/../tests/e2e/x11_session.bash" "$build"
bench_dir=$(cd "$build" && pwd)/bench
for floor in floor_start floor_page floor_read; do
    [[ -x $bench_dir/$floor ]] || fail "no $bench_dir/$floor (build the benchmarks first)"
done

readonly kMiB=$((1024 * 1024))
line60=$(printf 'lorem ipsum dolor sit amet editor text line caret window pai')
crlf_file() { # PATH BYTES: lines of 60 characters, each ending in CR LF
    head -c "$2" < <(yes "$line60"$'\r') >"$1"
}
big=$work/big.txt huge=$work/huge.txt feeds=$work/feeds.txt
crlf_file "$big" $((100 * kMiB))
crlf_file "$huge" $((1024 * kMiB))
head -c $((20 * kMiB)) /dev/zero | tr '\0' '\n' >"$feeds"

now_ns() { date +%s%N; }
status_kib() { awk -v field="$1:" '$1 == field { print $2 }' "/proc/$pid/status"; }
ui_cpu_us() { awk '{ print int($1 / 1000) }' "/proc/$pid/task/$pid/schedstat"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# settled KEY: VmHWM (or another field) once VmRSS has stood still for half a second.
settled() {
    local last=-1 now steady=0
    while ((steady < 5)); do
        sleep 0.1
        now=$(status_kib VmRSS)
        if [[ $now == "$last" ]]; then steady=$((steady + 1)); else steady=0; fi
        last=$now
    done
    status_kib "$1"
}

# The editor keeps its unsaved text when it is ended, and the next start would bring it
# back and say so over the window: every start here begins with nothing kept.
stop_program() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    rm -rf "$XDG_DATA_HOME"
}

# start_idle TITLE_REGEX PROGRAM ARG...: starts a program; sets took to the milliseconds
# to a visible window titled like TITLE_REGEX whose main thread has gone quiet. Leaves it
# running (pid). Not to be called in a subshell, which would keep pid to itself.
start_idle() {
    local title=$1 start titled busy
    shift
    start=$(now_ns)
    "$@" >>"$program_log" 2>&1 &
    pid=$!
    python3 "$here/busy_until.py" "$pid" "$start" >"$work/busy" &
    local sampler=$!
    until xdotool search --all --onlyvisible --pid "$pid" --name "$title" >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || fail "$1 ended before its window showed"
        (($(now_ns) - start < kTimeout * 1000000000)) || fail "no window titled like '$title'"
        sleep 0.005
    done
    titled=$(($(now_ns) - start))
    wait "$sampler"
    read -r busy _ <"$work/busy"
    took=$(awk -v t="$titled" -v b="$busy" 'BEGIN { t /= 1e6; printf "%.1f\n", (b > t ? b : t) }')
}

# after_key KEY...: sends the keys to the running program; prints the milliseconds until
# its main thread has gone quiet.
after_key() {
    local start
    start=$(now_ns)
    python3 "$here/busy_until.py" "$pid" "$start" >"$work/busy" &
    local sampler=$!
    xdotool key "$@"
    wait "$sampler"
    awk '{ print $1 }' "$work/busy"
}

# cpu_per_page: the main thread's CPU per PageDown over 100 of them, in ms.
cpu_per_page() {
    local before after
    before=$(ui_cpu_us)
    for ((k = 0; k < 100; ++k)); do
        xdotool key Page_Down
        sleep 0.01
    done
    sleep 0.5
    after=$(ui_cpu_us)
    awk -v us="$((after - before))" 'BEGIN { printf "%.3f\n", us / 100 / 1000 }'
}

sized_window() { # TITLE_REGEX: the window, made 1200x800 and focused
    local window
    window=$(find_window "$1")
    xdotool windowsize --sync "$window" 1200 800 2>/dev/null || xdotool windowsize "$window" 1200 800
    focus "$window"
    sleep 0.5
    echo "$window"
}

declare -A fig # figure name, run -> value
add() { fig[$1]+="$2 "; }

for ((run = 0; run < runs; ++run)); do
    echo "run $((run + 1)) of $runs" >&2

    # The empty start, and the baseline memory of a Qt window.
    start_idle '^floor start$' "$bench_dir/floor_start"
    add floor_start_ms "$took"
    add floor_start_kib "$(settled VmHWM)"
    stop_program
    start_idle '^Untitled - Mirotype$' "$program"
    add start_ms "$took"
    add start_kib "$(settled VmHWM)"

    # Paste 100 MiB that another program holds, into the empty window.
    # In the foreground (-quiet), so that it is ours to end by its id.
    xclip -quiet -selection clipboard -i "$big" >/dev/null 2>&1 &
    clip=$!
    sleep 0.3
    add xclip_ms "$({ time -p xclip -selection clipboard -o >/dev/null; } 2>&1 |
        awk '$1 == "real" { print $2 * 1000 }')"
    focus "$(find_window '^Untitled - Mirotype$')"
    rss=$(status_kib VmRSS)
    add paste_ms "$(after_key ctrl+v)"
    add paste_peak "$(awk -v h="$(settled VmHWM)" -v r="$rss" -v b=$((100 * kMiB)) \
        'BEGIN { printf "%.3f\n", (h - r) * 1024 / b }')"
    stop_program
    kill "$clip" 2>/dev/null || true
    wait "$clip" 2>/dev/null || true

    # PageDown, the bare widget beside the editor with 100 MiB open.
    start_idle '^floor page$' "$bench_dir/floor_page"
    add floor_page_start_ms "$took"
    add floor_page_kib "$(settled VmHWM)"
    sized_window '^floor page$' >/dev/null
    add floor_page_ms "$(cpu_per_page)"
    stop_program
    start_idle '^big\.txt - Mirotype$' "$program" "$big"
    add open_big_ms "$took"
    add big_kib "$(settled VmHWM)"
    sized_window '^big\.txt - Mirotype$' >/dev/null
    add page_ms "$(cpu_per_page)"
    # Save 100 MiB over the file it came from, and the disk's floor beside it.
    xdotool key ctrl+Home
    sleep 0.3
    add save_ms "$(after_key ctrl+s)"
    stop_program
    sync
    add dd_ms "$({ time -p dd if="$big" of="$work/floor-save.txt" bs=4M conv=fsync 2>/dev/null; } 2>&1 |
        awk '$1 == "real" { print $2 * 1000 }')"
    rm -f "$work/floor-save.txt"

    # 20 MiB of line feeds.
    start_idle '^feeds\.txt - Mirotype$' "$program" "$feeds"
    add feeds_kib "$(settled VmHWM)"
    stop_program

    # Open 1 GiB, beside wc -l of the same file from the page cache and a read of it
    # into fresh memory.
    cat "$huge" >/dev/null
    add wc_ms "$({ time -p wc -l "$huge" >/dev/null; } 2>&1 | awk '$1 == "real" { print $2 * 1000 }')"
    sleep 5
    add read_ms "$("$bench_dir/floor_read" "$huge" | awk '{ print $1 }')"
    sleep 5
    start_idle '^huge\.txt - Mirotype$' "$program" "$huge"
    add open_huge_ms "$took"
    stop_program
done

m() { printf '%s\n' ${fig[$1]} | median; }
row() { # NAME EDITOR FLOOR_NAME FLOOR UNIT GOAL
    awk -v n="$1" -v e="$2" -v fn="$3" -v f="$4" -v u="$5" -v g="$6" 'BEGIN {
        printf "%-36s %10.3f %-4s %-24s %10.3f %-4s %7.3fx", n, e, u, fn, f, u, e / f
        printf (g == "" ? "\n" : "  (goal %s)\n"), g
    }'
}
kib_mib() { awk -v k="$1" 'BEGIN { printf "%.3f", k / 1024 }'; }

base=$(m floor_page_kib)
echo
echo "real window 1200x800 under Xvfb, side by side, medians of $runs runs"
printf '%-36s %15s %-24s %15s %8s\n' case Mirotype "floor or peer" "" ratio
row "PageDown, CPU per page" "$(m page_ms)" "bare QWidget drawText" "$(m floor_page_ms)" ms "<= 1.2x"
row "open 1 GiB CR LF to idle window" "$(m open_huge_ms)" "wc -l, page cache" "$(m wc_ms)" ms "<= 2x"
row "  beside a read into fresh memory" "$(m open_huge_ms)" "floor_read, 4 threads" "$(m read_ms)" ms ""
row "paste 100 MiB from xclip" "$(m paste_ms)" "xclip -o" "$(m xclip_ms)" ms "<= 1.3x"
row "  paste: peak growth / text" "$(m paste_peak)" "the text" 1 x "<= 1.5x"
row "save 100 MiB" "$(m save_ms)" "Geany (the issue's figure)" 360 ms "<= 0.6x"
row "  beside the disk's floor" "$(m save_ms)" "dd conv=fsync" "$(m dd_ms)" ms ""
row "peak, 100 MiB CR LF" "$(kib_mib "$(m big_kib)")" "file + bare widget" \
    "$(kib_mib $((base + 100 * 1024)))" MiB "<= 1.05x"
row "peak, 20 MiB of line feeds" "$(kib_mib "$(m feeds_kib)")" "the file" 20 MiB "<= 2.5x (vim 5.5x)"
row "empty start to idle window, time" "$(m start_ms)" "bare widget" "$(m floor_page_start_ms)" ms "<= 1.1x"
row "empty start, peak memory" "$(kib_mib "$(m start_kib)")" "bare widget" "$(kib_mib "$base")" MiB "<= 1.1x"
row "  beside a bare start, time" "$(m start_ms)" "bare start, no text" "$(m floor_start_ms)" ms ""
row "  beside a bare start, memory" "$(kib_mib "$(m start_kib)")" "bare start, no text" \
    "$(kib_mib "$(m floor_start_kib)")" MiB ""
echo
echo "open 100 MiB to idle window: $(m open_big_ms) ms"
for key in "${!fig[@]}"; do echo "  $key: ${fig[$key]}"; done | sort
