# Shared by scripts/windows and the Windows stage of scripts/test (sourced, not run).
# Needs common.sh first.

MIROTYPE_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
    qt6-base-dev-tools cmake ninja-build dpkg-dev xz-utils wine64 nsis unzip zip xvfb xauth)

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
    local uri suite as_root=()
    [[ $(id -u) -eq 0 ]] || as_root=(sudo)
    uri=$(grep -rhsE '^URIs:' /etc/apt/sources.list.d/debian.sources | head -n 1 | awk '{print $2}')
    [[ -n $uri ]] || uri=$(grep -hsE '^deb ' /etc/apt/sources.list | head -n 1 | awk '{print $2}')
    [[ -n $uri ]] || uri=http://deb.debian.org/debian
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    echo "==> Adding a deb-src entry for $uri $suite main"
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$uri" "$suite" | "${as_root[@]}" tee /etc/apt/sources.list.d/mirotype-deb-src.sources >/dev/null
    "${as_root[@]}" apt-get update
}

# Sets MIROTYPE_WINDOWS_QT to a Qt for x86_64-w64-mingw32, building it into the cache
# the first time (about 10 minutes on 8 cores).
mirotype_windows_qt() {
    local version prefix
    version=$(mirotype_qt_version)
    prefix=$MIROTYPE_CACHE/qt-$version-x86_64-w64-mingw32
    MIROTYPE_WINDOWS_QT=$prefix
    if [[ -x $prefix/bin/qt-cmake && -f $prefix/.complete ]]; then
        return 0
    fi
    mirotype_ensure_deb_src
    local work=$MIROTYPE_CACHE/qt-$version-work
    rm -rf "$work" "$prefix"
    mkdir -p "$work"
    echo "==> Fetching Debian's qt6-base $version source"
    (cd "$work" && apt-get source --download-only qt6-base="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)")
    local orig
    orig=$(ls "$work"/qt6-base_*.orig.tar.* | head -n 1)
    tar -C "$work" -xf "$orig"
    local src
    src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qtbase*' | head -n 1)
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
    cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 \
        || { tail -n 40 "$work/build.log"; return 1; }
    cmake --install "$work/build" >"$work/install.log" 2>&1 \
        || { tail -n 40 "$work/install.log"; return 1; }
    touch "$prefix/.complete"
    rm -rf "$work"
}
