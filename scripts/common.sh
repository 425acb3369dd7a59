# Shared by scripts/run, scripts/test and scripts/package (sourced, not run).
# Installs missing Debian packages and configures and builds a tree of the project.

MIROTYPE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What building and running the editor needs on a fresh Debian 12 machine.
MIROTYPE_BUILD_PACKAGES=(cmake g++ ninja-build qt6-base-dev qt6-base-private-dev qt6-svg-dev libgl-dev libacl1-dev libattr1-dev)

# How many compile jobs a build runs; a shared machine may set fewer.
: "${MIROTYPE_JOBS:=$(nproc)}"

mirotype_apt_updated=""

# A package counts as present only when dpkg has it fully installed ("ii"): a package
# that was removed but left its configuration behind is still known to dpkg-query.
mirotype_is_installed() {
    local status
    status="$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null)" || return 1
    [[ $status == ii* ]]
}

# Installs those of the given packages that are missing: as root directly, else
# through sudo. The package lists are refreshed once per run, and only when needed.
mirotype_ensure_packages() {
    local missing=() package
    for package in "$@"; do
        mirotype_is_installed "$package" || missing+=("$package")
    done
    ((${#missing[@]} > 0)) || return 0

    local as_root=()
    if [[ $(id -u) -ne 0 ]]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "error: these Debian packages are missing and installing them needs root" \
                "or sudo: ${missing[*]}" >&2
            return 1
        fi
        as_root=(sudo)
    fi
    echo "==> Installing Debian packages: ${missing[*]}"
    if [[ -z $mirotype_apt_updated ]]; then
        "${as_root[@]}" apt-get update
        mirotype_apt_updated=1
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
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
