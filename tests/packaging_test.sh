#!/usr/bin/env bash
# The install and the Debian package as a packager meets them: the files land
# where a desktop expects them, the desktop entry, metainfo and manual pages
# validate without a single remark, the package passes lintian with no error
# or warning, its binaries are hardened as Debian's own and carry no RUNPATH,
# and its dependencies come from the libraries it links.
#
# usage: packaging_test.sh BUILD_DIR SOURCE_DIR CXX_COMPILER
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2") cxx=$3
work=$(mktemp -d /tmp/ising-packaging.XXXXXX)
trap 'rm -rf "$work"' EXIT

failures=0
check() {
    local name=$1; shift
    if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failures=$((failures + 1)); fi
}
# silent COMMAND...: runs it, shows what it printed, true if it succeeded
# and printed nothing at all.
silent() {
    local out status=0
    out=$("$@" 2>&1) || status=$?
    [ -n "$out" ] && printf '%s\n' "$out" | sed 's/^/    /'
    [ "$status" = 0 ] && [ -z "$out" ]
}
# appstream_clean COMMAND...: an appstreamcli validation with no remark of
# any level (error, warning, info or pedantic).
appstream_clean() {
    local out status=0
    out=$("$@" 2>&1) || status=$?
    printf '%s\n' "$out" | sed 's/^/    /'
    [ "$status" = 0 ] && ! grep -qE '^[EWIP]: ' <<<"$out"
}
no_runpath() {   # no_runpath ELF...: none has a RUNPATH or RPATH entry
    local elf found=0
    for elf in "$@"; do
        if readelf -d "$elf" | grep -E 'R(UN)?PATH'; then echo "    $elf"; found=1; fi
    done
    [ "$found" = 0 ]
}

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
root=$work/root
expected=(
    usr/bin/ising
    usr/bin/ising-batch
    usr/share/applications/io.github.isinglattice.Ising.desktop
    usr/share/doc/ising/changelog.gz
    usr/share/doc/ising/copyright
    usr/share/icons/hicolor/scalable/apps/io.github.isinglattice.Ising.svg
    usr/share/man/man1/ising-batch.1.gz
    usr/share/man/man1/ising.1.gz
    usr/share/metainfo/io.github.isinglattice.ising.metainfo.xml
)
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
echo "installed:"; echo "$actual" | sed 's/^/  /'
check "the install holds exactly the expected files" [ "$actual" = "$(printf '%s\n' "${expected[@]}" | sort)" ]
check "the desktop entry validates" silent desktop-file-validate "$root/usr/share/applications/io.github.isinglattice.Ising.desktop"
check "the metainfo validates without a hint" appstream_clean appstreamcli validate --no-net --pedantic --explain \
    "$root/usr/share/metainfo/io.github.isinglattice.ising.metainfo.xml"
check "the installed tree validates as a whole without a hint" appstream_clean \
    appstreamcli validate-tree --no-net --pedantic --explain "$root"
check "the icon is an SVG picture" grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/io.github.isinglattice.Ising.svg"
check "the installed programs carry no RUNPATH" no_runpath "$root/usr/bin/ising" "$root/usr/bin/ising-batch"

# The manual pages: clean for mandoc's lint, for groff with all warnings and
# for man itself; and each has an entry for every option its program's help
# lists.
for page in "$root"/usr/share/man/man1/*.1.gz; do
    name=$(basename "$page" .1.gz)
    zcat "$page" >"$work/$name.1"
    check "$name(1): mandoc -T lint is clean" silent mandoc -T lint "$work/$name.1"
    # -ww: every warning, -wall's and the undefined macros' and registers' too
    check "$name(1): groff -ww is clean" silent bash -c "groff -ww -man -Tutf8 -z '$work/$name.1'"
    check "$name(1): man -l renders it without a warning" \
        silent bash -c "MANWIDTH=80 man --warnings -E UTF-8 -l '$page' >/dev/null"
done
# documents_options PAGE HELP_TEXT [QT]: each option the help lists has
# exactly one entry in the page (is in the tag of one .TP paragraph); with
# QT, a long option may appear in Qt's one-dash form.
documents_options() {
    local option pattern entries wrong=0 text
    # The tags in the page's source, with \- as -.
    text=$(zcat "$1" | awk 'previous == ".TP" { print } { previous = $0 }' | sed -e 's/\\-/-/g' -e 's/\\[%&]//g')
    for option in $(grep -oE '(^|[ ,])--?[a-z][a-z-]*' <<<"$2" | tr -d ' ,' | sort -u); do
        pattern=$option
        [ -n "${3:-}" ] && pattern=${option/#--/--?}
        entries=$(grep -cE -- "(^|[^a-z-])$pattern([^a-z-]|\$)" <<<"$text" || true)
        [ "$entries" = 1 ] || { echo "    $entries entries in the page: $option"; wrong=1; }
    done
    [ "$wrong" = 0 ]
}
check "ising-batch(1) has one entry for every option of ising-batch --help" \
    documents_options "$root/usr/share/man/man1/ising-batch.1.gz" "$("$root/usr/bin/ising-batch" --help)"
help=$("$root/usr/bin/ising" --help)
check "ising(1) has one entry for every option of ising --help" \
    documents_options "$root/usr/share/man/man1/ising.1.gz" "$help" qt

# The copyright file is machine-readable and grants what LICENSE grants.
copyright=$root/usr/share/doc/ising/copyright
check "the copyright file is in the machine-readable format" \
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright"
licence_text() {   # the licence's text from its first "Permission" line on
    sed -n '/Permission is hereby granted/,$p'
}
check "the copyright file holds LICENSE's terms" bash -c \
    '[ "$(sed -n "/^License: Expat\$/,\$p" "$0" | sed "1d; s/^ //; s/^\.\$//" | sed -n "/Permission is hereby granted/,\$p")" = "$(sed -n "/Permission is hereby granted/,\$p" "$1")" ]' \
    "$copyright" "$source/LICENSE"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$work"/ising_*.deb)
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" | sed 's/^/  /'
depends=$(dpkg-deb -f "$deb" Depends)
check "the package depends on the Qt 6 libraries it links" grep -q 'libqt6widgets6' <<<"$depends"
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)
check "the package holds both programs" bash -c 'grep -qx usr/bin/ising <<<"$0" && grep -qx usr/bin/ising-batch <<<"$0"' "$packaged"
check "the package holds what the install holds" [ "$packaged" = "$actual" ]
check "the long description has only plain lines of at most 80 characters" \
    bash -c '! dpkg-deb -f "$0" Description | sed 1d | grep -vE "^ [^ ]" | grep -vx " \." && ! dpkg-deb -f "$0" Description | grep -E "^.{81}"' "$deb"
check "apt can resolve the package's dependencies" bash -c "apt-get install --simulate -q '$deb' >/dev/null"

echo "lintian:"
lintian_clean() {   # lintian_clean DEB: no tag shown (none of level warning or error) and success
    local out status=0
    out=$(lintian --fail-on error,warning "$1" 2>"$work/lintian.err") || status=$?
    # Run as root, it says so; anything else on stderr counts.
    out+=$(grep -vx 'running with root privileges is not recommended!' "$work/lintian.err" || true)
    [ -n "$out" ] && printf '%s\n' "$out" | sed 's/^/    /'
    [ "$status" = 0 ] && [ -z "$out" ]
}
check "lintian finds no error and no warning" lintian_clean "$deb"

dpkg-deb -x "$deb" "$work/package"
binaries=("$work/package/usr/bin/ising" "$work/package/usr/bin/ising-batch")
# A program can be marked as built with control-flow protection only when
# the C library's start files are marked too; Debian 12's are not, so none of
# its own programs is, and hardening-check's test for it cannot pass there.
cf_option=--nocfprotection
if readelf -n "$("$cxx" -print-file-name=Scrt1.o)" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; then
    cf_option=
fi
check "the package's binaries are hardened (hardening-check ${cf_option:-with control-flow protection})" \
    hardening-check $cf_option "${binaries[@]}"
check "the package's binaries carry no RUNPATH" no_runpath "${binaries[@]}"
check "the package's binaries are stripped" bash -c 'for elf; do ! readelf -S "$elf" | grep -q "\.symtab" || exit 1; done' _ "${binaries[@]}"

echo "$failures failed"
[ "$failures" = 0 ]
