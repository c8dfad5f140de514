function refused_with (expected, nout, fn, varargin)
  % Calls fn(varargin{:}) asking for nout outputs (0: as a statement) and
  % checks that it fails with exactly the message expected.
  outputs = cell (1, nout);
  try
    if (nout == 0)
      fn (varargin{:});
    else
      [outputs{:}] = fn (varargin{:});
    end
  catch err
    if (! strcmp (err.message, expected))
      error ("refused_with: %s failed with\n  '%s'\nexpected\n  '%s'", func2str (fn), err.message, expected);
    end
    return;
  end
  error ("refused_with: %s completed; expected the error '%s'", func2str (fn), expected);
end
