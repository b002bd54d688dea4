#!/bin/sh
# What the program installs around itself: the desktop file and the AppStream
# metadata pass their validators, the icons have their sizes, the udev rule
# says what it must, `cmake --install` puts everything in its standard place,
# and the Debian package carries it all with dependencies from dpkg-shlibdeps.
set -eu
source_dir=$1
build_dir=$2
packaging=$source_dir/packaging
app_id=org.tamrels.Voltiqon

fail() { echo "FAIL: $*" >&2; exit 1; }

desktop-file-validate "$packaging/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$packaging/$app_id.metainfo.xml" || fail "appstreamcli validate"

[ "$(identify -format '%wx%h' "$packaging/$app_id.png")" = 48x48 ] || fail "the PNG icon is not 48 x 48"
# Rendered by librsvg, as desktops render icons; the picture must have its
# size and something drawn in it.
rendered=$(rsvg-convert --width 128 --height 128 "$packaging/$app_id.svg" |
    identify -format '%wx%h %[fx:mean.a]' png:-) || fail "the SVG icon does not render"
case $rendered in
128x128\ 0) fail "the SVG icon renders empty" ;;
128x128\ *) ;;
*) fail "the SVG icon renders as $rendered, not 128 x 128" ;;
esac

rule=$(ls "$packaging"/*.rules)
[ "$(echo "$rule" | wc -l)" = 1 ] || fail "expected one udev rule, found: $rule"
name=${rule##*/}
# uaccess takes effect in 73-seat-late.rules; the rule must come before it.
[ "$(printf '%s\n%s\n' "$name" 73-seat-late.rules | LC_ALL=C sort | head -n 1)" = "$name" ] ||
    fail "$name does not sort before 73-seat-late.rules"
line=$(grep -v '^#' "$rule" | grep .)
for part in 'SUBSYSTEM=="tty"' 'ATTRS{idVendor}=="0416"' 'ATTRS{idProduct}=="5011"' 'SYMLINK+="korad"' \
    'TAG+="uaccess"' 'ENV{ID_MM_DEVICE_IGNORE}="1"'; do
    case $line in *"$part"*) ;; *) fail "the udev rule lacks $part" ;; esac
done

# The command-line tool stands on the logic alone: no Qt Gui, Widgets or Qwt.
gui=$(ldd "$build_dir/bin/voltiqon-cli" | grep -E 'libQt5(Gui|Widgets)|libqwt' || true)
[ -z "$gui" ] || fail "voltiqon-cli links window libraries: $gui"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
DESTDIR=$work/root cmake --install "$build_dir" --prefix /usr >/dev/null
man --warnings -l "$packaging/voltiqon-cli.1" >/dev/null 2>"$work/man.log" || fail "the manual page does not format"
[ ! -s "$work/man.log" ] || fail "the manual page has faults: $(cat "$work/man.log")"
for file in usr/bin/voltiqon usr/bin/voltiqon-cli usr/share/man/man1/voltiqon-cli.1 usr/share/applications/$app_id.desktop usr/share/metainfo/$app_id.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/$app_id.svg usr/share/icons/hicolor/48x48/apps/$app_id.png \
    "usr/lib/udev/rules.d/$name"; do
    [ -f "$work/root/$file" ] || fail "cmake --install did not put /$file"
done

(cd "$build_dir" && cpack -B "$work/package" >/dev/null) || fail "cpack"
deb=$(ls "$work"/package/voltiqon_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt5widgets5 libqt5serialport5 libqwt-qt5-6 libmicrohttpd12 libjs-chart.js; do
    case $depends in *"$library"*) ;; *) fail "the package does not depend on $library: $depends" ;; esac
done
dpkg-deb -c "$deb" | grep -q "./usr/lib/udev/rules.d/$name" || fail "the package lacks the udev rule"
dpkg-deb -c "$deb" | grep -q "./usr/bin/voltiqon-cli$" || fail "the package lacks voltiqon-cli"
dpkg-deb -c "$deb" | grep -q "./usr/share/man/man1/voltiqon-cli.1" || fail "the package lacks the manual page"
echo "packaging files valid; installed tree complete; $(basename "$deb") depends on: $depends"
