#!/bin/sh
# The built program in a real X window on the emulated supply: Connect, the
# 12 V and 500 mA presets and the on/off button pressed with the mouse. The LED turns
# green, the live poll reaches the supply, and a screenshot shows the window.
set -eu
program=$1
with_private_dev=$2

if [ -z "${VOLTIQON_IN_XVFB:-}" ]; then
    VOLTIQON_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

fail() { echo "FAIL: $*" >&2; exit 1; }

transcript=$PWD/transcript.txt
rm -f "$transcript" connected-window.png
"$with_private_dev" --supply --transcript "$transcript" -- "$program" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tamrels Voltiqon V1\.0$' | head -n 1) ||
    fail "no window titled \"Tamrels Voltiqon V1.0\" appeared"
sleep 0.5

# The LED's centre, at 145,30 in the window: red before a connect, green after.
led_pixel() {
    import -window "$window" -crop 1x1+145+30 -depth 8 txt:- | sed -n 's/.*srgb(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p'
}
set -- $(led_pixel)
[ "$1" -gt "$2" ] || fail "the LED is not red before Connect (rgb $*)"

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
click 77 31   # Connect
click 193 512 # the 12 V preset on the Main tab
click 616 512 # the 500 mA preset: the 10 ohm load draws it at 5 V
click 230 45  # the on/off button: output on
sleep 1.5

set -- $(led_pixel)
[ "$2" -gt "$1" ] || fail "the LED is not green after Connect (rgb $*)"
import -window "$window" connected-window.png
[ -s connected-window.png ] || fail "no screenshot"

for command in VSET1:12.00 ISET1:0.500 OUT1 VOUT1? IOUT1?; do
    grep -q "$command" "$transcript" || fail "the supply never received $command"
done
polls=$(grep -c 'VOUT1?' "$transcript")
[ "$polls" -ge 2 ] || fail "only $polls polls in 1.5 s"

xdotool mousemove --window "$window" 715 31 click 1 # Quit
timeout 10 tail --pid=$pid -f /dev/null || fail "Quit did not end the program"
status=0
wait $pid || status=$?
trap - EXIT
[ "$status" = 0 ] || fail "program exited with $status"
echo "connected: LED green, 12 V and 0.5 A set, output on, $polls polls"
