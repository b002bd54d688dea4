#!/bin/sh
# usage: with-private-dev [--supply [EMULATOR-OPTIONS...] --] COMMAND [ARGS...]
#
# Runs COMMAND in a private mount namespace (no root needed) whose /dev holds
# links to every device of the real /dev, so that links of our own can be added
# there without touching the machine. With --supply, a supply emulator answers
# as /dev/korad for as long as COMMAND runs.
set -eu

if [ "${VOLTIQON_PRIVATE_DEV:-}" != 1 ]; then
    VOLTIQON_PRIVATE_DEV=1 exec unshare --map-root-user --mount "$0" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
emulator_options=""
with_supply=0
if [ "${1:-}" = "--supply" ]; then
    with_supply=1
    shift
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        emulator_options="$emulator_options $1"
        shift
    done
    [ $# -gt 0 ] && shift
fi
[ $# -gt 0 ] || { echo "usage: with-private-dev [--supply [OPTIONS...] --] COMMAND [ARGS...]" >&2; exit 2; }

real_dev=$(mktemp -d "${TMPDIR:-/tmp}/voltiqon-dev.XXXXXX")
mount --rbind /dev "$real_dev"
mount -t tmpfs -o mode=755 voltiqon-dev /dev
for entry in "$real_dev"/* "$real_dev"/.[!.]*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    ln -s "$entry" "/dev/${entry##*/}"
done
# The serial module keeps lock files named after the port; keep ours apart
# from any other namespace's.
mount -t tmpfs -o mode=1777 voltiqon-lock /run/lock 2>/dev/null || true

emulator_pid=""
cleanup() {
    if [ -n "$emulator_pid" ]; then
        kill "$emulator_pid" 2>/dev/null || true
        wait "$emulator_pid" 2>/dev/null || true
    fi
    umount -l /dev 2>/dev/null || true
    umount -l "$real_dev" 2>/dev/null || true
    rmdir "$real_dev" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ "$with_supply" = 1 ]; then
    # shellcheck disable=SC2086 # the options are separate words on purpose
    "$here/supply-emulator" --link /dev/korad $emulator_options >/dev/null &
    emulator_pid=$!
    tries=0
    while [ ! -L /dev/korad ]; do
        tries=$((tries + 1))
        [ $tries -le 100 ] || { echo "with-private-dev: the supply emulator did not start" >&2; exit 1; }
        sleep 0.05
    done
fi

status=0
"$@" || status=$?
exit $status
