function failed = agreement (calls_file, mexcall, exact_modules, max_ulp)
  ## Runs every call of calls_file through the 32-bit modules (mexcall --json)
  ## and through the Octave MEX files on the path, and compares the results:
  ## errors (Octave puts "NAME: " in front), warnings as Octave shows them,
  ## and every output's class, size and bits. The modules in exact_modules
  ## must agree bit for bit; the others within max_ulp units in the last
  ## place. Prints what differed and a summary per module; returns true when
  ## anything disagreed beyond that.
  ##
  ## A line of calls_file is "NARGOUT NAME(ARG, ...)": each ARG is one
  ## expression that mexcall and Octave both read. '#' starts a comment line.
  lines = strsplit (fileread (calls_file), "\n");
  stats = struct ();
  failed = false;
  for number = 1:numel (lines)
    line = strtrim (lines{number});
    if (isempty (line) || line(1) == "#")
      continue;
    end
    [nargs, name, args, call] = parse_call (line);
    where = sprintf ("%s:%d: %s", calls_file, number, line);
    host = run_mexcall (mexcall, nargs, name, args);
    octave = run_octave (nargs, call);
    if (! isfield (stats, name))
      stats.(name) = struct ("calls", 0, "values", 0, "differing", 0, "max_ulp", 0, "narrowed", 0);
    end
    s = stats.(name);
    s.calls += 1;
    [problems, notes, s] = compare (host, octave, name, any (strcmp (name, exact_modules)), max_ulp, s);
    stats.(name) = s;
    for i = 1:numel (problems)
      printf ("%s\n  DISAGREE: %s\n", where, problems{i});
      failed = true;
    end
    for i = 1:numel (notes)
      printf ("%s\n  within tolerance: %s\n", where, notes{i});
    end
  end
  for name = fieldnames (stats)'
    s = stats.(name{1});
    kind = "exact";
    if (! any (strcmp (name{1}, exact_modules)))
      kind = sprintf ("within %d ulp", max_ulp);
    end
    printf ("%-10s %3d calls, %5d values (%s): %d differ, largest difference %d ulp; %d complex outputs narrowed to real by Octave\n",
            name{1}, s.calls, s.values, kind, s.differing, s.max_ulp, s.narrowed);
  end
end

function [nargs, name, args, call] = parse_call (line)
  [nargs, ~, ~, next] = sscanf (line, "%d", 1);
  call = strtrim (line(next:end));
  open = find (call == "(", 1);
  name = call(1:open - 1);
  args = split_arguments (call(open + 1:end - 1));
end

function args = split_arguments (text)
  ## Splits at the commas outside brackets, parentheses and strings. A quote
  ## right after a value transposes; anywhere else it starts a string.
  args = {};
  depth = 0; in_string = false; start = 1; i = 1;
  while (i <= numel (text))
    c = text(i);
    if (in_string)
      if (c == "'")
        if (i < numel (text) && text(i + 1) == "'")
          i += 1;
        else
          in_string = false;
        end
      end
    elseif (c == "'")
      in_string = i == 1 || ! any (text(i - 1) == ["a":"z" "A":"Z" "0":"9" "_)]}'."]);
    elseif (any (c == "([{"))
      depth += 1;
    elseif (any (c == ")]}"))
      depth -= 1;
    elseif (c == "," && depth == 0)
      args{end + 1} = strtrim (text(start:i - 1));
      start = i + 1;
    end
    i += 1;
  end
  rest = strtrim (text(start:end));
  if (! isempty (rest))
    args{end + 1} = rest;
  end
end

function result = run_mexcall (mexcall, nargs, name, args)
  command = sprintf ("%s --json -n %d %s", quote (mexcall), nargs, name);
  for i = 1:numel (args)
    command = [command " " quote(args{i})];
  end
  [~, text] = system (command);
  json = jsondecode (text);
  result.error = json.error;
  result.warnings = json.warnings;
  if (isempty (result.warnings))
    result.warnings = {};
  end
  outputs = json.outputs;
  if (isstruct (outputs))
    outputs = num2cell (outputs);
  elseif (! iscell (outputs))
    outputs = {};  # [null]: no output after an error
  end
  result.outputs = cellfun (@host_value, outputs, "UniformOutput", false);
end

function v = host_value (json)
  v.class = json.class;
  v.dims = json.dims(:)';
  v.complex = json.complex;
  v.real = hex_list (json.real);
  v.imag = {};
  if (json.complex)
    v.imag = hex_list (json.imag);
  end
end

function list = hex_list (values)
  if (isempty (values))
    list = {};
  else
    list = cellstr (values)(:)';
  end
end

function result = run_octave (nargs, call)
  ## What Octave shows (its warnings) while the call runs, its error, and the
  ## max(nargout, 1) outputs.
  result.error = [];
  result.shown = "";
  result.outputs = {};
  outputs = cell (1, max (nargs, 1));
  try
    if (nargs == 0)
      result.shown = evalc ([call ";"]);
      outputs{1} = ans;
    else
      result.shown = evalc (["[outputs{:}] = " call ";"]);
    end
  catch err
    result.error = err.message;
    return;
  end
  result.outputs = outputs;
end

function [problems, notes, s] = compare (host, octave, name, exact, max_ulp, s)
  problems = {};
  notes = {};
  if (! isempty (host.error) || ! isempty (octave.error))
    expected = "(none)";
    if (! isempty (host.error))
      expected = [name ": " host.error];
    end
    if (! strcmp (expected, octave.error))
      problems{end + 1} = sprintf ("error: 32-bit host '%s', Octave '%s'", expected, octave.error);
    end
    return;
  end
  shown = "";
  for i = 1:numel (host.warnings)
    w = host.warnings{i};
    if (isempty (w) || w(end) != "\n")
      w = [w "\n"];
    end
    shown = [shown "warning: " w];
  end
  if (! strcmp (shown, octave.shown))
    problems{end + 1} = sprintf ("warnings: 32-bit host showed '%s', Octave '%s'",
                                 one_line (shown), one_line (octave.shown));
  end
  if (numel (host.outputs) != numel (octave.outputs))
    problems{end + 1} = sprintf ("%d outputs from the 32-bit host, %d from Octave",
                                 numel (host.outputs), numel (octave.outputs));
    return;
  end
  for k = 1:numel (host.outputs)
    h = host.outputs{k};
    o = octave.outputs{k};
    label = sprintf ("output %d", k);
    dims = size (o);
    host_dims = h.dims;
    while (numel (host_dims) > 2 && host_dims(end) == 1)
      host_dims(end) = [];
    end
    if (! strcmp (h.class, class (o)) || ! isequal (host_dims, dims))
      problems{end + 1} = sprintf ("%s: %s %s from the 32-bit host, %s %s from Octave", label,
                                   h.class, mat2str (h.dims), class (o), mat2str (dims));
      continue;
    end
    real_bits = hex_list (num2hex (real (o(:))));
    imag_bits = {};
    if (h.complex && ! iscomplex (o))
      ## Octave turns an all-zero imaginary part into a real array.
      if (any (hex2num (h.imag) != 0))
        problems{end + 1} = sprintf ("%s: complex from the 32-bit host, real from Octave", label);
        continue;
      end
      s.narrowed += 1;
    elseif (h.complex != iscomplex (o))
      problems{end + 1} = sprintf ("%s: complex %d from the 32-bit host, %d from Octave", label,
                                   h.complex, iscomplex (o));
      continue;
    elseif (h.complex)
      imag_bits = hex_list (num2hex (imag (o(:))));
    end
    [problems, notes, s] = compare_bits (h.real, real_bits, [label " (real part)"], exact, max_ulp,
                                         problems, notes, s);
    [problems, notes, s] = compare_bits (h.imag(1:numel (imag_bits)), imag_bits, [label " (imaginary part)"],
                                         exact, max_ulp, problems, notes, s);
  end
end

function [problems, notes, s] = compare_bits (host, octave, label, exact, max_ulp, problems, notes, s)
  s.values += numel (host);
  if (isempty (host))
    return;
  end
  differ = find (! strcmp (host, octave));
  if (isempty (differ))
    return;
  end
  s.differing += numel (differ);
  ulps = arrayfun (@(i) ulp_distance (host{i}, octave{i}), differ);
  s.max_ulp = max ([s.max_ulp; ulps(:)]);
  [~, worst] = max (ulps);
  i = differ(worst);
  message = sprintf ("%s: %d of %d values differ, by up to %d ulp (element %d: %s from the 32-bit host, %s from Octave)",
                     label, numel (differ), numel (host), max (ulps), i, host{i}, octave{i});
  if (exact || any (ulps > max_ulp))
    problems{end + 1} = message;
  else
    notes{end + 1} = message;
  end
end

function d = ulp_distance (a, b)
  ## Distance between two doubles in units in the last place, counted along
  ## the ordered line of doubles (so across zero too); Inf for NaNs.
  x = ordered (a); y = ordered (b);
  if (isnan (x) || isnan (y))
    d = Inf;
  else
    d = double (abs (x - y));
  end
end

function k = ordered (hex)
  v = hex2num (hex);
  if (isnan (v))
    k = NaN;
    return;
  end
  bits = typecast (v, "int64");
  if (bits < 0)
    bits = -(bits - intmin ("int64"));  # sign and magnitude to a signed line
  end
  k = bits;
end

function text = one_line (text)
  ## Line feeds written out, so that a message stays on one line.
  text = strrep (text, "\n", '\n');
end

function q = quote (text)
  q = ["'" strrep(text, "'", "'\\''") "'"];
end
