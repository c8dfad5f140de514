## rungstack inside Octave: results bit for bit against the goldens of the
## independent transcription tests/rungstack/reference_lattice.py, output
## shapes, nargout 0 to 3, and every refusal with the text Octave shows.

%!function x = signal (n, columns)
%!  ## Exact eighths in [-1, 1], so the inputs carry no libm's rounding.
%!  x = (mod ((1:n)' * 7 + (0:columns-1) * 13, 17) - 8) / 8;
%!endfunction

%!function [a, b, c] = golden (name)
%!  ## The expected outputs of case NAME, as tests/rungstack/reference_lattice.py
%!  ## --octave writes them into rungstack_goldens.txt: the build puts that file
%!  ## beside the MEX files, and the package beside its own.
%!  file = file_in_loadpath ("rungstack_goldens.txt");
%!  assert (! isempty (file), "rungstack_goldens.txt is not on the load path");
%!  fid = fopen (file, "r");
%!  unwind_protect
%!    outputs = {};
%!    line = fgetl (fid);
%!    while (ischar (line) && ! strcmp (line, ["case " name]))
%!      line = fgetl (fid);
%!    end
%!    for i = 1:3 * ischar (line)
%!      line = fgetl (fid);
%!      if (! ischar (line) || ! strncmp (line, "out ", 4))
%!        break;
%!      end
%!      outputs{i} = hex_array (strsplit (line, " "));
%!    end
%!  unwind_protect_cleanup
%!    fclose (fid);
%!  end_unwind_protect
%!  assert (numel (outputs), 3, ["no golden case " name]);
%!  [a, b, c] = outputs{:};
%!endfunction

%!function assert_golden (name, label, a, g, zf)
%!  ## A call's three outputs against golden case NAME, bit for bit; LABEL
%!  ## names the first output in a failure ("f" of the FIR, "y" of the IIR).
%!  [ea, eg, es] = golden (name);
%!  assert_bits (a, ea, label); assert_bits (g, eg, "g"); assert_bits (zf, es, "zf");
%!endfunction

%!function a = hex_array (fields)
%!  ## "out ROWS COLUMNS r|c", the real parts' bits column by column, then for
%!  ## c the imaginary parts'.
%!  rows = str2double (fields{2});
%!  n = rows * str2double (fields{3});
%!  a = reshape (hex2num (fields(5:4 + n)), rows, []);
%!  if (fields{4} == "c")
%!    a = complex (a, reshape (hex2num (fields(5 + n:4 + 2 * n)), rows, []));
%!  end
%!endfunction

## FIR lattice, real: one channel, and K or X shared by several channels.
%!test
%! k = [0.5; -0.3; 0.25];
%! x = signal (40, 1);
%! [f, g, zf] = rungstack (k, x);
%! assert_golden ("fir_one", "f", f, g, zf);
%!test
%! k = [0.5; -0.3; 0.25];
%! x = signal (40, 4);
%! [f, g, zf] = rungstack (k, x);
%! assert_golden ("fir_shared_k", "f", f, g, zf);
%!test
%! k = [0.5 0.1 -0.2 0.9; -0.3 0.2 0.4 -0.1; 0.25 -0.6 0.3 0.05];
%! x = signal (40, 1)';
%! [f, g, zf] = rungstack (k, x);
%! assert (size (f), [40 4]);
%! assert_golden ("fir_shared_x", "f", f, g, zf);
%!test
%! k = [0.5 0.1; -0.3 0.2; 0.25 -0.6];
%! x = signal (30, 2);
%! [f, g, zf] = rungstack (k, x);
%! assert_golden ("fir_columns", "f", f, g, zf);

## A row K and a row X keep the row: 1-by-N outputs, an M-by-1 state.
%!test
%! k = [0.5 -0.3 0.25];
%! x = signal (20, 1)';
%! [f, g, zf] = rungstack (k, x);
%! assert (size (f), [1 20]); assert (size (g), [1 20]); assert (size (zf), [3 1]);
%! [ef, eg, es] = golden ("fir_row");
%! assert_bits (f, ef', "f"); assert_bits (g, eg', "g"); assert_bits (zf, es, "zf");

## One stage: f(n) = x(n) + K x(n-1), g(n) = K x(n) + x(n-1), state x(N).
%!test
%! [f, g, zf] = rungstack (0.5, [1 2 3 4]);
%! assert_bits (f, [1 2.5 4 5.5]); assert_bits (g, [0.5 2 3.5 5]); assert_bits (zf, 4);

## All-zero coefficients: f is the data, g the data delayed by M with the
## initial conditions s_M ... s_1 first.
%!test
%! [f, g, zf] = rungstack (zeros (3, 1), (1:5)', "ic", [10; 20; 30]);
%! assert_bits (f, (1:5)'); assert_bits (g, [30; 20; 10; 1; 2]); assert_bits (zf, [5; 4; 3]);

## FIR lattice, complex: complex K with real X, complex X with real K, both
## complex, and complex initial conditions.
%!test
%! k = complex ([0.5; -0.3; 0.25], [0.1; 0.2; -0.4]);
%! x = signal (30, 1);
%! [f, g, zf] = rungstack (k, x);
%! assert_golden ("fir_complex_k", "f", f, g, zf);
%!test
%! k = [0.5; -0.3; 0.25];
%! x = complex (signal (30, 2), signal (30, 2)(end:-1:1, :));
%! [f, g, zf] = rungstack (k, x);
%! assert_golden ("fir_complex_x", "f", f, g, zf);
%! ## The real lattice filters both parts on their own.
%! assert_bits (real (f), rungstack (k, real (x)));
%! assert_bits (imag (f), rungstack (k, imag (x)));
%!test
%! k = complex ([0.5; -0.3], [0.1; 0.2]);
%! x = complex (signal (25, 1), -signal (25, 1));
%! zi = complex ([1; -2], [0.5; 0.25]);
%! [f, g, zf] = rungstack (k, x, "ic", zi);
%! assert_golden ("fir_complex_ic", "f", f, g, zf);

## IIR lattice-ladder, real: L = M + 1, L = 1 (the bare product), L = 2,
## and a single tap shared by the columns of a matrix K.
%!test
%! k = [0.5; -0.3; 0.25];
%! x = signal (40, 3);
%! for v = {[1; 0.5; -0.25; 0.125], "iir_taps4"; 0.75, "iir_taps1"; [2 -1], "iir_taps2"}'
%!   [y, g, zf] = rungstack (k, v{1}, x);
%!   [ey, eg, es] = golden (v{2});
%!   assert_bits (y, ey, "y"); assert_bits (g, eg, "g"); assert_bits (zf, es, "zf");
%! end
%!test
%! k = [0.5 0.1; -0.3 0.2; 0.25 -0.6];
%! x = signal (30, 1);
%! [y, g, zf] = rungstack (k, 0.5, x);
%! assert (size (y), [30 2]);
%! assert_golden ("iir_shared_tap", "y", y, g, zf);

## One stage, one tap: u(n) = x(n) - K u(n-1); y = v u, g = K u(n) + u(n-1).
%!test
%! [y, g, zf] = rungstack (0.5, 2, [1 2 3]);
%! assert_bits (y, [2 3 4.5]); assert_bits (g, [0.5 1.75 2.625]); assert_bits (zf, 2.25);

## IIR lattice-ladder, complex: only V complex, complex K, complex X, complex
## initial conditions.
%!test
%! k = [0.5; -0.3; 0.25];
%! v = complex ([1; 0.5; -0.25], [0.2; -0.1; 0.3]);
%! x = signal (30, 1);
%! [y, g, zf] = rungstack (k, v, x);
%! [ey, eg, es] = golden ("iir_complex_v");
%! assert_bits (y, ey, "y");
%! ## The lattice stays real: g and zf have all-zero imaginary parts, which
%! ## Octave narrows to real arrays.
%! assert_bits (g, real (eg), "g"); assert_bits (zf, real (es), "zf");
%!test
%! k = complex ([0.5; -0.3; 0.25], [0.1; 0.2; -0.4]);
%! v = [1; 0.5; -0.25; 0.125];
%! x = complex (signal (30, 2), 0.5 * signal (30, 2));
%! zi = complex ([1; 2; 3], [-1; 0.5; 0.25]);
%! [y, g, zf] = rungstack (k, v, x, "ic", zi);
%! assert_golden ("iir_complex_ic", "y", y, g, zf);
%!test
%! k = complex ([0.5; -0.3], [0.1; 0.2]);
%! v = complex ([1; 0.5; 2], [0.5; -1; 0.25]);
%! x = signal (30, 1);
%! [y, g, zf] = rungstack (k, v, x);
%! assert_golden ("iir_complex_kv", "y", y, g, zf);

## Two calls, the second from the first one's final conditions, give the
## same bits as one call over the whole signal.
%!test
%! k = [0.5; -0.3; 0.25]; x = signal (50, 1);
%! [f, g, zf] = rungstack (k, x);
%! [f1, g1, z1] = rungstack (k, x(1:17));
%! [f2, g2, z2] = rungstack (k, x(18:end), "ic", z1);
%! assert_bits ([f1; f2], f); assert_bits ([g1; g2], g); assert_bits (z2, zf);
%!test
%! k = [0.5; -0.3; 0.25]; v = [1; 0.5; -0.25; 0.125]; x = signal (50, 1);
%! [y, g, zf] = rungstack (k, v, x);
%! [y1, g1, z1] = rungstack (k, v, x(1:23));
%! [y2, g2, z2] = rungstack (k, v, x(24:end), "ic", z1);
%! assert_bits ([y1; y2], y); assert_bits ([g1; g2], g); assert_bits (z2, zf);

## Initial conditions: a single value everywhere, a vector into every
## channel, a matrix column by column; an empty array is none.
%!test
%! k = [0.5; -0.3; 0.25]; x = signal (20, 2);
%! [~, ~, zf] = rungstack (k, x, "ic", 2);
%! [~, ~, es] = golden ("ic_scalar");
%! assert_bits (zf, es);
%! [f, g, zf] = rungstack (k, x, "ic", [1 2 3]);
%! [ef, eg, es] = golden ("ic_vector");
%! assert_bits (f, ef); assert_bits (g, eg); assert_bits (zf, es);
%! zi = [1 4; 2 5; 3 6];
%! [f, g, zf] = rungstack (k, x, "", zi);
%! [ef, eg, es] = golden ("ic_matrix");
%! assert_bits (f, ef); assert_bits (g, eg); assert_bits (zf, es);
%! [f, g, zf] = rungstack (k, x, "ic", []);
%! [ef, eg, es] = rungstack (k, x);
%! assert_bits (f, ef); assert_bits (g, eg); assert_bits (zf, es);

## nargout 0 (the result is ans), 1, 2 and 3 give the same first outputs.
%!test
%! k = [0.5; -0.3; 0.25]; v = [1; 0.5]; x = signal (20, 2);
%! [y, g, zf] = rungstack (k, v, x);
%! rungstack (k, v, x);
%! assert_bits (ans, y, "ans");
%! y1 = rungstack (k, v, x);
%! assert_bits (y1, y, "y with nargout 1");
%! [y2, g2] = rungstack (k, v, x);
%! assert_bits (y2, y, "y with nargout 2"); assert_bits (g2, g, "g with nargout 2");
%!test
%! [f, g, zf] = rungstack (0.5, [1 2 3 4]);
%! rungstack (0.5, [1 2 3 4]);
%! assert_bits (ans, f);
%! assert_bits (rungstack (0.5, [1 2 3 4]), f);

## A complex result whose imaginary parts are all zero arrives as a real array.
%!test
%! k = complex ([0.5; -0.3], [0; 0]);
%! x = signal (10, 1);
%! [f, g, zf] = rungstack (k, x);
%! assert (! iscomplex (f) && ! iscomplex (g) && ! iscomplex (zf));
%! [ef, eg, es] = rungstack (real (k), x);
%! assert (f, ef); assert (g, eg); assert (zf, es);

## Refusals, with the function's name in front as Octave shows them.
%!test
%! t = @(text) ["rungstack: " text];
%! k = [0.5; -0.3; 0.25]; x = signal (10, 1);
%! cases = {
%!   "Too many input arguments.", 1, {1, 2, 3, 4, 5, 6}
%!   "Too many input arguments.", 4, {1, 2, 3, 4, 5, 6}
%!   "Too few input arguments.", 1, {1}
%!   "Too few input arguments.", 0, {}
%!   "Too many output arguments.", 4, {k, x}
%!   "Data array (X) must be a double precision 2-D array.", 1, {int32(k), k, single(x)}
%!   "Data array (X) must be a double precision 2-D array.", 1, {k, 1, sparse(x)}
%!   "Data array (X) must be a double precision 2-D array.", 1, {k, 1, []}
%!   "Data array (X) must be a double precision 2-D array.", 1, {k, 1, ones(2, 2, 2)}
%!   "Data array (X) must be a double precision 2-D array.", 1, {k, []}
%!   "Lattice filter coefficients (K) must be a double precision 2-D array.", 1, {int32(k), x}
%!   "Lattice filter coefficients (K) must be a double precision 2-D array.", 1, {single(k), x}
%!   "Lattice filter coefficients (K) must be a double precision 2-D array.", 1, {sparse(k), x}
%!   "Lattice filter coefficients (K) must be a double precision 2-D array.", 1, {[], x}
%!   "Lattice filter coefficients (K) must be a double precision 2-D array.", 1, {ones(3, 1, 2), x}
%!   "Lattice filter coefficients (K) must be a double precision 2-D array.", 1, {true, x}
%!   "Lattice filter coefficients (K) must be a double precision 2-D array.", 1, {"abc", x}
%!   "Ladder filter coefficients (V) must be a double precision 2-D array.", 1, {k, sparse(1), x}
%!   "Ladder filter coefficients (V) must be a double precision 2-D array.", 1, {k, [], x}
%!   "Lattice and ladder coefficients must be vectors for IIR lattice-ladders.", 1, {k, [1 2; 3 4], x}
%!   "Lattice and ladder coefficients must be vectors for IIR lattice-ladders.", 1, {[k k], [1; 2], x}
%!   "Lattice filter and input data must have the same number of columns for matrix inputs.", 1, {[k k], signal(10, 3)}
%!   "Lattice filter and input data must have the same number of columns for matrix inputs.", 1, {[k k], 1, signal(10, 3)}
%!   "For IIR lattice-ladders, length(V) must be <= 1+length(K).", 1, {k, (1:5)', x}
%!   "Must specify 'ic' when using initial conditions", 1, {k, 1, x, [1; 2; 3]}
%!   "Must have a complex filter or signal when initial conditions are complex", 1, {k, x, "ic", [1; 2; 3i]}
%!   "Lattice coefficients and initial conditions must have equal dimensions.", 1, {k, signal(10, 4), "ic", [1; 2; 3; 4]}
%!   "Lattice coefficients and initial conditions must have equal dimensions.", 1, {k, x, "ic", zeros(1, 0)}
%!   "Length of initial conditions must equal number of rows in lattice filter matrix.", 1, {ones(4, 2) / 4, signal(10, 2), "ic", (1:8)'}
%!   "Lattice filter matrix and initial condition matrix must have equal dimensions.", 1, {k', signal(10, 2), "ic", ones(3, 2)}
%!   "Initial conditions must be a double precision 2-D array.", 1, {k, x, "ic", int32([1; 2; 3])}
%!   "Initial conditions must be a double precision 2-D array.", 1, {k, x, "ic", sparse([1; 2; 3])}
%! };
%! for i = 1:rows (cases)
%!   refused_with (t (cases{i, 1}), cases{i, 2}, @rungstack, cases{i, 3}{:});
%! end
