#!/bin/sh
# The Logger tab while a sequence plays: a ramp of 1 to 12 V into the 10 ohm
# load at "200ms", logged at "100ms". The log file holds the ramp, row by row,
# and is complete after Stop; the tab's picture goes to the user guide.
set -eu
program=$1
with_private_dev=$2
. "$(dirname "$0")/common.sh"

start_on_supply

click Connect
sleep 1.2
click 2A
click OnOff
click tabVoltPlayer
type_into FuncMinVolt 1
type_into FuncMaxVolt 12
type_into FuncStart 1
type_into FuncEnd 60
click UpRamp
type_into PlayStart 1
type_into PlayStop 60
click PlayTime # the list opens on "50ms"; "200ms" is two down
xdotool key Down Down Return
sleep 0.3

click tabLogger
click LogPeriod # the list opens on "max"; "100ms" is one down
xdotool key Down Return
sleep 0.3
click LogStart
sleep 1
click tabVoltPlayer
click Run
click tabLogger
sleep 13 # the ramp's 60 rows at 200 ms, and a little after
import -window "$window" logger-tab.png
click LogStop

log=$(ls SupplyData/Log_*.csv)
[ "$(echo "$log" | wc -l)" = 1 ] || fail "expected one log file, found: $log"
[ "$(head -n 1 "$log")" = "time,elapsed_s,voltage_V,current_A,power_W,charge_Ah,energy_Wh" ] || fail "the log has no header"
rows=$(($(wc -l <"$log") - 1))
[ "$rows" -ge 130 ] && [ "$rows" -le 170 ] || fail "$rows rows in 15 s at 100 ms"
grep -q ',12.00,1.200,14.400,[0-9.]*,[0-9.]*$' "$log" || fail "the log never shows the ramp's end, 12 V at 1.2 A"
grep -q ',1.00,0.100,0.100,[0-9.]*,[0-9.]*$' "$log" || fail "the log never shows the ramp's start, 1 V at 0.1 A"
tail -c 1 "$log" | od -An -c | grep -q '\\n' || fail "the log does not end with a whole row"
quit_program
expect_setting LoggerPeriod 2
echo "Logger tab: $rows rows while the ramp played, from 1 V to 12 V, file complete"
