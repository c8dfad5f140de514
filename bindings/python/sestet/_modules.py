"""One function per module: the module's calling form over numpy arrays."""

import operator

from . import _host
from ._gathered import HELP as _HELP
from ._gathered import MODULES

# What every module function shares, appended to each docstring.
_CONVENTIONS = """
Python
  Each argument is a numpy array or anything numpy.asarray takes; a 0-d
  value is 1-by-1, a 1-d array of n values a row (1-by-n), None an empty
  0-by-0 array, and a str a row of characters. float64 arrays that are
  Fortran-ordered are used in place; everything else is converted once
  (complex values into two planes of doubles). int32, bool and str arrive
  as int32, logical and char arrays, so the module refuses them where its
  text says so; other numbers become doubles.
  An array of more than 2**31 - 1 elements raises ValueError before any
  copy; a scipy.sparse matrix arrives as a sparse array, read from its
  compressed columns.
  Results are Fortran-ordered numpy arrays of the host's shape (at least
  2-D; a complex result stays complex). nargout asks for that many outputs,
  0 to 32 (the default: all that the call form defines): 0 or 1 returns one
  array, more a tuple.
  A refusal raises sestet.Refusal (a ValueError) with the module's text,
  and the usage line below as a note, as mexcall prints it; a failed
  allocation raises MemoryError with it; a warning is issued as
  sestet.ModuleWarning (a RuntimeWarning) with the module's text, so
  "python -W error" turns it into an exception. The GIL is released during
  the call. Ctrl-C during a long call raises KeyboardInterrupt at once; the
  module, which cannot stop mid-call, runs on in the background until it
  ends, holding its inputs, and its results are dropped.
"""

# Python call forms and a doctest example for each module.
_PYTHON = {
    "rungstack": ("""
  f, g, zf = rungstack(K, X)                 FIR lattice
  y, g, zf = rungstack(K, V, X)              IIR lattice-ladder
  f, g, zf = rungstack(K, X, 'ic', zi)       FIR from initial conditions
  y, g, zf = rungstack(K, V, X, 'ic', zi)    IIR from initial conditions
  sestet.stepdown, sestet.stepup and sestet.laddertaps convert between
  these coefficients and a direct-form filter b/a.""", """
  >>> import numpy as np, sestet
  >>> f, g, zf = sestet.rungstack([0.5, -0.3], [1, 2, 3, 4])
  >>> f
  array([[1.  , 2.35, 3.4 , 4.45]])
  >>> zf.ravel()
  array([4., 5.])
  >>> y = sestet.rungstack([0.5], [1.0], np.ones(3), nargout=1)
  >>> y
  array([[1.  , 0.5 , 0.75]])"""),
    "cyclefind": ("""
  p, count = cyclefind(X)
  p = cyclefind(X, nargout=1)""", """
  >>> import sestet
  >>> p, count = sestet.cyclefind([1, 2, 3, 1, 2])
  >>> p, count
  (array([[3.]]), array([[1.66666667]]))"""),
    "specbisect": ("""
  lam = specbisect(d, e, m1, m2)
  lam = specbisect(d, e, m1, m2, tol)""", """
  >>> import sestet
  >>> sestet.specbisect([2, 2, 2, 2], [0, -1, -1, -1], 1, 4).ravel()
  array([0.38196601, 1.38196601, 2.61803399, 3.61803399])"""),
    "bandsweep": ("""
  x = bandsweep(e, b, r, n)""", """
  >>> import sestet
  >>> sestet.bandsweep([1, -2, 0.5], [4, 5, 6, 7], [6, 5, 16, 29.5], 4).ravel()
  array([1., 2., 3., 4.])"""),
    "equitaper": ("""
  w = equitaper(n, r)""", """
  >>> import sestet
  >>> sestet.equitaper(5, 50).ravel()
  array([0.20549422, 0.70104634, 1.        , 0.70104634, 0.20549422])"""),
    "binprobe": ("""
  y = binprobe(x, bins)""", """
  >>> import sestet
  >>> sestet.binprobe([1, 2, 3, 4], [1, 2, 3, 4, 1.5])
  array([[10.        +0.j        , -2.        +2.j        ,
          -2.        +0.j        , -2.        -2.j        ,
           0.41421356+7.24264069j]])"""),
}

def _docstring(name):
    forms, example = _PYTHON[name]
    # The text's summary line stays the docstring's first line.
    summary, body = _HELP[name].rstrip("\n").split("\n\n", 1)
    return (f"{summary}\n\nThe {name} module on numpy arrays; nargout={MODULES[name]} unless given.\n\n"
            f"{body}\n{_CONVENTIONS}\nPython call forms{forms}\n\nPython example{example}\n")


def _nargout(nargout):
    """nargout as the host takes it (a C int): an integer beyond that range is
    beyond the host's too, so it is clamped for the host to refuse in its words."""
    try:
        count = operator.index(nargout)
    except TypeError:
        raise TypeError(f"sestet: nargout must be an integer, not {nargout!r}") from None
    return max(-1, min(count, 2**31 - 1))


def _usage(name):
    """The help text's usage line, which mexcall prints after a refusal."""
    return next((line for line in _HELP[name].splitlines() if line.startswith("usage: ")), None)


def _module_function(name):
    usage = _usage(name)

    def function(*args, nargout=MODULES[name]):
        try:
            return _host.call(name, _nargout(nargout), *args)
        except _host.Refusal as refusal:
            # A note, so that str(refusal) stays the module's exact text.
            if usage is not None:
                refusal.add_note(usage)
            raise

    function.__name__ = function.__qualname__ = name
    function.__module__ = "sestet"
    function.__doc__ = _docstring(name)
    return function


globals().update({name: _module_function(name) for name in MODULES})
