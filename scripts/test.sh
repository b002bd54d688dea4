#!/bin/sh
# Installs what is missing, builds, checks the formatting and runs every test.
set -eu
. "$(dirname "$0")/setup.sh"

# Every command a test calls comes from a package named here: real windows,
# input and screenshots (xvfb-run, xauth, xdotool, import); the packaging
# checks (desktop-file-validate, appstreamcli, rsvg-convert and identify,
# man, dpkg-shlibdeps); memcheck; python3 for the independent client and the
# memcheck report; a real browser driven by Selenium (chromium, its driver) for
# the web page and for a page that posts to the SCPI port; and Prometheus to
# scrape the web page's metrics. The rest (unshare, mount, timeout, awk, sed,
# grep, find) is part of every Debian system.
install_missing_packages $build_packages clang-format xvfb xauth xdotool imagemagick fonts-dejavu-core \
    desktop-file-utils appstream librsvg2-bin man-db dpkg-dev valgrind python3 python3-pyvisa python3-pyvisa-py \
    chromium chromium-driver python3-selenium prometheus
build_voltiqon -DBUILD_TESTING=ON

cd "$repo_root"
echo "Checking formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# Most tests wait on the emulator's line and on timers, not on a core: they
# run side by side, and those that share something (an X display, the Debian
# package) hold a lock for it (tests/CMakeLists.txt).
jobs=$(( $(nproc) + 1 ))

cd "$repo_root/build"
ctest --output-on-failure --parallel "$jobs"

# The package and the memcheck run come from the plain build; everything else
# runs again with the sanitizers, where any memory fault, undefined behaviour
# or leak of our own fails the test that caused it.
echo "Running the tests again with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$repo_root" -B "$repo_root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLTIQON_SANITIZE=ON -DBUILD_TESTING=ON
cmake --build "$repo_root/build-sanitize" -j "$(nproc)"
cd "$repo_root/build-sanitize"
# Side by side as in the plain run: the tests timed on the emulated line run
# alone there as here (RUN_SERIAL in tests/CMakeLists.txt).
ctest --output-on-failure --parallel "$jobs" --exclude-regex '^packag|valgrind'
