#!/bin/sh
# The VoltPlayer tab with the mouse and the keyboard: a ramp typed into the
# filler, played at "1s" to the emulated supply, then Stop. The supply gets
# the ramp's voltages a second apart, and the table and fields are in the
# settings after Quit.
set -eu
program=$1
with_private_dev=$2
. "$(dirname "$0")/common.sh"

start_on_supply

click Connect
click tabVoltPlayer
type_into FuncMinVolt 1
type_into FuncMaxVolt 5
type_into FuncStart 1
type_into FuncEnd 5
click UpRamp
type_into PlayStart 1
type_into PlayStop 5
click PlayTime # the list opens on "50ms"; "1s" is four down
xdotool key Down Down Down Down Return
sleep 0.3

click Run
sleep 2.6 # rows 1 and 2 played and marked
import -window "$window" voltplayer-tab.png
sleep 3.5
expect_in_order VSET1:01.00 VSET1:02.00 VSET1:03.00 VSET1:04.00 VSET1:05.00
# A second apart, as the supply saw them.
awk -F'\t' '$2 ~ /^VSET1:0[1-5]/ { if (last != "") { gap = $1 - last; if (gap < 950 || gap > 1100) bad = 1 } last = $1 }
    END { exit bad }' "$transcript" || fail "the steps were not a second apart"
click Stop
expect_in_order VSET1:05.00 VSET1:00.00

quit_program
for row in 0 1 2 3 4; do
    expect_setting "ArrayValue_$row" $((row + 1))
done
expect_setting ArrayValue_5 0
expect_setting Player_FuncMaxVolt 5
expect_setting Player_EndLine 5
expect_setting PlayerTime 5
echo "VoltPlayer tab: ramp 1..5 V filled, played a second apart, stopped at 0 V, table saved"
