#!/bin/sh
# The Test tab with the mouse and the keyboard on the emulated supply: every
# command button, the typed values, and the error box for a voltage the supply
# cannot take. The read fields fill, and the supply receives each command.
set -eu
program=$1
with_private_dev=$2
. "$(dirname "$0")/common.sh"

start_on_supply

click Connect
click tabTest
snap fields-before.png 460 110 120 180

click ID_Test
type_into lineVoltage 12
click SetVoltage
type_into lineCurrent 0.5
click SetCurrent
click OutputOn
click GetVoltage
click GetCurrent
click Status
sleep 0.3
snap fields-after.png 460 110 120 180
import -window "$window" test-tab.png
[ "$(differing_pixels fields-before.png fields-after.png)" -gt 100 ] || fail "the read fields stayed empty"

click OutputOff
type_into lineVoltage 31
click SetVoltage
close_error_box
expect_in_order '*IDN?' VSET1:12.00 VSET1? ISET1:0.500 ISET1? OUT1 VOUT1? IOUT1? STATUS? OUT0
commands | grep -qx 'VSET1:31.00' && fail "31 V reached the supply"

quit_program
echo "Test tab: every command reached the supply, the fields filled, 31 V was refused with a box"
