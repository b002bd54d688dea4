#!/bin/sh
# The built program in a real X window: its title and size, a screenshot, and
# Quit pressed with the mouse, which ends it with code 0 and leaves the settings.
set -eu
program=$1

if [ -z "${VOLTIQON_IN_XVFB:-}" ]; then
    VOLTIQON_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

fail() { echo "FAIL: $*" >&2; exit 1; }

"$program" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tamrels Voltiqon V1\.0$' | head -n 1) ||
    fail "no window titled \"Tamrels Voltiqon V1.0\" appeared"

eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 752 ] && [ "$HEIGHT" = 580 ] || fail "window is ${WIDTH}x${HEIGHT}, not 752x580"

sleep 0.5
import -window "$window" main-window.png
[ -s main-window.png ] || fail "no screenshot"

# Quit sits at 690,20 (51 x 23) in the window.
xdotool mousemove --window "$window" 715 31 click 1
status=0
timeout 10 tail --pid=$pid -f /dev/null || fail "Quit did not end the program"
wait $pid || status=$?
trap - EXIT
[ "$status" = 0 ] || fail "program exited with $status"

settings="$XDG_CONFIG_HOME/TamrelsDaten/Korad.conf"
[ -f "$settings" ] || fail "no settings file after Quit"
keys=$(grep -c '=' "$settings")
[ "$keys" = 109 ] || fail "settings file holds $keys keys, not 109"
grep -q '^Player_EndLine=100$' "$settings" || fail "settings file lacks Player_EndLine=100"
echo "window 752x580 titled \"Tamrels Voltiqon V1.0\"; Quit exited 0; $keys keys saved"
