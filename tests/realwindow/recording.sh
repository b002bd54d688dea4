#!/bin/sh
# The built program in a real X window on the emulated supply records the
# current while the player ramps the voltage: Connect, the 2 A preset, output
# on, "Up-Ramp" and "Run" on the VoltPlayer tab, "Start" on the CurrRead tab,
# then "Save CSV" when the 300 samples are in. The CSV holds the rising
# current of the 10 ohm load, and a screenshot shows the finished recording.
set -eu
program=$1
with_private_dev=$2
. "$(dirname "$0")/common.sh"

# The fields and choices as a user left them last time: a ramp from 0 to 12 V
# over rows 1..100 played at "100ms", samples at "50ms" on a 0..2 A axis.
mkdir -p "$XDG_CONFIG_HOME/TamrelsDaten"
cat >"$XDG_CONFIG_HOME/TamrelsDaten/Korad.conf" <<'SETTINGS'
[Einstellungen]
Player_FuncMinVolt=0
Player_FuncMaxVolt=12
Player_FuncStart=1
Player_FuncEnd=100
Player_StartLine=1
Player_EndLine=100
PlayerTime=2
CurrentTime=1
ReaderMaxCurrent=8
SETTINGS
rm -rf SupplyData recording-window.png
start_program "$with_private_dev" --supply -- "$program"

click 77 31    # Connect
click 679 512  # the 2 A preset on the Main tab
click 230 45   # the on/off button: output on
click 111 104  # the VoltPlayer tab
click 346 418  # Up-Ramp
click 87 278   # Run
click 200 104  # the CurrRead tab
click 99 528   # Start
sleep 17
import -window "$window" recording-window.png
[ -s recording-window.png ] || fail "no screenshot"
click 619 528  # Save CSV

csv=SupplyData/CurrentMeasurement_001.csv
[ -f "$csv" ] || fail "no $csv after Save CSV"
[ "$(wc -l <"$csv")" = 301 ] || fail "$csv holds $(wc -l <"$csv") lines, not 301"
[ "$(head -n 1 "$csv")" = "Messung,Strom/A" ] || fail "$csv lacks its header"
# The current rises with the ramp and ends at 12 V / 10 ohm.
first=$(sed -n 2p "$csv" | cut -d, -f2)
last=$(tail -n 1 "$csv")
[ "$last" = "300,1.2" ] || fail "the last row reads $last, not 300,1.2"
awk -F, -v first="$first" 'BEGIN { exit !(first < 0.2) }' || fail "the first sample is $first A, not near 0"

quit_program
echo "recorded: 300 samples rising from $first A to 1.2 A, saved as $csv"
