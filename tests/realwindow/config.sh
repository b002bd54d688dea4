#!/bin/sh
# The Config tab: a port with no supply behind it says "Wrong Com-Port!", the
# port "korad" connects; the choice is stored.
set -eu
program=$1
with_private_dev=$2
. "$(dirname "$0")/common.sh"

start_on_supply

click tabConfig
click radioCOM3
click Connect
close_error_box
set -- $(pixel LED)
[ "$1" -gt "$2" ] || fail "the LED turned from red without a connection (rgb $*)"
expect_setting Comport 3

click radioCOM1
import -window "$window" config-tab.png
click Connect
sleep 1.2
set -- $(pixel LED)
[ "$2" -gt "$1" ] || fail "the LED is not green after connecting to korad (rgb $*)"
expect_in_order VOUT1? IOUT1?

quit_program
expect_setting Comport 1
echo "Config tab: COM3 refused with a box, korad connected, the choice stored"
