#!/usr/bin/env bash
# Set-up for a Debian 12 machine: installs what is missing, builds, then either starts the
# program in the current directory (run) or runs every test headless (test).
set -euo pipefail

mode=${1:-run}
case $mode in run|test) ;; *) echo "usage: $0 run|test" >&2; exit 2 ;; esac

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
workdir=$PWD
build=${KORVANE_BUILD_DIR:-$here/build}

packages=(
    cmake g++ make pkgconf
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-qpa-plugins qt6-svg-dev
    libsqlite3-dev sqlite3 libpq-dev postgresql
    libgtest-dev libbenchmark-dev
    fonts-arphic-uming fonts-liberation2 fonts-dejavu-core
    clang libclang-rt-14-dev clang-format clang-tidy
    xvfb xauth xdotool imagemagick
    desktop-file-utils appstream dpkg-dev file binutils
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [[ $(id -u) == 0 ]] || sudo=sudo
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CI:+-DKORVANE_WERROR=ON}
cmake --build "$build" -j"$(nproc)"

if [[ $mode == test ]]; then
    cd "$build"
    exec ctest --output-on-failure -j"$(nproc)"
fi

cd "$workdir"
# A new catalogue starts with the sample components and the starter footprints.
if [[ ! -e ktz.mdb ]]; then
    "$build/app/korvane-cli" import "$here/samples/sample.ktz"
    for picture in "$here"/packages/footprints/bmp/*.bmp; do
        "$build/app/korvane-cli" package "$(basename "$picture" .bmp)" --image "$picture"
    done
fi
exec "$build/app/korvane"
