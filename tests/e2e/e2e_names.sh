#!/usr/bin/env bash
# End-to-end test of a file whose name holds bytes that are not UTF-8 (Latin-1 "é" and a
# lone 0xFF), in a folder named the same way: started with it on the command line, the
# program shows a replacement character for each such byte in its title, Ctrl+S saves
# the very file, and no other file appears beside it; "LastFile" then holds a form that
# names the same bytes.
#
# Usage: xvfb-run -a tests/e2e/e2e_names.sh BUILD_DIR
#   BUILD_DIR holds the built program as src/mirotype. Needs xdotool. Every wait is
#   for a condition and bounded.
set -euo pipefail
export LC_ALL=C.UTF-8

e2e_name=e2e_names
# shellcheck source=tests/e2e/x11_session.bash
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.bash" "$@"
settings=$XDG_CONFIG_HOME/Mirotype/Mirotype.conf

folder=$work/$(printf 'd\xe9j\xe0')
name=$(printf 'caf\xe9 \xff.txt')
file=$folder/$name
mkdir -p "$folder"
printf 'kept\r\n' >"$file"

# What the title shows: U+FFFD for each byte that is no UTF-8.
shown="caf$(printf '\xef\xbf\xbd') $(printf '\xef\xbf\xbd').txt"

start_program "$file"
window=$(find_window ' - Mirotype$')
title=$(xdotool getwindowname "$window")
[[ $title == "$shown - Mirotype" ]] || fail "the title is '$title', expected '$shown - Mirotype'"
echo "ok: the title shows a replacement character for each byte that is no UTF-8"

type_save_and_exit "$window" "$file" "$work" 15

entries=$(ls -A "$folder")
[[ $entries == "$name" ]] || fail "the folder holds '$entries', expected the file alone"
echo "ok: the saves wrote the file itself and made no other file beside it"

stored=$(sed -n 's/^LastFile=//p' "$settings" | head -n 1)
[[ $stored == "file://"* ]] || fail "LastFile is '$stored', expected a file URL"
# The URL's percent-encoded bytes are the file's path.
decoded=$(printf '%b' "$(sed 's/%\([0-9A-Fa-f][0-9A-Fa-f]\)/\\x\1/g' <<<"${stored#file://}")")
[[ $decoded == "$file" ]] || fail "LastFile names '$decoded', expected '$file'"
echo "ok: LastFile names the same bytes"

echo "e2e_names: PASS"
