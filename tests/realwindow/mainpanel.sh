#!/bin/sh
# The Main tab and the strip above the tabs, driven with the mouse on the
# emulated supply: Connect, presets, the voltage knob's wheel, the on/off
# button and the Output check box. The LED turns green, the large displays
# change with the supply, and the supply receives exactly what the user set.
set -eu
program=$1
with_private_dev=$2
. "$(dirname "$0")/common.sh"

start_on_supply

set -- $(pixel LED)
[ "$1" -gt "$2" ] || fail "the LED is not red before Connect (rgb $*)"
snap voltage-before.png 171 71 300 10

click Connect
sleep 1.2 # the first poll measures 0 V and ranges the knob to 0-5 V
click 12V
click 500mA # the 10 ohm load draws it at 5 V, in constant current
click OnOff
sleep 1.5

set -- $(pixel LED)
[ "$2" -gt "$1" ] || fail "the LED is not green after Connect (rgb $*)"
snap voltage-after.png 171 71 300 10
[ "$(differing_pixels voltage-before.png voltage-after.png)" -gt 100 ] ||
    fail "the voltage display did not change when the supply's output came on"
import -window "$window" connected-window.png
expect_in_order VOUT1? IOUT1? VSET1:12.00 ISET1:0.500 OUT1 VOUT1? IOUT1?

# Three notches down on the voltage knob: 0.25 V each in the 0-12 V range.
wheel voltKnob -3
expect_in_order VSET1:12.00 VSET1:11.75 VSET1:11.50 VSET1:11.25

click 3V
click 100mA
click OnOff  # off
click Output # the check box: on
click Output # and off
expect_in_order VSET1:03.30 ISET1:0.100 OUT0 OUT1 OUT0
polls=$(commands | grep -c 'VOUT1?')
[ "$polls" -ge 4 ] || fail "only $polls polls"

quit_program
expect_setting Comport 1
echo "Main tab: LED green, displays live, presets, wheel and output switches reached the supply; $polls polls"
