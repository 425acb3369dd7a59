#!/usr/bin/env bash
# The README and the manual page tell the user what they can act on, and it holds: the
# desktop entry they name for `xdg-mime default` is the one the package installs, and it
# offers text/plain; both say what becomes of characters outside the code page; the
# manual page renders without a warning.
#
# Usage: tests/scripts/tst_docs.sh   (CTest runs it)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
readme=$root/README.md
manual=$root/packaging/mirotype.1
failures=0

check() {
    if eval "$2"; then
        echo "ok: $1"
    else
        echo "FAIL: $1 ($2)" >&2
        failures=$((failures + 1))
    fi
}

# The desktop entry a text names in "xdg-mime default ENTRY text/plain" (roff escapes
# and markup taken out).
entry_named_in() {
    sed -e 's/\\-/-/g' -e 's/^\.B //' "$1" |
        sed -n 's/.*xdg-mime default \([^ ]*\.desktop\) text\/plain.*/\1/p' | head -n 1
}

# The text as one line, so that a phrase broken across lines is found.
flat() {
    tr -s '\n ' '  ' <"$1"
}

for doc in "$readme" "$manual"; do
    name=${doc#"$root"/}
    entry=$(entry_named_in "$doc")
    text=$(flat "$doc")
    check "$name names a desktop entry for xdg-mime default" '[[ -n $entry ]]'
    check "$name's entry ($entry) is the one packaged" '[[ -f $root/packaging/$entry ]]'
    check "$name gives the entry's id" 'grep -qF "${entry%.desktop}" "$doc"'
    check "$name says what becomes of characters outside the code page" \
        'grep -qi "question mark" <<<"$text" && grep -qi "typed, pasted, dropped" <<<"$text"'
done
entry=$(entry_named_in "$readme")
check "the entry offers text/plain" \
    'grep -qE "^MimeType=(.*;)?text/plain;" "$root/packaging/$entry"'

if command -v groff >/dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$manual" 2>&1)
    check "the manual page renders without warnings" '[[ -z $warnings ]]'
else
    echo "skipped: groff is not installed; the manual page is not rendered"
fi

((failures == 0)) || exit 1
echo "tst_docs: PASS"
