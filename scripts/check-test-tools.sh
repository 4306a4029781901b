#!/usr/bin/env bash
# Asks every program the tests start whether it can run, so that a machine missing one stops here
# naming what to install, not half an hour later in the middle of the test run.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
peers="$root/tests/peers"
failed=0

check() {
    local what=$1
    shift
    if ! output=$("$@" 2>&1); then
        echo "test tool not usable: $what"
        echo "$output" | tail -n 5 | sed 's/^/    /'
        failed=1
    fi
}

# The protocol peers we did not write: each prints "MISSING …" with the package when it cannot load.
check "pymodbus peer (Debian's /usr/bin/python3)" /usr/bin/python3 "$peers/pymodbus_server.py" --check
check "snap7 peer (Debian's /usr/bin/node)" /usr/bin/node "$peers/snap7_server.js" --check
# The libmodbus peer is built with the tests; its library and header come from libmodbus-dev.
check "libmodbus (libmodbus-dev)" pkg-config --exists libmodbus
# The screenshot test: a real X server, its authority file, and fonts for Latin and Hangul text.
check "Xvfb (xvfb)" sh -c 'command -v Xvfb && command -v xvfb-run'
check "xauth (xauth)" sh -c 'command -v xauth'
check "DejaVu fonts (fonts-dejavu-core)" sh -c 'fc-list | grep -q DejaVuSans'
check "Hangul fonts (fonts-nanum)" sh -c 'test -n "$(fc-list :lang=ko)"'
# The roast report's tests read the PDF back.
check "pdftotext, pdftoppm and pdfinfo (poppler-utils)" sh -c 'command -v pdftotext && command -v pdftoppm && command -v pdfinfo'
# The journeys: a session bus, the accessibility bus it starts, pyatspi in Debian's Python, a window manager.
check "dbus-daemon (dbus-daemon)" sh -c 'command -v dbus-daemon'
check "AT-SPI bus launcher and registry (at-spi2-core)" sh -c \
    'test -x /usr/libexec/at-spi-bus-launcher && test -x /usr/libexec/at-spi2-registryd'
check "pyatspi (python3-pyatspi, for Debian's /usr/bin/python3)" /usr/bin/python3 -c 'import pyatspi'
check "a window manager (matchbox-window-manager)" sh -c 'command -v matchbox-window-manager'
# The remote schema's test starts its own PostgreSQL 15 cluster (as nobody when run as root).
check "PostgreSQL 15 server and psql (postgresql-15)" sh -c \
    'test -x /usr/lib/postgresql/15/bin/initdb && test -x /usr/lib/postgresql/15/bin/pg_ctl && test -x /usr/lib/postgresql/15/bin/psql'
check "setpriv (util-linux)" sh -c 'command -v setpriv'
# The package check: building the package and what a distribution checks it with.
check "rsvg-convert (librsvg2-bin)" sh -c 'command -v rsvg-convert'
check "help2man (help2man)" sh -c 'command -v help2man'
check "dpkg-shlibdeps (dpkg-dev)" sh -c 'command -v dpkg-shlibdeps'
check "file (file)" sh -c 'command -v file'
check "lintian (lintian)" sh -c 'command -v lintian'
check "desktop-file-validate (desktop-file-utils)" sh -c 'command -v desktop-file-validate'
check "appstreamcli (appstream)" sh -c 'command -v appstreamcli'
# The icon font is compiled into the program from Debian's package.
check "Material icon font (fonts-material-design-icons-iconfont)" \
    test -f /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf

if [ "$failed" -ne 0 ]; then
    echo "scripts/install-deps.sh installs all of these; see the lines above for what is missing."
    exit 1
fi
echo "test tools: pymodbus, snap7, libmodbus, Xvfb, xauth, fonts, the accessibility bus, PostgreSQL 15 and the packaging tools are usable"
