#!/bin/sh
# Installs what is missing, builds, checks the formatting and runs every test.
set -eu
. "$(dirname "$0")/setup.sh"

# Real windows and screenshots; the packaging checks (validators, dpkg-shlibdeps).
install_missing_packages $build_packages clang-format xvfb xauth xdotool imagemagick fonts-dejavu-core \
    desktop-file-utils appstream dpkg-dev
build_voltiqon

cd "$repo_root"
echo "Checking formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

cd "$repo_root/build"
ctest --output-on-failure
