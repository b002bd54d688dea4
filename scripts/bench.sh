#!/bin/sh
# Installs what is missing, builds, and runs every benchmark against the
# supply emulator pacing like the real 9600 baud line; prints one table of
# each figure measured, its ideal and their ratio. Takes about two minutes.
set -eu
. "$(dirname "$0")/setup.sh"

# The window benchmarks run on an X display, as users run the program; column
# sets the table; the web page's benchmark drives a headless browser.
install_missing_packages $build_packages xvfb xauth bsdextrautils chromium chromium-driver python3-selenium
build_voltiqon -DBUILD_TESTING=ON

bin=$repo_root/build/bin
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
for bench in bench_link bench_line_faults bench_charge bench_log_periods bench_connect bench_connected bench_reaction bench_remote_window bench_logger bench_logger_unplugged bench_player bench_recorder bench_startup bench_remote bench_remote_memory bench_web; do
    echo "running $bench" >&2
    case $bench in
    bench_link | bench_line_faults | bench_charge | bench_log_periods | bench_remote | bench_remote_memory | bench_web) "$bin/$bench" >>"$rows" ;;
    *) xvfb-run -a -s "-screen 0 1024x768x24" "$bin/$bench" >>"$rows" ;;
    esac
done
{
    printf 'figure\tmeasured\twire\tpauses\tideal\tratio\n'
    cat "$rows"
} | column -t -s "$(printf '\t')"
