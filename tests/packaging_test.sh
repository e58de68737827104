#!/usr/bin/env bash
# The install and the Debian packages as a packager meets them: the files
# land where a desktop expects them, the desktop entry, metainfo and manual
# pages validate without a single remark, the manual pages and the README's
# option table give each option once, the two packages (ising, the window;
# ising-batch, the command line without Qt or X) together hold what the
# install holds, each passes lintian with no error or warning and has its
# own copyright file, which names what is compiled into its program, their
# binaries are hardened as Debian's own and carry no RUNPATH, and their
# dependencies come from the libraries they link.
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
    usr/share/doc/ising-batch/changelog.gz
    usr/share/doc/ising-batch/copyright
    usr/share/doc/ising-batch/examples/ising-merge.sbatch
    usr/share/doc/ising-batch/examples/ising-parallel.sh
    usr/share/doc/ising-batch/examples/ising-pieces.sbatch
    usr/share/doc/ising-batch/examples/ising-scan.sbatch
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
# readme_lists_options HELP_TEXT: the README's table of ising-batch's
# options (the first table headed "option | meaning") has one row for each
# option the help lists.
readme_lists_options() {
    local option rows missing=0 table
    table=$(sed -n '/^| option | meaning |$/,/^$/p' "$source/README.md" | sed -n '3,$p' | cut -d '|' -f 2)
    for option in $(grep -oE '(^|[ ,])--?[a-z][a-z-]*' <<<"$1" | tr -d ' ,' | sort -u); do
        rows=$(grep -cE -- "\`$option[\` ]" <<<"$table" || true)
        [ "$rows" = 1 ] || { echo "    $option: $rows rows in the README's table"; missing=1; }
    done
    [ "$missing" = 0 ]
}
check "the README's option table has one row for each option of ising-batch --help" \
    readme_lists_options "$("$root/usr/bin/ising-batch" --help)"
help=$("$root/usr/bin/ising" --help)
check "ising(1) has one entry for every option of ising --help" \
    documents_options "$root/usr/share/man/man1/ising.1.gz" "$help" qt

# Each package's copyright file is machine-readable (strictly, by
# python3-debian's parser), every licence it names has its text, the
# project's own files are under LICENSE's terms, and it has a paragraph for
# each library compiled into its program: Qt's headers in ising (ising-batch
# links its libraries, none compiled in).
# copyright_names COPYRIGHT LICENSE [PATTERN LICENCE NOTICE]...: for each
# triple, a Files paragraph whose Files field matches PATTERN (a regular
# expression), whose License is LICENCE and whose Copyright holds every
# line of NOTICE.
copyright_names() {
    /usr/bin/python3 - "$@" <<'PYTHON'
import re, sys
from debian.copyright import Copyright, LicenseParagraph
path, licence_file, *triples = sys.argv[1:]
with open(path, encoding="utf-8") as f:
    c = Copyright(f, strict=True)
ok = True
def fail(message):
    global ok
    print("    " + message)
    ok = False
texts = {p.license.synopsis: p.license.text for p in c.all_license_paragraphs()}
for p in c.all_files_paragraphs():
    named = [n.strip() for n in re.split(r"\bor\b|\band\b|,", p.license.synopsis)]
    if not p.license.text and not all(texts.get(n, "").strip() for n in named):
        fail(f"Files: {' '.join(p.files)}: no text for {p.license.synopsis}")
own = c.find_files_paragraph("anything")
if own is None or own.files != ("*",) or own.license.synopsis != "Expat":
    fail("no 'Files: *' paragraph under Expat")
else:
    text = "\n".join(l for l in texts.get("Expat", "").splitlines())
    expected = open(licence_file, encoding="utf-8").read()
    start = expected.index("Permission is hereby granted")
    if text[text.find("Permission is hereby granted"):].strip() != expected[start:].strip():
        fail("the Expat text differs from LICENSE's")
for pattern, licence, notice in zip(triples[0::3], triples[1::3], triples[2::3]):
    found = [p for p in c.all_files_paragraphs() if any(re.fullmatch(pattern, f) for f in p.files)]
    if not found:
        fail(f"no Files paragraph for {pattern}")
        continue
    p = found[0]
    if p.license.synopsis.lower() != licence.lower():
        fail(f"Files: {' '.join(p.files)}: License {p.license.synopsis}, expected {licence}")
    holders = " ".join(p.copyright.split())
    for line in notice.splitlines():
        if " ".join(line.split()) not in holders:
            fail(f"Files: {' '.join(p.files)}: the Copyright field lacks '{line}'")
sys.exit(0 if ok else 1)
PYTHON
}
check "ising-batch's copyright file: its own files under LICENSE's terms" \
    copyright_names "$root/usr/share/doc/ising-batch/copyright" "$source/LICENSE"
# KISS FFT's notice, from the header the build compiled in.
kissfft_header=$(sed -n 's/^KISSFFT_INCLUDE_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")/kissfft.hh
kissfft_notice=$(sed -n 's/^ \* *Copyright (c) //p' "$kissfft_header")
echo "KISS FFT's notice, from $kissfft_header:"; echo "$kissfft_notice" | sed 's/^/  /'
check "KISS FFT's header has a copyright notice" [ -n "$kissfft_notice" ]
check "ising-batch's copyright file: KISS FFT's headers under BSD-3-clause with their notice" \
    copyright_names "$root/usr/share/doc/ising-batch/copyright" "$source/LICENSE" \
    '/usr/include/kissfft/.*' BSD-3-clause "$kissfft_notice"
check "ising's copyright file: its own files under LICENSE's terms, Qt's headers under Qt's licences" \
    copyright_names "$root/usr/share/doc/ising/copyright" "$source/LICENSE" \
    '/usr/include/.*qt6/.*' 'LGPL-3 or GPL-2 or GPL-3' 'The Qt Company Ltd.'

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
ising_deb=$(ls "$work"/ising_*.deb) batch_deb=$(ls "$work"/ising-batch_*.deb)
debs=("$ising_deb" "$batch_deb")
for deb in "${debs[@]}"; do
    echo "package: $(basename "$deb")"
    dpkg-deb -f "$deb" | sed 's/^/  /'
done
contents() {   # contents DEB: the files (not folders) the package holds
    dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort
}
ising_files=$(contents "$ising_deb") batch_files=$(contents "$batch_deb")
check "ising holds the window program, its desktop files, manual page, copyright and changelog" \
    [ "$ising_files" = "$(grep -vE '^usr/(bin/ising-batch|share/man/man1/ising-batch\.|share/doc/ising-batch/)' <<<"$actual")" ]
check "ising-batch holds the command-line program, its manual page, copyright and changelog" \
    [ "$batch_files" = "$(grep -E '^usr/(bin/ising-batch|share/man/man1/ising-batch\.|share/doc/ising-batch/)' <<<"$actual")" ]
# The cluster examples the manual names, byte for byte those of the source.
examples_shipped() {
    local example
    for example in "$source"/docs/examples/*; do
        dpkg-deb --fsys-tarfile "$batch_deb" |
            tar -xOf - "./usr/share/doc/ising-batch/examples/$(basename "$example")" | cmp -s - "$example" || {
            echo "    $(basename "$example") is not in ising-batch's package as it is in docs/examples"
            return 1
        }
    done
    grep -q '/usr/share/doc/ising-batch/examples' <(zcat "$root/usr/share/man/man1/ising-batch.1.gz")
}
check "ising-batch ships every cluster example in /usr/share/doc/ising-batch/examples, as its manual says" \
    examples_shipped
check "the two packages together hold what the install holds" \
    [ "$(sort <<<"$ising_files"$'\n'"$batch_files")" = "$actual" ]
check "ising depends on the Qt 6 libraries it links" grep -q 'libqt6widgets6' <<<"$(dpkg-deb -f "$ising_deb" Depends)"
check "ising recommends ising-batch of its own version" \
    [ "$(dpkg-deb -f "$ising_deb" Recommends)" = "ising-batch (= $(dpkg-deb -f "$ising_deb" Version))" ]
check "ising-batch comes from the source package ising" [ "$(dpkg-deb -f "$batch_deb" Source)" = ising ]
# The libraries of a graphical environment, by their Debian package names.
graphical='libqt|libx11|libxcb|libgl|libegl|libwayland|libfontconfig|libfreetype|libglib'
check "ising-batch depends on no Qt or X library" \
    bash -c '! dpkg-deb -f "$0" Depends Pre-Depends Recommends | grep -iE "$1"' "$batch_deb" "$graphical"
for deb in "${debs[@]}"; do
    name=$(dpkg-deb -f "$deb" Package)
    check "$name: the long description has only plain lines of at most 80 characters" \
        bash -c '! dpkg-deb -f "$0" Description | sed 1d | grep -vE "^ [^ ]" | grep -vx " \." && ! dpkg-deb -f "$0" Description | grep -E "^.{81}"' "$deb"
done
check "the two summaries differ" [ "$(dpkg-deb -f "$ising_deb" Description | head -n 1)" != "$(dpkg-deb -f "$batch_deb" Description | head -n 1)" ]
# KISS FFT is compiled in from its header; its float library is not linked.
check "ising-batch depends on no KISS FFT library" \
    bash -c '! dpkg-deb -f "$0" Depends Pre-Depends | grep -i kissfft' "$batch_deb"
check "apt can resolve both packages' dependencies" bash -c 'apt-get install --simulate -q "$@" >/dev/null' _ "${debs[@]}"

echo "lintian:"
lintian_clean() {   # lintian_clean DEB...: no tag shown (none of level warning or error) and success
    local out status=0
    out=$(lintian --fail-on error,warning "$@" 2>"$work/lintian.err") || status=$?
    # Run as root, it says so; anything else on stderr counts.
    out+=$(grep -vx 'running with root privileges is not recommended!' "$work/lintian.err" || true)
    [ -n "$out" ] && printf '%s\n' "$out" | sed 's/^/    /'
    [ "$status" = 0 ] && [ -z "$out" ]
}
for deb in "${debs[@]}"; do
    check "lintian finds no error and no warning in $(dpkg-deb -f "$deb" Package)" lintian_clean "$deb"
done

for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$work/package"; done
binaries=("$work/package/usr/bin/ising" "$work/package/usr/bin/ising-batch")
check "ising-batch links no Qt or X library" \
    bash -c '! readelf -d "$0" | grep NEEDED | grep -iE "libqt|libx11|libxcb|libgl|libwayland"' "$work/package/usr/bin/ising-batch"
# A program can be marked as built with control-flow protection only when
# the C library's start files are marked too; Debian 12's are not, so none of
# its own programs is, and hardening-check's test for it cannot pass there.
cf_option=--nocfprotection
if readelf -n "$("$cxx" -print-file-name=Scrt1.o)" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; then
    cf_option=
fi
check "the packages' binaries are hardened (hardening-check ${cf_option:-with control-flow protection})" \
    hardening-check $cf_option "${binaries[@]}"
check "the packages' binaries carry no RUNPATH" no_runpath "${binaries[@]}"
check "the packages' binaries are stripped" bash -c 'for elf; do ! readelf -S "$elf" | grep -q "\.symtab" || exit 1; done' _ "${binaries[@]}"

echo "$failures failed"
[ "$failures" = 0 ]
