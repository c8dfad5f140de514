#!/usr/bin/env bash
# package_check.sh OCTAVE_CLI TARBALL NAME WORKDIR FUNCTIONS
# (FUNCTIONS: the names the package provides, separated by spaces)
# Installs the Octave package into a HOME of its own (no user's package list
# is touched), describes it, loads it, and checks what a user would do
# first: call a function, read its help, run its tests and the whole
# package's tests.
set -euo pipefail
octave=$1 tarball=$2 name=$3 home=$4 functions=$5
rm -rf "$home"
mkdir -p "$home"
cd "$home"
HOME=$home "$octave" --quiet --norc --no-history --no-window-system --eval "
  pkg install -local '$tarball';
  summary = evalc ('pkg describe $name');
  assert (! isempty (regexp (summary, 'Package name:\s+$name\s+Version:\s+\d+[.]\d+[.]\d+\s', 'once')), summary);
  assert (! isempty (strfind (summary, 'octave >= 7.0.0')), summary);
  assert (! isempty (strfind (summary, 'Not loaded')), summary);
  verbose = evalc ('pkg describe -verbose $name');
  assert (strncmp (verbose, summary, numel (summary)), verbose);
  for f = strsplit ('$functions', ' ')
    assert (! isempty (regexp (verbose, ['Provides:.*\n\t' f{1} '\n'], 'once')), verbose);
  end
  description = pkg ('describe', '$name'){1};
  assert ({description.depends{1}.package, description.depends{1}.operator, description.depends{1}.version},
          {'octave', '>=', '7.0.0'});
  pkg load $name;
  assert (equitaper (5, 50), [0.2055; 0.7010; 1; 0.7010; 0.2055], 5e-5);
  assert (regexp (which ('rungstack'), '\.mex\$') > 0);
  text = evalc ('help rungstack');
  assert (! isempty (strfind (text, 'usage: [f, g, zf] = rungstack(K, X)')), text);
  assert (! isempty (strfind (text, 'A_m(z) = A_(m-1)(z) + K_m z^-1 B_(m-1)(z)')), text);
  assert (test ('equitaper', 'quiet'));
  assert (stepdown ([1 0.9 0.2]), [0.75 0.2]);
  assert (! isempty (strfind (evalc ('help laddertaps'), 'usage: V = laddertaps(b, a)')));
  report = evalc ('pkg test $name');
  disp (report);
  passed = str2double (regexp (report, 'PASS +(\d+)', 'tokens', 'once'));
  failed = str2double (regexp (report, 'FAIL +(\d+)', 'tokens', 'once'));
  assert (passed > 0 && failed == 0);
  pkg uninstall -local $name;
"
