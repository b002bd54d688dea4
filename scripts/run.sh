#!/bin/sh
# Installs what is missing, builds, and starts Voltiqon. Without a supply at
# /dev/korad, the supply emulator stands in for it as "korad" until the program
# ends; nothing on the machine changes for that.
set -eu
. "$(dirname "$0")/setup.sh"

install_missing_packages $build_packages
build_voltiqon

if [ -e /dev/korad ]; then
    exec "$repo_root/build/bin/voltiqon" "$@"
fi
echo "No supply at /dev/korad: the supply emulator answers as \"korad\" instead."
exec "$repo_root/build/bin/with-private-dev" --supply -- "$repo_root/build/bin/voltiqon" "$@"
