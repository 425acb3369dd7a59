# Shared by scripts/run, scripts/test and scripts/package (sourced, not run).
# Installs missing Debian packages and configures and builds a tree of the project.

MIROTYPE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What building and running the editor needs on a fresh Debian 12 machine.
MIROTYPE_BUILD_PACKAGES=(cmake g++ ninja-build qt6-base-dev qt6-base-private-dev qt6-svg-dev
    libgl-dev libxcb1-dev libacl1-dev libattr1-dev)

# How many compile jobs a build runs; a shared machine may set fewer.
: "${MIROTYPE_JOBS:=$(nproc)}"

mirotype_apt_updated=""

# How long to wait for another package manager (apt, dpkg, unattended-upgrades, a
# desktop's software updater) to let go of the dpkg and apt locks, in seconds; and how
# often to look again.
: "${MIROTYPE_APT_LOCK_TIMEOUT:=900}"
: "${MIROTYPE_APT_LOCK_POLL:=5}"

# How apt-get runs as root: directly, or through sudo. Set by mirotype_use_root.
mirotype_as_root=()

# A package counts as present only when dpkg has it fully installed ("ii"): a package
# that was removed but left its configuration behind is still known to dpkg-query.
mirotype_is_installed() {
    local status
    status="$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null)" || return 1
    [[ $status == ii* ]]
}

# mirotype_use_root WHAT: sets mirotype_as_root, or fails saying that WHAT needs root.
mirotype_use_root() {
    mirotype_as_root=()
    [[ $(id -u) -ne 0 ]] || return 0
    if ! command -v sudo >/dev/null 2>&1; then
        echo "error: $1 needs root or sudo" >&2
        return 1
    fi
    mirotype_as_root=(sudo)
}

# Whether apt-get's error output (the file named) says that another process holds a lock.
mirotype_apt_lock_failure() {
    grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$1"
}

# mirotype_apt_get ARG...: apt-get ARG..., as mirotype_as_root says. While another
# package manager holds the dpkg or apt lock it waits, up to MIROTYPE_APT_LOCK_TIMEOUT
# seconds in all, then fails saying so; any other failure fails at once.
mirotype_apt_get() {
    local deadline=$((SECONDS + MIROTYPE_APT_LOCK_TIMEOUT)) errors rc remaining told=""
    errors=$(mktemp)
    while :; do
        remaining=$((deadline - SECONDS))
        ((remaining > 0)) || remaining=0
        rc=0
        # apt waits for the dpkg lock itself this long; the lists lock of an update it
        # does not wait for, so the loop does.
        "${mirotype_as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get -o DPkg::Lock::Timeout="$remaining" "$@" 2>"$errors" || rc=$?
        cat "$errors" >&2
        if ((rc == 0)) || ! mirotype_apt_lock_failure "$errors"; then
            rm -f "$errors"
            return "$rc"
        fi
        if ((SECONDS >= deadline)); then
            rm -f "$errors"
            echo "error: another package manager (apt, dpkg, unattended-upgrades or a" \
                "software updater) still holds the dpkg/apt lock after" \
                "${MIROTYPE_APT_LOCK_TIMEOUT} s; let it finish, then run this again" \
                "(MIROTYPE_APT_LOCK_TIMEOUT sets the wait)" >&2
            return "$rc"
        fi
        if [[ -z $told ]]; then
            echo "==> Another package manager holds the dpkg/apt lock: waiting for it" \
                "(at most ${MIROTYPE_APT_LOCK_TIMEOUT} s)"
            told=1
        fi
        sleep "$MIROTYPE_APT_LOCK_POLL"
    done
}

# Installs those of the given packages that are missing: as root directly, else
# through sudo. The package lists are refreshed once per run, and only when needed.
mirotype_ensure_packages() {
    local missing=() package
    for package in "$@"; do
        mirotype_is_installed "$package" || missing+=("$package")
    done
    ((${#missing[@]} > 0)) || return 0

    mirotype_use_root "installing these missing Debian packages: ${missing[*]}" || return 1
    echo "==> Installing Debian packages: ${missing[*]}"
    if [[ -z $mirotype_apt_updated ]]; then
        mirotype_apt_get update
        mirotype_apt_updated=1
    fi
    mirotype_apt_get install -y --no-install-recommends "${missing[@]}"
}

# mirotype_configure BUILD_DIR [CMAKE_ARGS...]
# Ninja when it is there, else Make. A tree configured before keeps its generator:
# CMake refuses to switch generators in an existing build directory.
mirotype_configure() {
    local build_dir=$1
    shift
    local generator=()
    if [[ ! -f $build_dir/CMakeCache.txt ]] && command -v ninja >/dev/null 2>&1; then
        generator=(-G Ninja)
    fi
    cmake -S "$MIROTYPE_ROOT" -B "$build_dir" "${generator[@]}" "$@"
}

# mirotype_configure_preset PRESET [CMAKE_ARGS...]
# Configures the tree a preset of CMakePresets.json names, with that preset's settings,
# so that the scripts and a developer's `cmake --preset` build the same way.
mirotype_configure_preset() {
    local preset=$1
    shift
    (cd "$MIROTYPE_ROOT" && cmake --preset "$preset" "$@")
}

# mirotype_build BUILD_DIR [TARGET...]
mirotype_build() {
    local build_dir=$1
    shift
    local targets=()
    local target
    for target in "$@"; do
        targets+=(--target "$target")
    done
    cmake --build "$build_dir" --parallel "$MIROTYPE_JOBS" "${targets[@]}"
}
