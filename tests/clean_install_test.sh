#!/usr/bin/env bash
# The packages in a fresh minimal Debian of this machine's release (made by
# mmdebstrap from this machine's apt sources, so it needs the network): the
# package ising-batch installs there with nothing of a graphical
# environment, its program runs and its manual page is in place, and purging
# it leaves none of its files; the package ising, with ising-batch,
# resolves there as well (simulated, which downloads nothing more).
#
# usage: clean_install_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d /tmp/ising-clean-install.XXXXXX)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
batch_deb=$(cd "$work" && ls ising-batch_*.deb) ising_deb=$(cd "$work" && ls ising_*.deb)

# The checks, run as root inside the new system; each prints "ok: ..." or
# "FAILED: ...", and the last line is the number that failed.
cat >"$work/checks.sh" <<EOF
batch_deb=/tmp/$batch_deb ising_deb=/tmp/$ising_deb
EOF
cat >>"$work/checks.sh" <<'EOF'
set -u
export DEBIAN_FRONTEND=noninteractive
failures=0
check() {
    name=$1; shift
    if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failures=$((failures + 1)); fi
}
quietly() {   # quietly COMMAND...: runs it, shows what it printed only if it failed
    "$@" >/tmp/quietly.log 2>&1 || { sed 's/^/    /' /tmp/quietly.log; return 1; }
}
installed() { dpkg-query -W -f '${db:Status-Status} ${Package}\n' | awk '$1 == "installed" { print $2 }' | sort; }
# The libraries of a graphical environment, by their Debian package names.
graphical='^(libqt|libx11|libxcb|libxext|libxrender|libgl|libegl|libwayland|libfontconfig|libfreetype|libglib|libdbus)'

installed >/tmp/before
before=$(wc -l </tmp/before)
check "ising-batch installs" quietly apt-get install -q -y --no-install-recommends "$batch_deb"
installed >/tmp/after
added=$(comm -13 /tmp/before /tmp/after)
echo "a minimal system of $before packages; ising-batch adds $(echo "$added" | wc -l):" $added
check "nothing of a graphical environment came with it" sh -c "! echo '$added' | grep -E '$graphical'"
rows=$(ising-batch --sweeps 2 --every 1)
echo "$rows" | sed 's/^/    /'
check "ising-batch runs: a header and three rows" [ "$(echo "$rows" | wc -l)" = 4 ]
check "ising-batch --version answers" sh -c 'ising-batch --version | grep -q "^ising-batch "'
check "its manual page and copyright file are in place" \
    test -f /usr/share/man/man1/ising-batch.1.gz -a -f /usr/share/doc/ising-batch/copyright

files=$(dpkg -L ising-batch | while read -r f; do [ -f "$f" ] && echo "$f"; done)
check "ising-batch purges" quietly apt-get purge -q -y ising-batch
left=$(for f in $files /usr/share/doc/ising-batch; do [ -e "$f" ] && echo "$f"; done)
check "no file of ising-batch is left" [ -z "$left" ]
check "dpkg no longer knows ising-batch" sh -c '! dpkg-query -W -f "\${db:Status-Status}" ising-batch 2>/dev/null | grep -qv not-installed'

# On the system as it was, ising (with ising-batch, which it recommends)
# resolves and brings Qt.
would=$(apt-get install --simulate -q "$ising_deb" "$batch_deb" 2>&1 | awk '$1 == "Inst" { print $2 }')
echo "ising and ising-batch would add $(echo "$would" | wc -l) packages"
check "ising resolves, with the Qt libraries" \
    sh -c "echo '$would' | grep -qx ising && echo '$would' | grep -qx libqt6widgets6"
echo "$failures failed"
[ "$failures" = 0 ]
EOF

# This machine's release and apt sources (.list and .sources files).
. /etc/os-release
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && grep -qE '^[^#]*(deb |Types:)' "$file" && sources+=("$file")
done
echo "a minimal $VERSION_CODENAME from ${sources[*]}"
mmdebstrap --quiet --variant=apt \
    --customize-hook="copy-in $work/$batch_deb $work/$ising_deb $work/checks.sh /tmp" \
    --customize-hook='chroot "$1" sh /tmp/checks.sh' \
    "$VERSION_CODENAME" /dev/null "${sources[@]}" </dev/null
