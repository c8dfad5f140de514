#!/usr/bin/env bash
# readme_examples.sh OCTAVE_CLI README BUILD_DIR WORKDIR [PAGE ...]
# Runs every ```octave block of the README and of each guide PAGE as printed,
# each in a fresh Octave started in WORKDIR with a HOME of its own, and every
# ```sh block of the README's Octave section and of each PAGE as a script,
# with the build's programs first on PATH; only the build folder's path is
# made absolute. A block fails on any error.
set -euo pipefail
octave=$1 readme=$2 build=$3 work=$4
shift 4
pages=("$@")
rm -rf "$work"
mkdir -p "$work"
cd "$work"
awk -v dir="$work" -v readme="$readme" '
    FNR == 1      { octave_section = (FILENAME != readme); inside = 0 }
    FILENAME == readme && /^## / { octave_section = ($0 ~ /^## Using the modules from GNU Octave/) }
    /^```octave$/ { n++; file = sprintf("%s/block%d.m", dir, n); inside = 1; next }
    /^```sh$/ && octave_section { n++; file = sprintf("%s/block%d.sh", dir, n); inside = 1; next }
    /^```$/       { if (inside) close(file); inside = 0; next }
    inside        { print > file }
' "$readme" "${pages[@]}"
# Each block has a time limit of its own; one that runs into it is named.
limited() {
    local status=0
    timeout 300 "$@" || status=$?
    [ $status -eq 124 ] && echo "HUNG: $(basename "$block") still running after 300 s" >&2
    return $status
}
blocks=("$work"/block*.m)
[ -e "${blocks[0]}" ] || { echo "no octave blocks in $readme ${pages[*]}"; exit 1; }
for block in "${blocks[@]}"; do
    sed -i "s#build/octave#$build/octave#g" "$block"
    echo "== $(basename "$block")"
    HOME=$work limited "$octave" --quiet --norc --no-history --no-window-system \
        --eval "try, source('$block'); catch err, disp(err.message); exit(1); end" >/dev/null
done
for block in "$work"/block*.sh; do
    [ -e "$block" ] || continue
    sed -i "s#build/octave#$build/octave#g" "$block"
    echo "== $(basename "$block")"
    HOME=$work PATH="$build/bin:$(dirname "$octave"):$PATH" limited bash -euo pipefail "$block" >/dev/null
done
test -s "$work/scratch/window_spectrum.png"
