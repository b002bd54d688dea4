#!/bin/sh
# A supply that does not answer: after Connect the lamp turns red and stays
# lit, knob turns still reach the line, and Quit ends the program at once.
set -eu
program=$1
with_private_dev=$2
. "$(dirname "$0")/common.sh"

transcript=$PWD/transcript.txt
start_program "$with_private_dev" --supply --silent --transcript "$transcript" -- "$program"

click Connect
sleep 2.5 # the first poll's full wait, then polls that probe briefly
for look in 1 2 3; do
    set -- $(pixel LED)
    [ "$1" -gt "$2" ] || fail "the lamp is not red while the supply is silent (rgb $*)"
    sleep 0.3
done
wheel voltKnob 10
# Connect and every poll ask a unit that has not answered yet for its identity.
expect_in_order '*IDN?' '*IDN?' '*IDN?' VSET1?
# Quit at once: the window is gone within a second of the click (the process
# may take longer to end under the sanitizers' exit checks).
click Quit
timeout 1 sh -c "while xdotool search --onlyvisible --name '^Tamrels Voltiqon V1\.0\$' >/dev/null 2>&1; do sleep 0.05; done" ||
    fail "the window was still there a second after Quit"
wait_for_exit
echo "silent supply: red lamp, knob turns sent, Quit at once"
