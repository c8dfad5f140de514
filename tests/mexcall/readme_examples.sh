#!/usr/bin/env bash
# readme_examples.sh README BIN_DIR WORKDIR [PAGE ...]
# Runs the mexcall examples of the README's mexcall section and of each guide
# PAGE (the whole page) as printed, in WORKDIR with BIN_DIR first on PATH:
# - every ```sh block, as one script that must succeed;
# - every indented line "mexcall ...", which must exit with status 0;
# - every indented transcript "$ mexcall ..." followed by its output, which
#   must print exactly that output (stdout and stderr together).
set -euo pipefail
readme=$1 bin=$2 work=$3
shift 3
pages=("$@")
rm -rf "$work"
mkdir -p "$work/expected"
cd "$work"
export PATH="$bin:$PATH"

# Each example has a time limit of its own; one that runs into it is named.
limited() {
    local status=0
    timeout 120 "$@" || status=$?
    [ $status -eq 124 ] && echo "HUNG: still running after 120 s: ${*: -1}" >&2
    return $status
}

awk -v dir="$work" -v readme="$readme" '
    FNR == 1 { inside = (FILENAME != readme); fenced = 0; if (out) close(out); out = "" }
    FILENAME == readme && /^## / { inside = ($0 ~ /^## mexcall/); next }
    !inside { next }
    /^```sh$/ { block = sprintf("%s/block%02d.sh", dir, ++blocks); fenced = 1; next }
    fenced && /^```$/ { fenced = 0; close(block); next }
    fenced { print > block; next }
    /^    mexcall / { sub(/^    /, ""); print >> (dir "/commands.txt"); next }
    /^ +\$ mexcall / {
        if (out) close(out)
        match($0, /^ +/); indent = RLENGTH
        cmd = substr($0, indent + 3)
        n++
        print cmd > sprintf("%s/expected/%02d.cmd", dir, n); close(sprintf("%s/expected/%02d.cmd", dir, n))
        out = sprintf("%s/expected/%02d.out", dir, n); printf "" > out
        next
    }
    out && /^ *$/ { print "" >> out; next }
    out && substr($0, 1, indent) ~ /^ +$/ && length(substr($0, 1, indent)) == indent {
        print substr($0, indent + 1) >> out; next
    }
    out { close(out); out = "" }
' "$readme" "${pages[@]}"

failed=0
for block in "$work"/block*.sh; do
    [ -e "$block" ] || { echo "no sh blocks in the mexcall examples"; exit 1; }
    echo "== $(basename "$block")"
    limited bash -euo pipefail "$block" >/dev/null || { echo "FAILED: $block"; failed=1; }
done
while IFS= read -r command; do
    echo "== $command"
    limited bash -c "$command" >/dev/null 2>&1 || { echo "FAILED (status $?): $command"; failed=1; }
done < "$work/commands.txt"
# Trailing blank lines do not count: a transcript ends where the text goes on.
trim() { sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
for cmd in "$work"/expected/*.cmd; do
    command=$(cat "$cmd")
    echo "== \$ $command"
    if ! diff <(trim < "${cmd%.cmd}.out") <(limited bash -c "$command" 2>&1 | trim); then
        echo "FAILED: the output differs from the printed one"
        failed=1
    fi
done
exit $failed
