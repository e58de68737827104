#!/usr/bin/env bash
# Starting the program as a user meets it: its command line (--help,
# --version, mistakes), a display or platform that cannot be opened, and
# the package helper for a user who cannot install. Each mistake or failure
# gives one clear message and a non-zero status, and opens no window.
#
# usage: startup_test.sh ISING ENSURE_PACKAGES VERSION
set -uo pipefail
ising=$1 ensure=$2 version=$3
failures=0
check() {
    local name=$1; shift
    if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failures=$((failures + 1)); fi
}
one_clear_line() {   # one_clear_line STATUS OUTPUT PATTERN
    [ "$1" = 1 ] && [ "$(printf '%s\n' "$2" | wc -l)" = 1 ] && grep -q "$3" <<<"$2"
}
work=$(mktemp -d /tmp/ising-startup.XXXXXX)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

out=$("${no_display[@]}" timeout 20 "$ising" 2>&1 >/dev/null); status=$?
echo "$out"
check "no display setting: one line, status 1" one_clear_line "$status" "$out" 'needs an X11 or Wayland session'

out=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:987 timeout 20 "$ising" 2>&1 >/dev/null); status=$?
echo "$out"
check "a display that cannot be opened: one line, status 1" one_clear_line "$status" "$out" 'DISPLAY=:987'

# A working display of our own, so that a failure cannot be the display's.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(cat "$work/display")
with_display=(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display")

# expect NAME STATUS STDOUT STDERR COMMAND...: runs COMMAND (20 s at most:
# a window that opens fails the case) and expects the exit status, standard
# output to be the line STDOUT (empty: nothing), and standard error to be one
# line matching the extended regular expression STDERR (empty: nothing).
expect() {
    local name=$1 want=$2 want_out=$3 want_err=$4; shift 4
    local out err status ok=1
    out=$(timeout 20 "$@" 2>"$work/stderr"); status=$?
    err=$(<"$work/stderr")
    printf '  %s\n' "$err" "$out" | grep -v '^  $'
    [ "$status" = "$want" ] || { echo "  status $status, expected $want"; ok=; }
    [ "$out" = "$want_out" ] || { echo "  unexpected standard output"; ok=; }
    if [ -z "$want_err" ]; then
        [ -z "$err" ] || { echo "  unexpected standard error"; ok=; }
    else
        [ "$(printf '%s\n' "$err" | wc -l)" = 1 ] && grep -Eq -- "$want_err" <<<"$err" ||
            { echo "  standard error is not one line matching: $want_err"; ok=; }
    fi
    check "$name" [ -n "$ok" ]
}
name_the_options='\(ising --help lists the options\)$'
expect "--version, without a display" 0 "ising $version" "" "${no_display[@]}" "$ising" --version
expect "-v" 0 "ising $version" "" "${no_display[@]}" "$ising" -v
expect "an unknown option: no window" 2 "" "^ising: unknown option 'bogus' $name_the_options" \
    "${with_display[@]}" "$ising" --bogus
expect "an argument: no window" 2 "" "^ising: unexpected argument 'lattice'" "${with_display[@]}" "$ising" lattice
expect "a Qt option without its value" 2 "" "^ising: -platform needs a value" "${with_display[@]}" "$ising" -platform
expect "a Qt option's value after =, which Qt would not read" 2 "" \
    "^ising: -platform takes its value as the next argument: -platform NAME " "${with_display[@]}" "$ising" -platform=bogus
expect "a value for --help" 2 "" "^ising: unexpected value after '--help' " "${with_display[@]}" "$ising" --help=yes
expect "Qt's option for the window's title is refused" 2 "" "^ising: unknown option 'qwindowtitle' " \
    "${with_display[@]}" "$ising" -qwindowtitle other
expect "a control character in an option is shown escaped" 2 "" "^ising: unknown option 'x\\\\ny\\\\x1b\[1m' " \
    "${with_display[@]}" "$ising" $'--x\ny\e[1m'
# The run's settings: ising-batch's checks and messages, before any window.
expect "a bad temperature: no window" 2 "" "^ising: option '--temperature' wants a finite number from 1e-150 up, not 'nan' $name_the_options" \
    "${with_display[@]}" "$ising" --temperature nan
expect "a list of temperatures is for ising-batch's scans" 2 "" \
    "^ising: option '--temperature' wants a finite number from 1e-150 up, not '2,3' $name_the_options" \
    "${with_display[@]}" "$ising" --temperature=2,3
expect "a seed out of range: no window" 2 "" \
    "^ising: option '--seed' wants a whole number 1 \.\.\. 2147483646, not '0' $name_the_options" \
    "${with_display[@]}" "$ising" --seed 0
expect "an unknown start kind: no window" 2 "" "^ising: option '--start' wants hot, cold or auto, not 'warm' $name_the_options" \
    "${with_display[@]}" "$ising" -start warm
expect "a setting without its value before the next option" 2 "" \
    "^ising: option '--seed' needs a value before the next option '--start' $name_the_options" \
    "${with_display[@]}" "$ising" --seed --start cold
expect "a setting without its value at the end" 2 "" "^ising: option '--temperature' needs a value $name_the_options" \
    "${with_display[@]}" "$ising" --temperature
# A setting given twice, as ising-batch judges it: every value checked in the
# order of the arguments, the last one counting.
expect "a bad value before a good one of the same setting" 2 "" \
    "^ising: option '--temperature' wants a finite number from 1e-150 up, not 'abc' $name_the_options" \
    "${with_display[@]}" "$ising" --temperature abc --temperature 2.4
expect "a bad value in either form, with one dash or two" 2 "" \
    "^ising: option '--start' wants hot, cold or auto, not 'warm' $name_the_options" \
    "${with_display[@]}" "$ising" -start=warm --start hot
expect "of two bad settings, the first given" 2 "" \
    "^ising: option '--seed' wants a whole number 1 \.\.\. 2147483646, not '0' $name_the_options" \
    "${with_display[@]}" "$ising" --seed 0 --temperature abc
# Qt's own reason and its list of platforms, and what was tried, from where.
available='available platforms: [a-z, ]*xcb'
expect "-platform bogus names that platform and Qt's list" 1 "" \
    "^ising: cannot open the window on the Qt platform \"bogus\" \(from -platform\): Could not find the Qt platform plugin \"bogus\"; $available" \
    "${with_display[@]}" "$ising" -platform bogus
expect "QT_QPA_PLATFORM=bogus names that platform and Qt's list" 1 "" \
    "^ising: cannot open the window on the Qt platform \"bogus\" \(from QT_QPA_PLATFORM\): Could not find the Qt platform plugin \"bogus\"; $available" \
    "${with_display[@]}" QT_QPA_PLATFORM=bogus "$ising"
expect "-display :69 names that display, not the working DISPLAY" 1 "" \
    "^ising: cannot open the window on the Qt platform \"xcb\" \(Qt's default\) with the X11 display \":69\" \(from -display\): could not connect to display :69;" \
    "${with_display[@]}" "$ising" -display :69

out=$("${no_display[@]}" timeout 20 "$ising" --help 2>"$work/stderr"); status=$?
check "--help without a display: status 0, nothing on stderr" [ "$status:$(<"$work/stderr")" = "0:" ]
for line in 'Usage: .*ising \[options\]' '-h, --help' '-v, --version' '--platform <name>' '--display <display>' \
    '--temperature <T> +the temperature in units of J / k_B' '--seed <S>' '--start <KIND> +hot: '; do
    check "--help shows: $line" grep -Eq -- "$line" <<<"$out"
done
out=$("${no_display[@]}" timeout 20 "$ising" -h 2>&1)
check "-h is --help" grep -q -- '--platform <name>' <<<"$out"
if [ -w /dev/full ]; then
    "${no_display[@]}" timeout 20 "$ising" --version >/dev/full 2>"$work/stderr"; status=$?
    check "--version into a full disk: status 1 and a message" \
        [ "$status:$(<"$work/stderr")" = "1:ising: cannot write to standard output" ]
fi

# Qt's own options still reach Qt: -display (either form) opens the window
# on that display, with DISPLAY unset.
for option in -display --display; do
    "${no_display[@]}" "$ising" "$option" "$display" 2>"$work/stderr" &
    pid=$!
    # A minute: a sanitizer build on a busy machine can take a while to map its
    # window. Asked again and again rather than with --sync, which gives up at
    # an X error from a window that goes while it looks.
    window=
    for _ in $(seq 600); do
        window=$(DISPLAY=$display xdotool search --onlyvisible --name '^Ising model on square lattice' 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    check "$option $display opens the window there" [ -n "$window" ]
done

if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    # The other user may not be able to enter the checkout (a clone in a
    # private home folder): run a copy from a folder anyone can read.
    helper_dir=$work/helper
    mkdir -m 755 "$helper_dir"
    chmod 755 "$work"
    install -m 755 "$ensure" "$helper_dir/ensure-packages"
    out=$(cd "$helper_dir" && setpriv --reuid=65534 --regid=65534 --clear-groups "$helper_dir/ensure-packages" ising-no-such-package 2>&1); status=$?
    echo "$out"
    check "not root: the exact apt-get line, status 1" \
        bash -c '[ "$0" = 1 ] && grep -qx "  sudo apt-get install -y --no-install-recommends ising-no-such-package" <<<"$1"' "$status" "$out"
fi

echo "$failures failed"
[ "$failures" = 0 ]
