#!/bin/sh
# Installs what is missing, builds, and starts Voltiqon.
set -eu
. "$(dirname "$0")/setup.sh"

install_missing_packages $build_packages
build_voltiqon
exec "$repo_root/build/bin/voltiqon" "$@"
