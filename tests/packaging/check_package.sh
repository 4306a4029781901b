#!/usr/bin/env bash
# Builds the Debian package from an already built tree and checks it as a distribution would,
# without installing anything into this machine: the desktop entry and the metainfo validated,
# lintian without errors, the dependencies taken from the binaries, and the unpacked programs run.
#
#   tests/packaging/check_package.sh BUILD-DIR
set -euo pipefail
build=$(cd "${1:?usage: check_package.sh BUILD-DIR}" && pwd)
app_id=org.quelvane.Scope

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "package check failed: $*" >&2
    exit 1
}

# cpack installs the tree the build made (its "preinstall" step finds everything up to date).
if ! (cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1); then
    cat "$work/cpack.log" >&2
    fail "cpack"
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one package, found: ${debs[*]}"
deb=${debs[0]}
echo "built $(basename "$deb") ($(du -h "$deb" | cut -f1))"

root="$work/root"
dpkg-deb -x "$deb" "$root"
share="$root/usr/share"

desktop-file-validate "$share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --strict "$share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
# The tree as installed: the metainfo's launchable, the desktop entry and the icon belong together.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

# Every type the entry claims is one the package or the system defines.
grep -q 'type="application/x-artisan-alog"' "$share/mime/packages/$app_id.xml" || fail "the .alog type is not defined"
grep -q '^MimeType=.*application/x-artisan-alog;.*x-scheme-handler/quelvane-scope;' \
    "$share/applications/$app_id.desktop" || fail "the entry does not claim the .alog type and the scheme"

# Dependencies come from the binaries (dpkg-shlibdeps), so the Qt and SQLite libraries are named.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libsqlite3-0 libqcustomplot2.1-qt6 qt6-qpa-plugins; do
    [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

# lintian has read the manual pages through groff; each program must have one.
for page in quelvane-scope quelvane-cli quelvane-sim; do
    [ -s "$share/man/man1/$page.1.gz" ] || fail "no manual page for $page"
done

# The unpacked programs run on the machine's libraries, with a data directory of their own.
commands=$("$root/usr/bin/quelvane-cli" list --data-dir "$work/data") || fail "quelvane-cli list"
grep -qx import_artisan <<<"$commands" || fail "quelvane-cli list does not name import_artisan: $commands"
"$root/usr/bin/quelvane-sim" --help | grep -q -- '--modbus PORT' || fail "quelvane-sim --help"

echo "package checks passed"
