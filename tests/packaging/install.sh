#!/bin/sh
# The Debian package on this machine: it installs with apt, the installed
# program starts in a real X window and quits, and the package is removed
# again (unless it was installed before the test).
set -eu
build_dir=$1
. "$(dirname "$0")/../realwindow/common.sh"

as_root=""
if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2>/dev/null || fail "installing a package needs root or sudo without a password"
    as_root="sudo -n"
fi

work=$(mktemp -d)
installed_before=0
dpkg-query -W -f='${Status}' voltiqon 2>/dev/null | grep -q "install ok installed" && installed_before=1
installed=0
at_exit() {
    if [ "$installed" = 1 ] && [ "$installed_before" = 0 ]; then
        $as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq voltiqon >/dev/null
    fi
    rm -rf "$work"
}

(cd "$build_dir" && cpack -B "$work" >/dev/null) || fail "cpack"
deb=$(ls "$work"/voltiqon_*.deb)
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null ||
    fail "apt-get install $deb"
installed=1

[ -x /usr/bin/voltiqon ] || fail "no /usr/bin/voltiqon"
[ "$(/usr/bin/voltiqon-cli --version)" = "voltiqon-cli 1.0" ] || fail "the installed voltiqon-cli does not run"
[ -f /usr/share/applications/org.tamrels.Voltiqon.desktop ] || fail "no desktop file"
[ -f /usr/lib/udev/rules.d/60-voltiqon-korad.rules ] || fail "no udev rule"

start_program /usr/bin/voltiqon
quit_program
at_exit
installed=0
[ "$installed_before" = 1 ] || [ ! -e /usr/bin/voltiqon ] || fail "the package left /usr/bin/voltiqon behind"
[ "$installed_before" = 1 ] || [ ! -e /usr/bin/voltiqon-cli ] || fail "the package left /usr/bin/voltiqon-cli behind"
echo "the package installed with apt, the installed program started and quit with 0, and it was removed"
