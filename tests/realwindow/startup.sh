#!/bin/sh
# The built program in a real X window: its title and size (the form's 752 x
# 580 and the status line below it), a screenshot, and Quit pressed with the
# mouse, which ends it with code 0 and leaves the settings.
set -eu
program=$1
. "$(dirname "$0")/common.sh"

start_program "$program"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 752 ] && [ "$HEIGHT" -gt 590 ] && [ "$HEIGHT" -lt 620 ] ||
    fail "window is ${WIDTH}x${HEIGHT}, not 752 wide and 580 high with a status line"

import -window "$window" main-window.png
quit_program

[ -f "$(settings_file)" ] || fail "no settings file after Quit"
keys=$(grep -c '=' "$(settings_file)")
[ "$keys" = 130 ] || fail "settings file holds $keys keys, not 130"
expect_setting Player_EndLine 100
echo "window ${WIDTH}x${HEIGHT} titled \"Tamrels Voltiqon V1.0\"; Quit exited 0; $keys keys saved"
