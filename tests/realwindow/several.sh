#!/bin/sh
# Several supplies: two windows, each started on a port of its own, side by
# side on two units of different models. Each names its unit and its port in
# its title, shows its own unit's voltage, and keeps a settings file of its
# own; a Quit of one leaves the other's file alone.
set -eu
program=$1
with_private_dev=$2
# Room for two windows side by side.
if [ -z "${VOLTIQON_IN_XVFB:-}" ]; then
    VOLTIQON_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1520x640x24" "$0" "$@"
fi
. "$(dirname "$0")/common.sh"

bin=$(dirname "$with_private_dev")
by_id=/dev/serial/by-id
"$with_private_dev" sh -c '
    bin=$1 program=$2 by_id=$3
    mkdir -p "$by_id"
    "$bin/supply-emulator" --link "$by_id/usb-Unit_A-if00" --model KA3005P --no-pacing >/dev/null &
    emulators=$!
    "$bin/supply-emulator" --link "$by_id/usb-Unit_B-if00" --model KD6005P --no-pacing >/dev/null &
    emulators="$emulators $!"
    while [ ! -L "$by_id/usb-Unit_A-if00" ] || [ ! -L "$by_id/usb-Unit_B-if00" ]; do sleep 0.05; done
    "$bin/voltiqon-cli" --port usb-Unit_A-if00 set-current 2
    "$bin/voltiqon-cli" --port usb-Unit_A-if00 set-voltage 12
    "$bin/voltiqon-cli" --port usb-Unit_A-if00 output on
    "$bin/voltiqon-cli" --port usb-Unit_B-if00 set-current 5
    "$bin/voltiqon-cli" --port usb-Unit_B-if00 set-voltage 48
    "$bin/voltiqon-cli" --port usb-Unit_B-if00 output on
    "$program" --port usb-Unit_A-if00 & a=$!
    "$program" --port usb-Unit_B-if00 & b=$!
    echo $a $b $emulators > "$PWD/started.pids"
    status=0
    wait $a || status=$?
    wait $b || status=$?
    kill $emulators 2>/dev/null || true
    exit $status
' sh "$bin" "$program" "$by_id" &
pid=$!
# However the run ends, nothing it started outlives it.
at_exit() {
    [ -f started.pids ] && kill $(cat started.pids) 2>/dev/null || true
}
trap 'kill $pid 2>/dev/null || true; at_exit' EXIT

find_window() {
    timeout 20 xdotool search --sync --onlyvisible --name "^Tamrels Voltiqon V1\\.0 – $1 on $2\$" | head -n 1 ||
        fail "no window titled for $1 on $2 appeared"
}
window_a=$(find_window "Korad KA3005P" usb-Unit_A-if00)
window_b=$(find_window "Korad KD6005P" usb-Unit_B-if00)
xdotool windowmove "$window_a" 0 0
xdotool windowmove "$window_b" 764 0
sleep 1.5

# Each window shows its own unit's voltage, 12.00 and 48.00.
window=$window_a
snap voltage-a.png 171 71 300 10
window=$window_b
snap voltage-b.png 171 71 300 10
[ "$(differing_pixels voltage-a.png voltage-b.png)" -gt 50 ] || fail "both windows show the same voltage"
# The right one on its Config tab, where the unit and its port stand.
click tabConfig
sleep 0.5
import -window root several-supplies.png

settings_folder="$XDG_CONFIG_HOME/TamrelsDaten"
window=$window_a
click tabVoltPlayer
type_into PlayStart 11
click Quit
sleep 1
grep -qx "Player_StartLine=11" "$settings_folder/usb-Unit_A-if00.conf" || fail "window A did not write its own file"
! grep -q "^Player_StartLine=" "$settings_folder/usb-Unit_B-if00.conf" || fail "window A's Quit wrote window B's file"
[ ! -e "$settings_folder/Korad.conf" ] || fail "window A's Quit wrote the main file"
window=$window_b
click tabVoltPlayer
type_into PlayStart 22
quit_program 15
grep -qx "Player_StartLine=22" "$settings_folder/usb-Unit_B-if00.conf" || fail "window B did not write its own file"
grep -qx "Player_StartLine=11" "$settings_folder/usb-Unit_A-if00.conf" || fail "window B's Quit changed window A's file"
echo "Several supplies: two windows on two units, each with its title, its readings and its settings file"
