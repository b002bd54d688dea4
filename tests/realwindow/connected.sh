#!/bin/sh
# The built program in a real X window on the emulated supply: Connect, the
# 12 V and 500 mA presets and the on/off button pressed with the mouse. The LED
# turns green, the live poll reaches the supply, and a screenshot shows the
# window.
set -eu
program=$1
with_private_dev=$2
. "$(dirname "$0")/common.sh"

transcript=$PWD/transcript.txt
rm -f "$transcript" connected-window.png
start_program "$with_private_dev" --supply --transcript "$transcript" -- "$program"

# The LED's centre, at 145,30 in the window: red before a connect, green after.
set -- $(pixel 145 30)
[ "$1" -gt "$2" ] || fail "the LED is not red before Connect (rgb $*)"

click 77 31   # Connect
click 193 512 # the 12 V preset on the Main tab
click 616 512 # the 500 mA preset: the 10 ohm load draws it at 5 V
click 230 45  # the on/off button: output on
sleep 1.5

set -- $(pixel 145 30)
[ "$2" -gt "$1" ] || fail "the LED is not green after Connect (rgb $*)"
import -window "$window" connected-window.png
[ -s connected-window.png ] || fail "no screenshot"

for command in VSET1:12.00 ISET1:0.500 OUT1 VOUT1? IOUT1?; do
    grep -q "$command" "$transcript" || fail "the supply never received $command"
done
polls=$(grep -c 'VOUT1?' "$transcript")
[ "$polls" -ge 2 ] || fail "only $polls polls in 1.5 s"

quit_program
echo "connected: LED green, 12 V and 0.5 A set, output on, $polls polls"
