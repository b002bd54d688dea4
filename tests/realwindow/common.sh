# Shared by the real-window tests, which source it: runs the calling script
# under Xvfb, finds the program's window, clicks at window positions and ends
# the program with Quit.

if [ -z "${VOLTIQON_IN_XVFB:-}" ]; then
    VOLTIQON_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts the command in the background and waits for its window.
start_program() {
    "$@" &
    pid=$!
    trap 'kill $pid 2>/dev/null || true' EXIT
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tamrels Voltiqon V1\.0$' | head -n 1) ||
        fail "no window titled \"Tamrels Voltiqon V1.0\" appeared"
    sleep 0.5
}

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }

# The colour of one pixel of the window as "r g b".
pixel() {
    import -window "$window" -crop "1x1+$1+$2" -depth 8 txt:- |
        sed -n 's/.*srgb(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p'
}

# Quit sits at 690,20 (51 x 23) in the window; the program must end with 0.
quit_program() {
    xdotool mousemove --window "$window" 715 31 click 1
    timeout 10 tail --pid=$pid -f /dev/null || fail "Quit did not end the program"
    status=0
    wait $pid || status=$?
    trap - EXIT
    [ "$status" = 0 ] || fail "program exited with $status"
}
