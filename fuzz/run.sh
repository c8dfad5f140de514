#!/usr/bin/env bash
# run.sh BUILD_DIR TARGET SECONDS [keep-going]
# Runs one fuzz target from its checked-in seeds for SECONDS. Fails on the
# first sanitizer report, crash, host-recorded fault, leak, timeout or
# running out of memory; with keep-going it runs on past each one for the
# whole time and fails at the end if anything was found. New inputs go to
# BUILD_DIR/corpus/TARGET, findings to BUILD_DIR/findings/TARGET.
set -uo pipefail
build=$1 target=$2 seconds=$3 mode=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
program=$build/fuzz_$target
corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
stamp=$(mktemp)
scratch=$(mktemp -d)  # where a rerun of a finding writes its own copy
trap 'rm -rf "$stamp" "$scratch"' EXIT
seeds=()
[ -d "$here/corpus/$target" ] && seeds=("$here/corpus/$target")

# The host's guard pages and its own SIGSEGV handler catch a module's stray
# access and record it as a fault: ASan must let that handler be installed.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allow_user_segv_handler=1:detect_stack_use_after_return=0}
# The argument reader may hold arrays of 2^24 elements (128 MiB), several at
# once; one allocation of more than 512 MiB is a finding.
limits=()
[ "$target" = parser ] && limits=(-rss_limit_mb=3072 -malloc_limit_mb=512)
options=(-max_total_time="$seconds" -timeout=10 -artifact_prefix="$findings/" -print_final_stats=1 "${limits[@]}")
if [ "$mode" = keep-going ]; then
    "$program" "${options[@]}" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        "$corpus" "${seeds[@]}"
    found=$(find "$findings" -type f -newer "$stamp" 2>/dev/null | sort)
else
    "$program" "${options[@]}" "$corpus" "${seeds[@]}"
    status=$?
    [ $status -eq 0 ] && exit 0
    found=$(find "$findings" -type f -newer "$stamp" | sort)
    echo "fuzz_$target failed (status $status)${found:+; reproducer: }$found" >&2
    exit 1
fi
if [ -n "$found" ]; then
    # What each finding is: the first line that names it, when run again.
    echo "fuzz_$target found $(echo "$found" | wc -l) input(s); what they are:" >&2
    for input in $(echo "$found" | head -n 100); do
        case $(basename "$input") in
        timeout-*) echo "a call that ran over 10 s" ;;
        oom-*) echo "out of memory" ;;
        slow-unit-*) ;;
        *) "$program" "${limits[@]}" -artifact_prefix="$scratch/" "$input" 2>&1 |
               grep -m1 -E 'host fault|runtime error|ERROR: (Address|Leak)Sanitizer|threw|left output slot|out-of-memory|is no input' |
               sed -E 's/^[^ ]*:[0-9]+:[0-9]+: //; s/==[0-9]+==//' ;;
        esac
    done | sort | uniq -c | sort -rn >&2
    echo "reproducers in $findings" >&2
    exit 1
fi
