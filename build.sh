#!/usr/bin/env bash
# ./build.sh tour   install what is missing, build, and call every module once
# ./build.sh test   install what is missing, build, and run every test
#                   (also the 32-bit tests built with ASan and UBSan, in build-sanitize)
# ./build.sh bench  install what is missing, build, and print the benchmark table
#                   (bench/run.py: --markdown for the benchmarks page's form, --quick for a smoke run)
# ./build.sh docs   install what is missing, build, and build the documentation site
#                   (docs/, Sphinx, warnings as errors) into build/docs/html
# ./build.sh fuzz SECONDS   run every fuzz target for SECONDS, past each finding
set -euo pipefail
cd "$(dirname "$0")"

# The 32-bit build and its tests; clang and the sanitizer runtimes for the fuzz targets and
# the sanitized tests; GNU Octave with gnuplot (and the fonts it draws with); the Python
# package sestet (its build, pip install, tests and example), whose numpy and scipy are also
# the benchmarks' peers; mpmath for the accurate DFT's reference values; Sphinx with numpydoc
# and MyST for the documentation site; pyfftw (FFTW's planned rfft) and numba (the lattices
# as a compiled loop), the benchmarks' higher peers.
packages=(g++-multilib make cmake googletest libcli11-dev nlohmann-json3-dev
          clang libclang-rt-14-dev lib32ubsan1 lib32asan8
          octave liboctave-dev gnuplot-nox fonts-freefont-otf
          python3-dev python3-numpy python3-scipy python3-pybind11 python3-setuptools python3-pip
          python3-venv python3-matplotlib python3-pytest python3-threadpoolctl python3-mypy
          python3-dask python3-distributed python3-mpmath
          python3-sphinx python3-numpydoc python3-myst-parser
          python3-pyfftw python3-numba)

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

# The 32-bit functional tests again, every module and test built with
# ASan and UBSan; the ELF frame tests check the plain deliverables and are left out.
sanitized_tests() {
    local sanitizer=$1 dir=$2
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEX_SANITIZE="$sanitizer" >/dev/null
    cmake --build "$dir" -j"$(nproc)"
    ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" -E '^Frame/'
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
    sanitized_tests address,undefined build-sanitize
    ;;
fuzz)
    seconds=${2:?usage: $0 fuzz SECONDS}
    install_missing
    cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build-fuzz -j"$(nproc)"
    # All targets at once, each in a fuzzing process of its own.
    targets=($(cat build-fuzz/targets.txt)) pids=() failed=()
    echo "Fuzzing ${targets[*]} for $seconds s each"
    for target in "${targets[@]}"; do
        fuzz/run.sh build-fuzz "$target" "$seconds" keep-going >"build-fuzz/$target.log" 2>&1 &
        pids+=($!)
    done
    for i in "${!targets[@]}"; do
        wait "${pids[$i]}" || failed+=("${targets[$i]}")
    done
    # One line a target: the inputs it ran and what it found.
    for target in "${targets[@]}"; do
        runs=$(grep -oE '^#[0-9]+' "build-fuzz/$target.log" | tail -n 1 | tr -d '#' || true)
        if [[ " ${failed[*]} " == *" $target "* ]]; then
            echo "fuzz_$target: ${runs:-no} inputs run, findings (build-fuzz/$target.log, reproducers in build-fuzz/findings/$target/)"
        else
            echo "fuzz_$target: ${runs:-no} inputs run, nothing found"
        fi
    done
    if [ ${#failed[@]} -gt 0 ]; then
        echo "findings in: ${failed[*]} (reproducers in build-fuzz/findings/, logs in build-fuzz/*.log)" >&2
        exit 1
    fi
    ;;
bench)
    install_missing
    build
    /usr/bin/python3 bench/run.py "${@:2}"
    ;;
docs)
    install_missing
    build
    PYTHONPATH="$PWD/build/python" SESTET_MEXCALL="$PWD/build/bin/mexcall" MPLBACKEND=Agg \
        /usr/bin/python3 -m sphinx -W --keep-going -E -q -b html docs build/docs/html
    echo "docs: build/docs/html/index.html"
    ;;
*)
    echo "usage: $0 tour|test|bench|docs|fuzz SECONDS" >&2
    exit 2
    ;;
esac
