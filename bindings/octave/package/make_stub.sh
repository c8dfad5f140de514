#!/usr/bin/env bash
# make_stub.sh HELP TESTS [SUPPORT.m ...] > NAME.m
# The same-named .m file Octave reads a MEX file's help and tests from: the
# help text as a comment block, a blank line (which ends the help), every
# support function the tests call as a %!function block, then the tests.
set -euo pipefail
help=$1 tests=$2
shift 2
sed -e 's/^/% /' -e 's/ *$//' "$help"
echo
for support in "$@"; do
    name=$(basename "$support" .m)
    grep -q "\\b$name\\b" "$tests" || continue
    # Support files keep function and end at the start of a line.
    sed -e 's/^function /%!function /' -e 's/^end$/%!endfunction/' \
        -e '/^%!/!s/^/%! /' "$support"
done
cat "$tests"
