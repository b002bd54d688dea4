#!/bin/sh
# Installs what is missing, builds, and runs every benchmark against the
# supply emulator pacing like the real 9600 baud line; prints one table of
# each figure measured, its ideal and their ratio. Takes about two minutes.
set -eu
. "$(dirname "$0")/setup.sh"

install_missing_packages $build_packages
build_voltiqon

bin=$repo_root/build/bin
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
for bench in bench_link bench_connected bench_player bench_recorder bench_startup; do
    echo "running $bench" >&2
    "$bin/$bench" >>"$rows"
done
{
    printf 'figure\tmeasured\tideal\tratio\n'
    cat "$rows"
} | column -t -s "$(printf '\t')"
