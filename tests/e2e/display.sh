# Shared by the window's end-to-end scripts (sourced): counted checks and a
# display of their own.

failures=0
check() {   # check NAME COMMAND...: reports and counts a failed check
    local name=$1; shift
    if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failures=$((failures + 1)); fi
}

# start_display FOLDER: an Xvfb of our own, in xvfb_pid; Xvfb picks a free
# display number and writes it to fd 3. Exports DISPLAY and leaves Qt to
# choose its X11 platform.
start_display() {
    local folder=$1
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" 2>"$folder/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$folder/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(cat "$folder/display")
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}

# wait_for_window: sets window to the program's visible main window, waiting
# up to ten seconds; fails the script, with the program's log, if none comes.
wait_for_window() {
    window=
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name '^Ising model on square lattice' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "FAILED: the window did not appear"; cat "$work/ising.log"; exit 1; }
}
