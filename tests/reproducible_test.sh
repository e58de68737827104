#!/usr/bin/env bash
# Reproducible packages: two builds of one commit, each from a clone of its
# own in folders of different names and depths, with different umasks, time
# zones and locales (cpack itself with umask 022), give byte-identical .deb
# files. Every archive member, file and folder in them is dated at the
# commit's time (or at SOURCE_DATE_EPOCH when that is set) and owned by
# root, the files and folders are in sorted order, and no folder of either
# build appears in a program or a manual page.
#
# Each build makes only what the packages hold (no tests, no benchmarks),
# and the two share nothing but the compiler and the system's libraries.
#
# usage: reproducible_test.sh SOURCE_DIR CXX_COMPILER
# It builds the commit SOURCE_DIR's checkout is at (HEAD): changes not yet
# committed are not in it.
set -euo pipefail
source=$(realpath "$1") cxx=$2
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
work=$(mktemp -d /tmp/ising-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT

failures=0
check() {
    local name=$1; shift
    if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failures=$((failures + 1)); fi
}

commit=$(git -C "$source" rev-parse HEAD)
commit_time=$(git -C "$source" log -1 --format=%ct "$commit")
echo "commit $commit, dated $(date -u -d "@$commit_time" '+%F %T') UTC"

# build SOURCE BUILD DEBS UMASK TZ LOCALE: clones the commit into SOURCE,
# builds it in BUILD with that umask, time zone and locale, and makes the
# packages in DEBS.
build() {
    local src=$1 bld=$2 debs=$3
    git clone --quiet --no-hardlinks --no-checkout "$source" "$src"
    git -C "$src" fetch --quiet "$source" "$commit"
    git -C "$src" checkout --quiet --detach "$commit"
    mkdir -p "$debs"
    (
        umask "$4"
        export TZ=$5 LC_ALL=$6
        unset SOURCE_DATE_EPOCH
        cmake -S "$src" -B "$bld" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
            -DISING_TESTS=OFF -DISING_BENCHMARKS=OFF >/dev/null
        cmake --build "$bld" --parallel "$jobs" >/dev/null
        # cpack gives the .deb's own members the modes of its temporary
        # files, so it runs with umask 022, as dpkg-buildpackage does and as
        # the README says.
        umask 022
        cd "$debs" && cpack -G DEB --config "$bld/CPackConfig.cmake" >/dev/null
    )
}
first=$work/first/ising second=$work/second-build/a/deeper/source
build "$first" "$first/build" "$work/first-debs" 022 UTC0 C
build "$second" "$work/second-build/out-of-tree" "$work/second-debs" 002 JST-9 C.UTF-8

names=$(cd "$work/first-debs" && ls -- *.deb)
echo "packages: $names"
check "the second build made the same packages" [ "$names" = "$(cd "$work/second-debs" && ls -- *.deb)" ]
check "there are two packages, ising and ising-batch" \
    bash -c '[ "$(printf "%s\n" $0 | sed "s/_.*//" | sort | tr "\n" " ")" = "ising ising-batch " ]' "$names"

# differences A B: which archive members and which files of two packages
# differ, to show after a failed comparison.
differences() {
    local a=$work/diff/a b=$work/diff/b
    rm -rf "$work/diff"; mkdir -p "$a" "$b"
    diff <(ar tv "$1") <(ar tv "$2") | sed 's/^/    ar: /' || true
    dpkg-deb -R "$1" "$a"; dpkg-deb -R "$2" "$b"
    diff -r "$a" "$b" | sed 's/^/    /' || true
    diff <(dpkg-deb -c "$1") <(dpkg-deb -c "$2") | sed 's/^/    /' || true
}
identical() {
    cmp -s "$1" "$2" || { differences "$1" "$2"; return 1; }
}
# archive_order DEB EPOCH: every ar member and every member of its control
# and data archives is dated EPOCH and owned by root; the .deb's members are
# in the order dpkg reads them, the data archive's in sorted order.
archive_order() {
    /usr/bin/python3 - "$@" <<'PYTHON'
import io, sys, tarfile
path, epoch = sys.argv[1], int(sys.argv[2])
data = open(path, "rb").read()
ok = True
def fail(message):
    global ok
    print("    " + message)
    ok = False
if not data.startswith(b"!<arch>\n"):
    sys.exit("    not an ar archive")
members, offset = [], 8
while offset < len(data):
    header = data[offset:offset + 60]
    name, mtime, size = header[:16].decode().strip(), int(header[16:28]), int(header[48:58])
    members.append((name.rstrip("/"), mtime, data[offset + 60:offset + 60 + size]))
    offset += 60 + size + size % 2
names = [m[0] for m in members]
if len(names) != 3 or names[0] != "debian-binary" or not names[1].startswith("control.tar") \
        or not names[2].startswith("data.tar"):
    fail(f"ar members {names}")
for name, mtime, content in members:
    if mtime != epoch:
        fail(f"ar member {name} dated {mtime}")
    if name.startswith(("control.tar", "data.tar")):
        with tarfile.open(fileobj=io.BytesIO(content), mode="r:*") as tar:
            entries = tar.getmembers()
        paths = [e.name for e in entries]
        # The control archive's order is cpack's own, fixed; the data
        # archive's must not follow the order of a folder's entries.
        if name.startswith("data.tar") and paths != sorted(paths, key=lambda p: p.encode()):
            fail(f"{name}: members not in sorted order: {paths}")
        for e in entries:
            if e.mtime != epoch:
                fail(f"{name}: {e.name} dated {e.mtime}")
            if (e.uid, e.gid) != (0, 0):
                fail(f"{name}: {e.name} owned by {e.uid}:{e.gid}")
sys.exit(0 if ok else 1)
PYTHON
}
# no_build_paths DEB: no file of the package, unpacked (and uncompressed,
# for the manual pages and the changelog), holds the path of a build folder.
no_build_paths() {
    local unpacked=$work/unpacked file found=0
    rm -rf "$unpacked"; dpkg-deb -x "$1" "$unpacked"
    while IFS= read -r -d '' file; do
        case "$file" in
            *.gz) zcat "$file" ;;
            *) cat "$file" ;;
        esac | grep -aqF -e "$work" -e "$source" && { echo "    ${file#"$unpacked"/}"; found=1; }
    done < <(find "$unpacked" -type f -print0)
    [ "$found" = 0 ]
}
for name in $names; do
    check "$name: both builds give the same bytes" identical "$work/first-debs/$name" "$work/second-debs/$name"
    check "$name: every member dated at the commit, owned by root, in sorted order" \
        archive_order "$work/first-debs/$name" "$commit_time"
    check "$name: no build folder in any file" no_build_paths "$work/first-debs/$name"
done

# A date given by the caller wins over the commit's.
given=1700000000
mkdir "$work/given-debs"
(cd "$work/given-debs" && SOURCE_DATE_EPOCH=$given cpack -G DEB --config "$first/build/CPackConfig.cmake" >/dev/null)
for name in $names; do
    check "$name: with SOURCE_DATE_EPOCH=$given, every member dated then" archive_order "$work/given-debs/$name" "$given"
done

echo "$failures failed"
[ "$failures" = 0 ]
