#!/usr/bin/env bash
# The set-up's apt-get waits while another package manager holds the dpkg or apt lock,
# up to its timeout, and then fails with a message that says so; any other failure fails
# at once. apt-get is a stand-in on PATH that answers as the real one does.
#
# Usage: tests/scripts/tst_package_lock.sh   (CTest runs it; needs nothing installed)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
source "$here/../../scripts/common.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
# The stand-in: fails with the lock message while $work/locked-for holds a count above
# zero (counting down), then answers with $work/then: "ok" or another failure. Each call
# is recorded with its arguments.
cat >"$work/bin/apt-get" <<'STANDIN'
#!/usr/bin/env bash
work=$(dirname "$(dirname "$0")")
echo "$*" >>"$work/calls"
left=$(cat "$work/locked-for")
if ((left != 0)); then
    ((left < 0)) || echo $((left - 1)) >"$work/locked-for"
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    exit 100
fi
if [[ $(cat "$work/then") == ok ]]; then
    echo "Reading package lists... Done"
    exit 0
fi
echo "E: Unable to locate package no-such-package" >&2
exit 100
STANDIN
chmod +x "$work/bin/apt-get"
PATH=$work/bin:$PATH
mirotype_as_root=() # as root: the stand-in itself, not sudo's

failures=0
check() {
    if eval "$2"; then
        echo "ok: $1"
    else
        echo "FAIL: $1 ($2)" >&2
        failures=$((failures + 1))
    fi
}

# run LOCKED_FOR THEN TIMEOUT: one mirotype_apt_get update; sets status, calls, output.
run() {
    echo "$1" >"$work/locked-for"
    echo "$2" >"$work/then"
    : >"$work/calls"
    status=0
    output=$(MIROTYPE_APT_LOCK_TIMEOUT=$3 MIROTYPE_APT_LOCK_POLL=0.1 mirotype_apt_get update 2>&1) ||
        status=$?
    calls=$(wc -l <"$work/calls")
}

run 0 ok 30
check "a free lock: one call that succeeds" '((status == 0 && calls == 1))'
check "apt itself is told to wait for the dpkg lock" \
    'grep -q -- "-o DPkg::Lock::Timeout=[0-9]* update" "$work/calls"'

run 3 ok 30
check "a lock held for a while: waited for, then done" '((status == 0 && calls == 4))'
check "the wait is said once" \
    '(($(grep -c "Another package manager holds the dpkg/apt lock" <<<"$output") == 1))'

SECONDS=0
run -1 ok 1
check "a lock held past the timeout fails" '((status != 0))'
check "within the timeout and a poll or two" '((SECONDS < 10))'
check "the failure says why and what to do" \
    'grep -q "still holds the dpkg/apt lock after 1 s; let it finish" <<<"$output"'

run 0 missing 30
check "another failure fails at once" '((status != 0 && calls == 1))'
check "its own message is shown" 'grep -q "Unable to locate package" <<<"$output"'
check "and no wait is said" '! grep -q "holds the dpkg/apt lock" <<<"$output"'

((failures == 0)) || exit 1
echo "tst_package_lock: PASS"
