#!/usr/bin/env bash
# The real program as a user meets it: started under Xvfb, clicked with
# xdotool, photographed with ImageMagick, checked against what ising-batch
# computes for the same run.
#
# usage: window_e2e.sh ISING ISING_BATCH SEND_WINDOW_DELETE
set -euo pipefail

ising=$1 batch=$2 send_delete=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/ising-e2e.XXXXXX)
xvfb_pid= app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$source_dir"/tests/e2e/display.sh

start_display "$work"

"$batch" --sweeps 0 --snapshot "$work/start.pbm" >/dev/null
# The expected picture: the visible 170 x 170 cells, 4 x 4 pixels each.
convert "$work/start.pbm" -crop 170x170+0+0 +repage -sample 400% -type TrueColor "$work/expected.png"

start_app() {   # start_app [ARGUMENT...]: starts the program and waits for its window
    "$ising" "$@" 2>>"$work/ising.log" &
    app_pid=$!
    wait_for_window
}
start_app

title=$(xdotool getwindowname "$window")
check "title" [ "$title" = "Ising model on square lattice ,  z=4, J=1,   T=2.4 " ]
eval "$(xdotool getwindowgeometry --shell "$window")"
check "client size 892x684 (got ${WIDTH}x${HEIGHT})" [ "${WIDTH}x${HEIGHT}" = 892x684 ]
check "position 10,10 (got $X,$Y)" [ "$X,$Y" = 10,10 ]

# A dock links the window to its desktop entry by the window's class, and
# shows the icon the window carries.
wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "\(.*\)", "\(.*\)"$/\2/p')
entry_class=$(sed -n 's/^StartupWMClass=//p' "$source_dir/data/io.github.isinglattice.Ising.desktop")
check "the window's class is the desktop entry's StartupWMClass (got '$wm_class', entry '$entry_class')" \
    [ "${wm_class:-none}" = "$entry_class" ]
# _NET_WM_ICON: width, height and width x height ARGB pixels, for each size.
xprop -id "$window" -len 100000000 -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON >"$work/icon.txt"
icon_sizes=$(awk -F'[=,] *' '{ for (i = 2; i + 1 <= NF; i += 2 + $i * $(i + 1)) printf "%sx%s ", $i, $(i + 1) }' "$work/icon.txt")
check "the window carries its icon in every rendered size (got: ${icon_sizes:-none})" \
    [ "$(tr ' ' '\n' <<<"$icon_sizes" | grep -c .)" = "$(ls "$source_dir"/app/icon/ising-*.png | wc -l)" ]
awk -F'[=,] *' '{ for (i = 2; i + 1 <= NF; i += 2 + $i * $(i + 1)) if ($i == 32) for (k = 0; k < 32 * 32; ++k) print $(i + 2 + k) }' \
    "$work/icon.txt" >"$work/icon-32.txt"
convert "$source_dir/app/icon/ising-32.png" -depth 8 rgba:- | od -An -v -tu1 |
    awk '{ for (i = 1; i <= NF; ++i) b[n++] = $i } END { for (p = 0; p < n / 4; ++p) printf "%.0f\n", b[4*p+3] * 16777216 + b[4*p] * 65536 + b[4*p+1] * 256 + b[4*p+2] }' \
    >"$work/png-32.txt"
# Alpha the same everywhere, colour the same where opaque (elsewhere Qt's
# premultiplied pixmaps round it).
icon_differing=$(paste "$work/icon-32.txt" "$work/png-32.txt" |
    awk 'NF != 2 { bad++; next } { a = int($1 / 16777216); b = int($2 / 16777216); if (a != b || (a == 255 && $1 != $2)) bad++ } END { print bad + 0 }')
check "the 32 x 32 icon is the program's icon ($icon_differing pixels differ)" \
    [ "$(wc -l <"$work/icon-32.txt"):$icon_differing" = 1024:0 ]

shot() { import -window "$window" "$work/$1.png"; }
# Pixels that differ between two photographs, in the picture region.
crop_picture() { convert "$work/$1.png" -crop 680x680+0+0 +repage "$work/$1-picture.png"; }
pixels_differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
picture_difference() {
    crop_picture "$1"
    crop_picture "$2"
    pixels_differing "$work/$1-picture.png" "$work/$2-picture.png"
}
same() { [ "$(picture_difference "$1" "$2")" = 0 ]; }
differ() { [ "$(picture_difference "$1" "$2")" != 0 ]; }
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
click_start() { click 815 44; }
click_stop_continue() { click 815 100; }
click_exit() { click 815 156; }

shot before
click_start
sleep 0.6
shot pause1
sleep 0.6
shot pause2
check "the start picture stands still during the pause" same pause1 pause2
check "during the start pause the picture is the start configuration, i along x" \
    [ "$(pixels_differing "$work/pause1-picture.png" "$work/expected.png")" = 0 ]
# The area between the picture and the buttons, and the strip below the
# picture: one colour, the same in both.
region_colours() { convert "$work/$1.png" -crop "$2" +repage -unique-colors -format '%w:%[pixel:p{0,0}]' info:; }
beside=$(region_colours pause1 98x684+680+0)
below=$(region_colours pause1 680x4+0+680)
check "the client area beside and below the picture is background ($beside, $below)" \
    [ "${beside%%:*}:$beside" = "1:$below" ]
check "before Start no cell is drawn" [ "$(convert "$work/before.png" -crop 680x684+0+0 +repage -unique-colors -format '%w' info:)" = 1 ]

sleep 1.5   # the pause is over: sweeps run
shot run1
sleep 0.4
shot run2
check "a running simulation changes the picture" differ run1 run2

click_stop_continue
sleep 1.5
shot paused1
sleep 1.2
shot paused2
check "after StopContinue the picture stands still" same paused1 paused2

click_stop_continue
sleep 1.5   # answered within a second while paused
shot resumed1
sleep 0.4
shot resumed2
check "after a second StopContinue the picture moves again" differ resumed1 resumed2

click_exit
sleep 0.8
shot exited1
sleep 1.2
shot exited2
check "after Exit the picture stands still" same exited1 exited2
check "after Exit the window stays open" kill -0 "$app_pid"
cp "$work/resumed2.png" "${ISING_E2E_SCREENSHOT:-/dev/null}" 2>/dev/null || true

# Close it as a window manager would.
"$send_delete" "$window"
elapsed_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }
wait_for_exit() {   # wait_for_exit SECONDS: sets status, or leaves it empty
    status=
    local tries=$(( $1 * 10 ))
    for _ in $(seq "$tries"); do
        if ! kill -0 "$app_pid" 2>/dev/null; then wait "$app_pid" && status=0 || status=$?; return; fi
        sleep 0.1
    done
}
wait_for_exit 5
check "closing the window ends the program with status 0 (got ${status:-still running})" [ "$status" = 0 ]
app_pid=

# Closed while paused: the run ends at its next pump (within a second).
start_app
click_start
sleep 2.8
click_stop_continue
sleep 1.5
closed_at=$(date +%s.%N)
"$send_delete" "$window"
wait_for_exit 10
check "closing a paused run ends the program with status 0 (got ${status:-still running})" [ "$status" = 0 ]
check "... within about a second (took $(elapsed_since "$closed_at")s)" \
    awk -v t="$(elapsed_since "$closed_at")" 'BEGIN { exit !(t < 2.5) }'
app_pid=

# The start pause keeps the window alive: a window mapped over it and
# removed again, or the window itself unmapped and mapped, shows the
# picture again at once; a click made during the pause waits for it to end.
start_app
click_start
sleep 0.3
xmessage -geometry 720x720+0+0 -bg red "covering the picture" 2>>"$work/ising.log" &
cover_pid=$!
xdotool search --sync --onlyvisible --name '^xmessage$' >/dev/null
shot covered
kill "$cover_pid"; wait "$cover_pid" 2>/dev/null || true
sleep 0.3
shot uncovered
click_stop_continue   # during the pause: the run is to begin paused
check "a window over the start picture hides it" differ covered uncovered
check "uncovered during the start pause, the window shows the start picture again" \
    [ "$(pixels_differing "$work/uncovered-picture.png" "$work/expected.png")" = 0 ]
sleep 2.2   # past the pause: the click took effect at the first pump
shot paused_from_start1
sleep 1.2
shot paused_from_start2
check "StopContinue clicked during the start pause pauses the run from its start" same paused_from_start1 paused_from_start2
check "... and no sweep has changed the start picture" same paused_from_start1 uncovered
click_stop_continue   # resumes within a second
sleep 1.5
click_start   # dispatched within a sweep; its own start pause follows
sleep 0.3
shot second_start
xdotool windowunmap --sync "$window"
sleep 0.2
xdotool windowmap --sync "$window"
sleep 0.3
shot remapped
check "a Start's pause shows a fresh start picture" differ second_start uncovered
check "unmapped and mapped during the start pause, the window shows the picture as it is" same second_start remapped
closed_at=$(date +%s.%N)
"$send_delete" "$window"
wait_for_exit 10
check "closing during the start pause ends the program with status 0 (got ${status:-still running})" [ "$status" = 0 ]
check "... within about a second (took $(elapsed_since "$closed_at")s)" \
    awk -v t="$(elapsed_since "$closed_at")" 'BEGIN { exit !(t < 2.5) }'
app_pid=

# A storm of Starts during a run, then the window closed: each Start
# dispatched before the close begins its fresh run in turn, with its
# two-second pause; the close ends the program at once, however many wait.
storm=30
start_app
click_start
sleep 2.8   # past the start pause: sweeping
xdotool mousemove --window "$window" 815 44 click --repeat "$storm" --delay 60 1
sleep 0.7
shot storm1
sleep 0.6
shot storm2
sleep 1.4
shot storm3
closed_at=$(date +%s.%N)
"$send_delete" "$window"
wait_for_exit 40
took=$(elapsed_since "$closed_at")
check "a fresh start picture stands still during its pause" same storm1 storm2
check "the next queued Start paints another start picture" differ storm1 storm3
check "after a storm of $storm Starts the close ends the program with status 0 (got ${status:-still running})" [ "$status" = 0 ]
check "... within about a second (took ${took}s)" awk -v t="$took" 'BEGIN { exit !(t < 2.5) }'
app_pid=

# The run's settings from the command line: the caption shows the
# temperature, a seed gives its own first picture, a cold start is all white,
# and the defaults given explicitly change nothing.
"$batch" --sweeps 0 --seed 7 --snapshot "$work/start-7.pbm" >/dev/null
convert "$work/start-7.pbm" -crop 170x170+0+0 +repage -sample 400% -type TrueColor "$work/expected-7.png"
settings_run() {   # settings_run NAME ARGUMENT...: opens the window, shows the start picture, closes it
    local name=$1; shift
    start_app "$@"
    title=$(xdotool getwindowname "$window")
    click_start
    sleep 0.8
    shot "$name"
    crop_picture "$name"
    "$send_delete" "$window"
    wait_for_exit 10
    app_pid=
}
default_title="Ising model on square lattice ,  z=4, J=1,   T=2.4 "
settings_run explicit-defaults --temperature 2.40 --seed 2593 --start hot
check "--temperature 2.40 --seed 2593 --start hot: today's caption (got '$title')" [ "$title" = "$default_title" ]
check "... and today's first picture" [ "$(pixels_differing "$work/explicit-defaults-picture.png" "$work/expected.png")" = 0 ]
settings_run seed-7 --seed=7
check "--seed 7: today's caption (got '$title')" [ "$title" = "$default_title" ]
check "... and the first picture ising-batch --seed 7 gives" \
    [ "$(pixels_differing "$work/seed-7-picture.png" "$work/expected-7.png")" = 0 ]
settings_run cold --temperature 3 --temperature 1.8 --start cold
check "--temperature 3 --temperature 1.8: the caption shows the last (got '$title')" \
    [ "$title" = "Ising model on square lattice ,  z=4, J=1,   T=1.8 " ]
check "--start cold: the first picture is all white" \
    [ "$(convert "$work/cold-picture.png" -format '%[fx:minima]' info:)" = 1 ]

echo "$failures failed"
[ "$failures" = 0 ]
