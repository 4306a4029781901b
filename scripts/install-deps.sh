#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Quelvane Scope needs, skipping
# what is already there, then the npm test peers under tests/peers.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config git
    # back end
    libsqlite3-dev nlohmann-json3-dev libzip-dev zlib1g-dev
    # interface
    qt6-base-dev qt6-websockets-dev qt6-multimedia-dev qt6-qpa-plugins libqt6printsupport6 libqt6test6
    qcoro-qt6-dev libqcustomplot-dev libqcustomplot2.1-qt6 qtkeychain-qt6-dev fonts-dejavu-core
    # the icon set (Material Icons, Apache-2.0), compiled into the program
    fonts-material-design-icons-iconfont
    # Hangul for the menu labels on a bare machine (the screenshot test under Xvfb)
    fonts-nanum
    # tests and benchmarks, with the protocol peers we did not write
    libgtest-dev libgmock-dev googletest libbenchmark-dev libmodbus-dev xvfb xauth nodejs
    # pymodbus 3.0's server module imports serial_asyncio (and so serial), which Debian's package
    # only recommends; we install without recommends, so name them
    python3 python3-pymodbus python3-serial-asyncio python3-serial
    # the desktop integration (icon sizes from the SVG, the simulator's manual page) and the Debian
    # package with its checks; `file` finds the binaries whose libraries dpkg-shlibdeps reads
    librsvg2-bin help2man dpkg-dev file lintian desktop-file-utils appstream
    # the roast report's tests read its PDF back as text and as a picture
    poppler-utils
    # the journeys drive the real window through the desktop's accessibility bus, from Debian's
    # Python, on a session bus and under a window manager of their own
    at-spi2-core dbus-daemon python3-pyatspi matchbox-window-manager
    # the remote schema's test applies supabase/migrations to a throwaway PostgreSQL 15 cluster
    postgresql-15
    # warm rebuilds; the build works without it
    ccache
    # fuzzing
    clang libclang-rt-14-dev
)

# npm, and the headers node-gyp builds the snap7 peer against: Debian ships them as npm and
# libnode-dev; a nodejs package that bundles both (and conflicts with Debian's npm) needs neither.
command -v npm >/dev/null 2>&1 || packages+=(npm)
[ -f /usr/include/node/node_api.h ] || packages+=(libnode-dev)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    # The remote schema's test runs its own throwaway cluster: keep the package from creating (and
    # starting at every boot) a system-wide one.
    if [[ " ${missing[*]} " == *" postgresql-15 "* ]]; then
        as_root mkdir -p /etc/postgresql-common/createcluster.d
        echo "create_main_cluster = false" |
            as_root tee /etc/postgresql-common/createcluster.d/quelvane-no-main-cluster.conf >/dev/null
    fi
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
peers="$root/tests/peers"
if [ -f "$peers/package.json" ] && [ ! -f "$peers/node_modules/.installed" ]; then
    echo "Installing the npm test peers"
    # Debian's node first on PATH: the tests load the addon with /usr/bin/node. Build it from
    # source rather than fetching a prebuilt binary.
    (cd "$peers" && PATH="/usr/bin:$PATH" npm_config_nodedir=/usr npm_config_build_from_source=true \
        npm install --no-audit --no-fund --no-package-lock && touch node_modules/.installed)
fi
