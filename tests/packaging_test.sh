#!/usr/bin/env bash
# The install and the Debian package: the files land where a desktop expects
# them, the desktop entry and metainfo validate, and the package's
# dependencies come from the libraries it links.
#
# usage: packaging_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d /tmp/ising-packaging.XXXXXX)
trap 'rm -rf "$work"' EXIT

failures=0
check() {
    local name=$1; shift
    if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failures=$((failures + 1)); fi
}

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
expected=(
    usr/bin/ising
    usr/bin/ising-batch
    usr/share/applications/io.github.isinglattice.Ising.desktop
    usr/share/icons/hicolor/scalable/apps/io.github.isinglattice.Ising.svg
    usr/share/metainfo/io.github.isinglattice.Ising.metainfo.xml
)
actual=$(cd "$work/root" && find . -type f | sed 's|^\./||' | sort)
echo "installed:"; echo "$actual" | sed 's/^/  /'
check "the install holds exactly the expected files" [ "$actual" = "$(printf '%s\n' "${expected[@]}" | sort)" ]
check "the desktop entry validates" desktop-file-validate "$work/root/usr/share/applications/io.github.isinglattice.Ising.desktop"
check "the metainfo validates" appstreamcli validate --no-net --pedantic --explain \
    "$work/root/usr/share/metainfo/io.github.isinglattice.Ising.metainfo.xml"
check "the icon is an SVG picture" grep -q '<svg' "$work/root/usr/share/icons/hicolor/scalable/apps/io.github.isinglattice.Ising.svg"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$work"/ising_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "package: $(basename "$deb")"; echo "depends: $depends"
check "the package depends on the Qt 6 libraries it links" grep -q 'libqt6widgets6' <<<"$depends"
check "the package holds both programs" bash -c "dpkg-deb -c '$deb' | grep -q './usr/bin/ising-batch' && dpkg-deb -c '$deb' | grep -q './usr/bin/ising\$'"
check "apt can resolve the package's dependencies" bash -c "apt-get install --simulate -q '$deb' >/dev/null"

echo "$failures failed"
[ "$failures" = 0 ]
