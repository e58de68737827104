#!/usr/bin/env bash
# The real program on a desktop: under Xvfb with a window manager (openbox)
# and a session bus with the accessibility bus, as a user with a screen
# reader meets it. Checks what the window tells the window manager (a fixed
# size, no maximising, its icon name) and what it tells assistive technology
# (window_accessibility.py).
#
# usage: window_desktop.sh ISING
set -euo pipefail

ising=$1
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${ISING_DESKTOP_SESSION:-}" ]; then
    # A session bus of our own, which starts the accessibility bus on demand.
    exec env ISING_DESKTOP_SESSION=1 dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d /tmp/ising-desktop.XXXXXX)
xvfb_pid= wm_pid= app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$here"/display.sh

start_display "$work"
# openbox keeps its settings under HOME; a fresh one each time.
HOME=$work openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

# Qt speaks AT-SPI when the desktop asks for it; here nothing else would.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$ising" 2>>"$work/ising.log" &
app_pid=$!
wait_for_window
# The window manager has taken the window once it says what it allows there;
# on a busy machine that can take seconds.
for _ in $(seq 200); do
    xprop -id "$window" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | grep -q '_NET_WM_ACTION' && break
    sleep 0.1
done

title=$(xdotool getwindowname "$window")
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
check "the window asks for a minimum size of 892 by 684" grep -q 'minimum size: 892 by 684' <<<"$hints"
check "the window asks for a maximum size of 892 by 684" grep -q 'maximum size: 892 by 684' <<<"$hints"
actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
check "the window manager offers no resizing ($actions)" bash -c '! grep -q _NET_WM_ACTION_RESIZE <<<"$0"' "$actions"
check "the window manager offers no maximising" bash -c '! grep -q _NET_WM_ACTION_MAXIMIZE <<<"$0"' "$actions"
xdotool windowsize "$window" 400 300
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
check "asked to become 400 x 300, the window stays 892 x 684 (got ${WIDTH}x${HEIGHT})" [ "${WIDTH}x${HEIGHT}" = 892x684 ]
icon_name=$(xprop -id "$window" -notype _NET_WM_ICON_NAME | sed -n 's/^_NET_WM_ICON_NAME = "\(.*\)"$/\1/p')
check "the window's icon name is its title (got '$icon_name')" [ "$icon_name" = "$title" ]

check "assistive technology finds every part named and described" /usr/bin/python3 "$here/window_accessibility.py" "$app_pid"

echo "$failures failed"
[ "$failures" = 0 ]
