#!/usr/bin/env bash
# The one version, set in project(VERSION), everywhere a user or a packager
# reads it: both Debian packages and their changelogs, the metainfo's newest
# release, both manual pages and both programs' --version, all taken from
# the packages as they would be installed.
#
# usage: version_test.sh VERSION BUILD_DIR
# Exit status 0 if all agree, 1 otherwise.
set -euo pipefail
version=$1 build=$(realpath "$2")
work=$(mktemp -d /tmp/ising-version.XXXXXX)
trap 'rm -rf "$work"' EXIT

failures=0
agrees() {   # agrees WHAT FOUND EXPECTED
    if [ "$2" = "$3" ]; then echo "ok: $1: $2"; else echo "FAILED: $1: '$2', expected '$3'"; failures=$((failures + 1)); fi
}

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
root=$work/root
for package in ising ising-batch; do
    deb=$(ls "$work/${package}_"*.deb)
    dpkg-deb -x "$deb" "$root"
    agrees "the package $package's version" "$(dpkg-deb -f "$deb" Version)" "$version"
    zcat "$root/usr/share/doc/$package/changelog.gz" >"$work/changelog"
    agrees "$package's changelog's newest entry" "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" "$version"
done

metainfo=$root/usr/share/metainfo/io.github.isinglattice.ising.metainfo.xml
newest_release=$(grep -m 1 -oE '<release [^>]*version="[^"]*"' "$metainfo" | sed -E 's/.*version="([^"]*)"/\1/' || true)
agrees "the metainfo's newest release" "$newest_release" "$version"

for page in ising ising-batch; do
    # .TH NAME SECTION DATE SOURCE MANUAL: the source is "ising VERSION".
    source=$(zcat "$root/usr/share/man/man1/$page.1.gz" | sed -nE 's/^\.TH +[^ ]+ +[^ ]+ +[^ ]+ +"([^"]*)".*/\1/p')
    agrees "$page(1)'s title line" "$source" "ising $version"
done

status=0
out=$("$root/usr/bin/ising-batch" --version) || status=$?
agrees "ising-batch --version, status and output" "$status $out" "0 ising-batch $version"

# A window program that did not know --version would open its window
# instead; on the offscreen platform the timeout then ends it.
status=0
out=$(QT_QPA_PLATFORM=offscreen timeout -k 5 10 "$root/usr/bin/ising" --version 2>"$work/ising.err") || status=$?
agrees "ising --version, status and output" "$status $out" "0 ising $version"
[ "$status" = 0 ] || sed 's/^/    /' "$work/ising.err"

echo "$failures failed"
[ "$failures" = 0 ]
