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
start_on_supply

click Connect
click 2A
click OnOff
click tabVoltPlayer
click UpRamp
click Run
click tabCurrRead
click Start
# The recorder's samples are the IOUT1? without a VOUT1? before them (the
# poll asks for both, and comes back once the player is done).
samples_taken() { commands | awk '$0 == "IOUT1?" && previous != "VOUT1?" { n++ } { previous = $0 } END { print n + 0 }'; }
waited=0
until [ "$(samples_taken)" -ge 300 ]; do
    [ "$waited" -lt 600 ] || fail "the recorder took only $(samples_taken) samples in 60 s"
    sleep 0.1
    waited=$((waited + 1))
done
sleep 0.5
import -window "$window" recording-window.png
click SaveCSV

csv=SupplyData/CurrentMeasurement_001.csv
[ -f "$csv" ] || fail "no $csv after Save CSV"
[ "$(wc -l <"$csv")" = 301 ] || fail "$csv holds $(wc -l <"$csv") lines, not 301"
[ "$(head -n 1 "$csv")" = "Messung,Strom/A" ] || fail "$csv lacks its header"
# The current rises with the ramp and ends at 12 V / 10 ohm.
first=$(sed -n 2p "$csv" | cut -d, -f2)
last=$(tail -n 1 "$csv")
[ "$last" = "300,1.2" ] || fail "the last row reads $last, not 300,1.2"
awk -F, -v first="$first" 'BEGIN { exit !(first < 0.2) }' || fail "the first sample is $first A, not near 0"
expect_in_order ISET1:2.000 OUT1 VSET1:00.00 VSET1:06.06 VSET1:12.00

quit_program
expect_setting CurrentTime 1
expect_setting ReaderMaxCurrent 8
expect_setting ArrayValue_99 12
echo "recorded: 300 samples rising from $first A to 1.2 A, saved as $csv"
