#!/bin/sh
# SIGTERM and SIGHUP end the program as Quit does: it exits with 0, the
# settings hold what the window showed, and a log that was running ends with
# its last row whole.
set -eu
program=$1
with_private_dev=$2
. "$(dirname "$0")/common.sh"

end_line=40
for signal in TERM HUP; do
    end_line=$((end_line + 1))
    rm -rf SupplyData "$XDG_CONFIG_HOME/TamrelsDaten"
    start_on_supply
    click Connect
    sleep 1.2
    click tabVoltPlayer
    type_into PlayStop "$end_line"
    click tabLogger
    click LogPeriod # the list opens on "max"; "100ms" is one down
    xdotool key Down Return
    sleep 0.3
    click LogStart
    sleep 1

    kill "-$signal" "$(xdotool getwindowpid "$window")"
    wait_for_exit
    expect_setting Player_EndLine "$end_line"
    log=$(ls SupplyData/Log_*.csv)
    rows=$(($(wc -l <"$log") - 1))
    [ "$rows" -ge 5 ] || fail "SIG$signal: $rows rows in a second at 100 ms"
    tail -c 1 "$log" | od -An -c | grep -q '\\n' || fail "SIG$signal: the log does not end with a whole row"
    tail -n 1 "$log" | grep -q ',[0-9.]*,[0-9.]*,[0-9.]*,[0-9.]*,[0-9.]*$' || fail "SIG$signal: the last row is not whole"
done
echo "SIGTERM and SIGHUP: exit 0, the settings written, the log's last row whole"
