#!/usr/bin/env bash
# Set-up for a Debian 12 machine: installs what is missing, builds, then either starts the
# program in the current directory (run) or runs every test headless (test).
#   run:  what building and running the program needs; builds the programs only.
#   test: that and what the tests, the benchmarks, the checks and the package need; builds all.
set -euo pipefail

mode=${1:-run}
case $mode in run|test) ;; *) echo "usage: $0 run|test" >&2; exit 2 ;; esac

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
workdir=$PWD
build=${KORVANE_BUILD_DIR:-$here/build}

packages=(
    cmake g++ make pkgconf
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-qpa-plugins qt6-svg-dev
    # lrelease, lupdate and CMake's Qt6LinguistTools for the English catalogue built in.
    qt6-l10n-tools qt6-tools-dev
    libsqlite3-dev libpq-dev
    # The window's Chinese font and the metrics of the fonts its forms name.
    fonts-arphic-uming fonts-liberation2 fonts-dejavu-core
    # Qt's own texts (a text box's menu, the file dialogs, the standard buttons) in Chinese.
    qt6-translations-l10n
)
if [[ $mode == test ]]; then
    packages+=(
        libgtest-dev libbenchmark-dev
        # The other programs the tests run beside this one; the server binaries for the tests' own
        # PostgreSQL server (tests/support/postgres-server.sh), with no cluster of the system's.
        sqlite3 postgresql
        # An independent reader of the CSV files the program writes: Python's csv module.
        python3
        clang libclang-rt-14-dev clang-format clang-tidy
        # Looking at the window as a person would: a virtual display, input and screenshots.
        xvfb xauth xdotool imagemagick
        # The installation's and the package's checks.
        desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl appstream dpkg-dev file binutils
        lintian man-db bash-completion
    )
fi

# Debian's server package makes a cluster of the system's and starts it, unless told not to before
# it is installed; the tests start a server of their own. The set-up says so in a file of its own
# for the time of the install only: once apt-get is done, whatever its outcome, it removes that
# file and the folders it made for it, and nothing else, so that a later install of the server
# makes its cluster as usual.
no_cluster_conf=/etc/postgresql-common/createcluster.d/korvane-no-main-cluster.conf
made_for_the_install=() # outermost first

hold_back_the_main_cluster()
{
    # A file of that name that is there already is someone's: it stays as it is.
    [[ -e $no_cluster_conf ]] && return
    local folder=${no_cluster_conf%/*} folders=()
    while [[ -n $folder && ! -d $folder ]]; do
        folders=("$folder" "${folders[@]}")
        folder=${folder%/*}
    done
    made_for_the_install=("${folders[@]}" "$no_cluster_conf")
    trap remove_what_the_install_needed EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    $sudo mkdir -p "${no_cluster_conf%/*}"
    echo "create_main_cluster = false" | $sudo tee "$no_cluster_conf" > /dev/null
}

remove_what_the_install_needed()
{
    local i path
    for ((i = ${#made_for_the_install[@]} - 1; i >= 0; i--)); do
        path=${made_for_the_install[i]}
        if [[ $path == "$no_cluster_conf" ]]; then
            $sudo rm -f "$path" || echo "could not remove $path: remove it by hand" >&2
        elif ! dpkg-query -S "$path" > /dev/null 2>&1; then
            # A folder a package installed now owns, or one it put files in, stays.
            $sudo rmdir "$path" 2> /dev/null || true
        fi
    done
    made_for_the_install=()
    trap - EXIT HUP INT TERM
}

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [[ $(id -u) == 0 ]] || sudo=sudo
    [[ " ${missing[*]} " == *" postgresql "* ]] && hold_back_the_main_cluster
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
    remove_what_the_install_needed
fi

# The same build folder serves both: each command says which parts it builds.
parts=OFF
[[ $mode == test ]] && parts=ON
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CI:+-DKORVANE_WERROR=ON} \
    -DKORVANE_BUILD_TESTS=$parts -DKORVANE_BUILD_BENCH=$parts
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
