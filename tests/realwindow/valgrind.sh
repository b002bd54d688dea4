#!/bin/sh
# A short session of the built program under valgrind's memcheck, on the
# emulated supply: connect, a preset, the output, two Test-tab commands, a
# ramp, a saved CSV and Quit. Memcheck must report no error and no definite
# leak whose stack passes through our code; what the libraries below us
# report (Mesa, glib, D-Bus) is counted and printed, not judged.
set -eu
program=$1
with_private_dev=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

start_program "$with_private_dev" --supply -- valgrind --tool=memcheck --leak-check=full \
    --show-leak-kinds=definite --num-callers=40 --xml=yes --xml-file="$PWD/memcheck.%p.xml" "$program"
sleep 8 # the first frames under memcheck are slow
for widget in Connect 12V OnOff tabTest GetVoltage Status tabVoltPlayer UpRamp tabCurrRead SaveCSV; do
    click "$widget"
    sleep 3
done
timeout 30 sh -c 'until [ -f SupplyData/CurrentMeasurement_001.csv ]; do sleep 0.5; done' ||
    fail "Save CSV wrote nothing under memcheck"
quit_program 120

python3 "$here/memcheck_ours.py" "$program" memcheck.*.xml
