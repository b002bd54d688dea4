# Shared by the two README commands: installs the Debian packages that are
# missing and builds into build/. Sourced, not run.

repo_root=$(cd "$(dirname "$0")/.." && pwd)

# Debian 12 packages for building and running the program and its emulator.
# The web page: libmicrohttpd serves HTTP, Chart.js draws its chart.
build_packages="cmake make g++ pkg-config qtbase5-dev libqt5serialport5-dev libqwt-qt5-dev libmicrohttpd-dev libjs-chart.js"

install_missing_packages() {
    missing=""
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $package"
        fi
    done
    [ -n "$missing" ] || return 0
    echo "Installing:$missing"
    as_root=""
    [ "$(id -u)" -eq 0 ] || as_root=sudo
    $as_root apt-get update -qq
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}

# Extra cmake options may follow, such as -DBUILD_TESTING=ON.
build_voltiqon() {
    cmake -S "$repo_root" -B "$repo_root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$repo_root/build" -j "$(nproc)"
}
