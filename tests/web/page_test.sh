#!/usr/bin/env bash
# The browser edition as a visitor meets it: the page web/build wrote, opened
# from disk in headless Chromium, checked against what ising-batch computes
# for the same run (its rows byte for byte, its start picture pixel for
# pixel). Each Chromium has a time limit; none can hang the test.
#
# usage: page_test.sh PAGE ISING_BATCH
set -euo pipefail

page=$(realpath "$1") batch=$2
max_page_bytes=400000
max_row_sweeps=20000   # PageRows.h
browser_seconds=240
work=$(mktemp -d /tmp/ising-web.XXXXXX)
trap 'rm -rf "$work"' EXIT

failures=0
check() {   # check NAME COMMAND...: reports and counts a failed check
    local name=$1; shift
    if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failures=$((failures + 1)); fi
}

chromium=$(command -v chromium || true)
[ -n "$chromium" ] || { echo "FAILED: no chromium on PATH (Debian package chromium)"; exit 1; }
flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
    --disable-sync --hide-scrollbars --force-device-scale-factor=1)
# Chromium's sandbox cannot run as root; as any other user it stays on.
[ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
# browse QUERY CHROMIUM-OPTION...: opens the page with a profile of its own.
# Virtual time: timers (the two-second start pause, a display frame's
# stand-in) take no real time, and Chromium answers once the page has had
# that much time; or, after browser_seconds, it is ended and the check that
# wanted its answer fails.
browse() {
    local query=$1; shift
    local profile
    profile=$(mktemp -d "$work/profile.XXXXXX")
    timeout --kill-after=10 "$browser_seconds" \
        "$chromium" "${flags[@]}" --user-data-dir="$profile" "$@" "file://$page$query" 2>>"$work/chromium.log" ||
        echo "(Chromium for '$query' ended with status $?)" >&2
}
# The text of <pre id="rows"> in a dumped page (rows hold no characters that
# HTML escapes).
rows_of() {
    awk '!inside && index($0, "<pre id=\"rows\">") { sub(/.*<pre id="rows">/, ""); inside = 1 }
         inside { if (index($0, "</pre>")) { sub(/<\/pre>.*/, ""); printf "%s", $0; exit } print }' "$1"
}
message_of() { sed -n 's:.*<p id="message" role="alert">\([^<]*\)</p>.*:\1:p' "$1"; }

size=$(stat -c %s "$page")
check "the page is at most $max_page_bytes bytes (has $size)" [ "$size" -le "$max_page_bytes" ]
# One file: nothing is fetched from beside it (no src or href but data:).
check "the page loads nothing from elsewhere" \
    [ "$(grep -Eo '(src|href)="[^"]*"' "$page" | grep -vc '="data:' || true)" = 0 ]

# The rows, exactly as ising-batch prints them. 300 sweeps take the page
# through several yields to the browser between passes (one at least every
# 32 passes); the largest count the page takes runs to its end.
for sweeps in 0 1 300 "$max_row_sweeps"; do
    browse "?rows=$sweeps" --virtual-time-budget=600000 --dump-dom >"$work/rows-$sweeps.html"
    rows_of "$work/rows-$sweeps.html" >"$work/page-$sweeps.csv"
    "$batch" --sweeps "$sweeps" --every 1 >"$work/batch-$sweeps.csv"
    check "?rows=$sweeps shows ising-batch --sweeps $sweeps --every 1, byte for byte ($(wc -l <"$work/page-$sweeps.csv") lines)" \
        cmp -s "$work/page-$sweeps.csv" "$work/batch-$sweeps.csv"
done
browse "?rows=50&temperature=1.8&seed=7&start=cold" --virtual-time-budget=600000 --dump-dom >"$work/rows-settings.html"
rows_of "$work/rows-settings.html" >"$work/page-settings.csv"
"$batch" --sweeps 50 --every 1 --temperature 1.8 --seed 7 --start cold >"$work/batch-settings.csv"
check "?rows=50&temperature=1.8&seed=7&start=cold shows ising-batch's rows with those options" \
    cmp -s "$work/page-settings.csv" "$work/batch-settings.csv"
# The model's choices, as the address gives them: the rows of ising-batch
# with the same options.
for query in "size=16&field=0.3&temperature=2" "size=24&update=wolff" "size=20&update=swendsen-wang&start=cold"; do
    browse "?rows=30&$query" --virtual-time-budget=600000 --dump-dom >"$work/rows-model.html"
    rows_of "$work/rows-model.html" >"$work/page-model.csv"
    options=$(sed -e 's/^/--/' -e 's/&/ --/g' -e 's/=/ /g' <<<"$query")
    # shellcheck disable=SC2086   # the options are words
    "$batch" --sweeps 30 --every 1 $options >"$work/batch-model.csv"
    check "?rows=30&$query shows ising-batch's rows with those options" \
        cmp -s "$work/page-model.csv" "$work/batch-model.csv"
done
rows_message="The number of sweeps for the rows must be a whole number from 0 to $max_row_sweeps, like 1000."
for bad in $((max_row_sweeps + 1)) 500000 -1 2x '' 5%00 '5%20'; do
    browse "?rows=$bad" --virtual-time-budget=10000 --dump-dom >"$work/bad.html"
    check "?rows=$bad: one message, no rows ($(message_of "$work/bad.html"))" \
        [ "$(rows_of "$work/bad.html")$(message_of "$work/bad.html")" = "$rows_message" ]
done
# A number with anything after it is refused, as ising-batch refuses it,
# also when what follows is a zero byte.
temperature_message="The temperature must be a number above 0, like 2.4."
for bad in 1.8%00abc 1.8%00 '1.8%20' 1.8x; do
    browse "?rows=5&temperature=$bad" --virtual-time-budget=10000 --dump-dom >"$work/bad.html"
    check "?rows=5&temperature=$bad: one message, no rows ($(message_of "$work/bad.html"))" \
        [ "$(rows_of "$work/bad.html")$(message_of "$work/bad.html")" = "$temperature_message" ]
done
for bad in '7%00' 7x; do
    browse "?rows=5&seed=$bad" --virtual-time-budget=10000 --dump-dom >"$work/bad.html"
    check "?rows=5&seed=$bad: one message, no rows ($(message_of "$work/bad.html"))" \
        [ "$(rows_of "$work/bad.html")$(message_of "$work/bad.html")" = \
          "The seed must be a whole number from 1 to 2147483646, like 2593." ]
done

# A run goes on for as long as Chromium lets it: it waits for a display
# frame between its sweeps, and the frames' timers move virtual time on.
browse "?run" --virtual-time-budget=5000 --dump-dom >"$work/run.html"
run_sweeps=$(sed -n 's:.*<td id="readout-sweep" data-value="\([0-9]*\)">.*:\1:p' "$work/run.html")
running_at_sweep() { grep -q '<body data-state="running">' "$1" && [ "${2:-0}" -gt 0 ]; }
check "?run under virtual time: Chromium answers, the page running at sweep ${run_sweeps:-none}" \
    running_at_sweep "$work/run.html" "$run_sweeps"

# shot NAME QUERY MILLISECONDS: photographs the page after that much time.
shot() {
    browse "$2" --window-size=892,684 --virtual-time-budget="$3" --screenshot="$work/$1.png" >/dev/null
    convert "$work/$1.png" -crop 680x680+0+0 +repage "$work/$1-picture.png"
}
pixels_differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
colours() { convert "$1" -unique-colors -format '%w' info:; }

# The window's first run: its start picture, the visible 170 x 170 cells at
# 4 x 4 pixels each, i along x, stands for two seconds after Start.
"$batch" --sweeps 0 --cell 4 --snapshot "$work/start.pbm" >/dev/null
convert "$work/start.pbm" -crop 680x680+0+0 +repage -type TrueColor "$work/expected.png"
shot before "" 1000
check "before Start no cell is drawn" [ "$(colours "$work/before-picture.png")" = 1 ]
shot pause "?run" 1000
check "during the start pause the canvas shows ising-batch's start picture" \
    [ "$(pixels_differing "$work/pause-picture.png" "$work/expected.png")" = 0 ]
shot pause-late "?run" 1900
check "the start picture stands still during the pause" \
    [ "$(pixels_differing "$work/pause-late-picture.png" "$work/expected.png")" = 0 ]

# The fields: a cold start is all white; another seed another picture; a bad
# value one message and no run.
shot cold "?start=cold&run" 1000
convert -size 680x680 xc:white -type TrueColor "$work/white.png"
check "a cold start's picture is all white" \
    [ "$(pixels_differing "$work/cold-picture.png" "$work/white.png")" = 0 ]
shot auto-low "?temperature=2&start=auto&run" 1000
check "start auto below Tc is a cold start" \
    [ "$(pixels_differing "$work/auto-low-picture.png" "$work/white.png")" = 0 ]
shot seed "?seed=7&run" 1000
"$batch" --sweeps 0 --cell 4 --seed 7 --snapshot "$work/seed.pbm" >/dev/null
convert "$work/seed.pbm" -crop 680x680+0+0 +repage -type TrueColor "$work/seed-expected.png"
check "seed 7 gives ising-batch --seed 7's start picture" \
    [ "$(pixels_differing "$work/seed-picture.png" "$work/seed-expected.png")" = 0 ]
browse "?temperature=0&run" --virtual-time-budget=3000 --dump-dom >"$work/bad-temperature.html"
check "temperature 0: one message ($(message_of "$work/bad-temperature.html"))" \
    [ "$(message_of "$work/bad-temperature.html")" = "$temperature_message" ]
browse "?temperature=1e-200&run" --virtual-time-budget=3000 --dump-dom >"$work/tiny-temperature.html"
check "temperature 1e-200: one message ($(message_of "$work/tiny-temperature.html"))" \
    [ "$(message_of "$work/tiny-temperature.html")" = "The temperature must be at least 1e-150." ]
# 2.4000...0x, longer than the page takes a field: refused, not read as the
# number it begins with.
long_temperature=2.4$(printf '0%.0s' $(seq 300))x
browse "?temperature=$long_temperature&run" --virtual-time-budget=3000 --dump-dom >"$work/long.html"
check "a temperature too long for the page is refused, not read as its beginning" \
    [ "$(message_of "$work/long.html")" = "$temperature_message" ]
refused_before_any_run() { [ "$(message_of "$1")" = "$temperature_message" ] && grep -q '<body data-state="idle">' "$1"; }
for bad in 1.8%00abc hot; do
    browse "?temperature=$bad&run" --virtual-time-budget=3000 --dump-dom >"$work/bad-run.html"
    check "?temperature=$bad&run: one message and no run" refused_before_any_run "$work/bad-run.html"
done
browse "?speed=fast" --virtual-time-budget=3000 --dump-dom >"$work/bad-speed.html"
check "?speed=fast: one message ($(message_of "$work/bad-speed.html"))" \
    [ "$(message_of "$work/bad-speed.html")" = "The speed must be a whole number of sweeps a frame from 1 to 100, or fastest." ]
shot bad-temperature "?temperature=0&run" 1000
check "... and no run" [ "$(colours "$work/bad-temperature-picture.png")" = 1 ]
browse "?temperature=1.8&run" --virtual-time-budget=1000 --dump-dom >"$work/caption.html"
check "the caption names the temperature in use" \
    grep -q '<title>Ising model on square lattice ,  z=4, J=1,   T=1.8 </title>' "$work/caption.html"

echo "$failures failed"
[ "$failures" = 0 ]
