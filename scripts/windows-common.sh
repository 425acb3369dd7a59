# Shared by scripts/windows and the Windows stage of scripts/test (sourced, not run).
# Needs common.sh first.

# The cross compilers, the host's Qt (its tools, and Qt SVG for the icon renderer that
# runs during the build), Wine with its own fonts (Tahoma, MS Sans Serif and the rest
# that a Windows user has, where Wine would otherwise fall back to a serif), NSIS for
# the installer, and an X server for Wine.
MIROTYPE_WINDOWS_PACKAGES=("${MIROTYPE_BUILD_PACKAGES[@]}"
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
    qt6-base-dev-tools dpkg-dev patch xz-utils wine64 fonts-wine nsis unzip zip xvfb xauth xdotool)

MIROTYPE_WINDOWS_BUILD=$MIROTYPE_ROOT/build-windows

# The cache outlives build trees and clones; it is read before any test changes HOME.
: "${MIROTYPE_CACHE:=${XDG_CACHE_HOME:-$HOME/.cache}/mirotype}"

mirotype_windows_ensure_packages() {
    mirotype_ensure_packages "${MIROTYPE_WINDOWS_PACKAGES[@]}"
}

# The upstream version of the host's Qt: the Windows Qt must match its tools.
mirotype_qt_version() {
    local version
    version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
    version=${version#*:}
    echo "${version%%+*}"
}

# Makes sure apt has a deb-src entry for the archive the machine already uses.
mirotype_ensure_deb_src() {
    if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 0
    fi
    local uri suite
    mirotype_use_root "adding a deb-src entry to apt's sources" || return 1
    uri=$(grep -rhsE '^URIs:' /etc/apt/sources.list.d/debian.sources | head -n 1 | awk '{print $2}')
    [[ -n $uri ]] || uri=$(grep -hsE '^deb ' /etc/apt/sources.list | head -n 1 | awk '{print $2}')
    [[ -n $uri ]] || uri=http://deb.debian.org/debian
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    echo "==> Adding a deb-src entry for $uri $suite main"
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$uri" "$suite" | "${mirotype_as_root[@]}" tee /etc/apt/sources.list.d/mirotype-deb-src.sources >/dev/null
    mirotype_apt_get update
}

# Our changes to Qt's source for Windows, applied before it is built (patch -p1 in the
# qtbase folder); the cache folder's name carries their digest, so that a change to them
# makes a Qt of its own.
MIROTYPE_QT_PATCHES=$MIROTYPE_ROOT/scripts/qt-windows-patches

mirotype_qt_patches_digest() {
    cat "$MIROTYPE_QT_PATCHES"/*.patch | sha256sum | cut -c1-8
}

# Sets MIROTYPE_WINDOWS_QT to a Qt for x86_64-w64-mingw32, building it into the cache
# the first time (about 7 minutes on 15 cores, 10 on 8).
mirotype_windows_qt() {
    local version prefix
    version=$(mirotype_qt_version)
    prefix=$MIROTYPE_CACHE/qt-$version-x86_64-w64-mingw32-$(mirotype_qt_patches_digest)
    MIROTYPE_WINDOWS_QT=$prefix
    if [[ -x $prefix/bin/qt-cmake && -f $prefix/.complete ]]; then
        return 0
    fi
    mirotype_ensure_deb_src
    local work=$prefix-work
    rm -rf "$work" "$prefix"
    mkdir -p "$work"
    echo "==> Fetching Debian's qt6-base $version source"
    (cd "$work" && apt-get source --download-only qt6-base="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)")
    local orig
    orig=$(ls "$work"/qt6-base_*.orig.tar.* | head -n 1)
    tar -C "$work" -xf "$orig"
    local src
    src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qtbase*' | head -n 1)
    local patch
    for patch in "$MIROTYPE_QT_PATCHES"/*.patch; do
        echo "==> Applying $(basename "$patch")"
        patch -d "$src" -p1 --forward --batch <"$patch" >/dev/null ||
            { echo "error: $(basename "$patch") does not apply to Qt $version" >&2; return 1; }
    done
    echo "==> Building Qt $version for Windows into $prefix"
    cmake -S "$src" -B "$work/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$MIROTYPE_ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
        -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_printsupport=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_system_zlib=OFF \
        -DFEATURE_tabletevent=OFF >"$work/configure.log" 2>&1 \
        || { tail -n 40 "$work/configure.log"; return 1; }
    cmake --build "$work/build" --parallel "$MIROTYPE_JOBS" >"$work/build.log" 2>&1 \
        || { tail -n 40 "$work/build.log"; return 1; }
    cmake --install "$work/build" >"$work/install.log" 2>&1 \
        || { tail -n 40 "$work/install.log"; return 1; }
    touch "$prefix/.complete"
    rm -rf "$work"
}

# Configures build-windows/ with that Qt's own qt-cmake, which carries the toolchain.
mirotype_windows_configure() {
    local generator=()
    if [[ ! -f $MIROTYPE_WINDOWS_BUILD/CMakeCache.txt ]]; then
        generator=(-G Ninja)
    fi
    "$MIROTYPE_WINDOWS_QT/bin/qt-cmake" -S "$MIROTYPE_ROOT" -B "$MIROTYPE_WINDOWS_BUILD" \
        "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIROTYPE_WERROR=ON "$@"
}

# mirotype.exe, the test programs and the benchmarks.
mirotype_windows_build() {
    mirotype_build "$MIROTYPE_WINDOWS_BUILD"
}

# The portable zip and the installer; only the packages just made are left.
mirotype_windows_package() {
    rm -f "$MIROTYPE_WINDOWS_BUILD"/mirotype-*-win64*.zip "$MIROTYPE_WINDOWS_BUILD"/mirotype-*-win64*.exe
    (cd "$MIROTYPE_WINDOWS_BUILD" && cpack)
}

# Debian's wine64 package leaves its loader outside PATH unless the wine package is
# there too.
mirotype_wine() {
    command -v wine64 || command -v wine || echo /usr/lib/wine/wine64
}

mirotype_wineserver() {
    command -v wineserver || echo /usr/lib/wine/wineserver
}

# Starts an Xvfb of its own on a free display for Wine; sets DISPLAY and
# MIROTYPE_XVFB_PID. mirotype_windows_stop ends it.
mirotype_windows_start_display() {
    local fifo display
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    MIROTYPE_XVFB_PID=$!
    display=$(timeout 30 head -n 1 "$fifo" || true)
    rm -f "$fifo"
    if [[ -z $display ]]; then
        echo "error: Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=:$display
}

# Ends the Wine programs of WINEPREFIX and the Xvfb of mirotype_windows_start_display.
mirotype_windows_stop() {
    if [[ -n ${WINEPREFIX:-} ]]; then
        timeout 30 "$(mirotype_wineserver)" -k 2>/dev/null || true
    fi
    if [[ -n ${MIROTYPE_XVFB_PID:-} ]]; then
        kill "$MIROTYPE_XVFB_PID" 2>/dev/null || true
        wait "$MIROTYPE_XVFB_PID" 2>/dev/null || true
        MIROTYPE_XVFB_PID=""
    fi
}

# Where Debian's fonts-wine puts Wine's own fonts (Tahoma, MS Sans Serif, ...).
MIROTYPE_WINE_FONTS=/usr/share/wine/fonts

# Puts Wine's own fonts in the prefix's Fonts folder, where a Windows program finds the
# fonts of Windows: Debian's Wine does not load them from where the package puts them.
mirotype_windows_link_fonts() {
    local fonts=$WINEPREFIX/drive_c/windows/Fonts font
    mkdir -p "$fonts"
    for font in "$MIROTYPE_WINE_FONTS"/*; do
        [[ -e $fonts/${font##*/} ]] || ln -s "$font" "$fonts/${font##*/}"
    done
}

# Makes a Wine prefix ready at WINEPREFIX, bounded: its first start takes a while.
mirotype_windows_init_prefix() {
    WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= WINEARCH=win64 \
        timeout 300 "$(mirotype_wine)" wineboot --init >/dev/null 2>&1 || true
    timeout 120 "$(mirotype_wineserver)" -w 2>/dev/null || true
    [[ -f $WINEPREFIX/system.reg ]] || return 1
    mirotype_windows_link_fonts
}
