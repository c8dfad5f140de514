#!/usr/bin/env bash
# ./build.sh tour   install what is missing, build, and call every module once
# ./build.sh test   install what is missing, build, and run every test
# ./build.sh bench  install what is missing, build, and print the benchmark table
#                   (bench/run.py: --markdown for the README's form, --quick for a smoke run)
set -euo pipefail
cd "$(dirname "$0")"

# The 32-bit build and its tests; GNU Octave with gnuplot (and the fonts it draws with);
# the Python package sestet (its build, pip install, tests and example), whose numpy and
# scipy are also the benchmarks' peers.
packages=(g++-multilib make cmake googletest libcli11-dev nlohmann-json3-dev
          octave liboctave-dev gnuplot-nox fonts-freefont-otf
          python3-dev python3-numpy python3-scipy python3-pybind11 python3-setuptools python3-pip
          python3-venv python3-matplotlib python3-pytest python3-threadpoolctl)

install_missing() {
    local missing=() package
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)"
}

case "${1:-}" in
tour)
    install_missing
    build
    build/bin/tour.sh
    ;;
test)
    install_missing
    build
    ctest --test-dir build --output-on-failure -j"$(nproc)"
    ;;
bench)
    install_missing
    build
    /usr/bin/python3 bench/run.py "${@:2}"
    ;;
*)
    echo "usage: $0 tour|test|bench" >&2
    exit 2
    ;;
esac
