## equitaper inside Octave: windows bit for bit against the series run in
## Octave's own arithmetic (the same C library as this 64-bit build), the
## printed values, the shape, lengths, nargout, and every refusal.

%!function w = series_window (n, r)
%!  ## The window's series in the module's order of operations.
%!  m = floor (n / 2) + mod (n, 2);
%!  w = zeros (n, 1);
%!  if (n == 1)
%!    w(1) = 1;
%!    return;
%!  end
%!  x0 = 10 ^ (r / 20);
%!  a = log (x0 + sqrt (x0 * x0 - 1));
%!  t = tanh (a / (n - 1));
%!  q = t * t;
%!  e = 1 / (n - 1);
%!  w(1) = e; w(n) = e;
%!  peak = e;
%!  for i = 2:m
%!    term = q; s = 0;
%!    for j = 1:i - 2
%!      term = term * (q * (i - j - 1) * (n - i - j) / (j * (j + 1)));
%!      s = s + term;
%!    end
%!    v = s + q;
%!    w(i) = v; w(n - i + 1) = v;
%!    if (v > peak)
%!      peak = v;
%!    end
%!  end
%!  w = w / peak;
%!endfunction

%!test
%! for c = {2, 50; 3, 50; 3, 5; 4, 50; 5, 50; 8, 60; 31, 40; 31, 10; 64, 80; 101, 100; 7, 0}'
%!   [n, r] = c{:};
%!   assert_bits (equitaper (n, r), series_window (n, r), sprintf ("equitaper (%d, %g)", n, r));
%! end

## The values the window is known by, to six decimals.
%!test
%! assert (equitaper (3, 50), [0.503172; 1; 0.503172], 5e-7);
%! assert (equitaper (3, 5), [1; 0.560260; 1], 5e-7);
%! assert (equitaper (4, 50), [0.351931; 1; 1; 0.351931], 5e-7);
%! assert (equitaper (5, 50), [0.205494; 0.701046; 1; 0.701046; 0.205494], 5e-7);
%! assert (equitaper (8, 60), [0.068476; 0.303219; 0.686847; 1; 1; 0.686847; 0.303219; 0.068476], 5e-7);
%! w = equitaper (31, 40);
%! assert (w([1 2 16]), [0.141512; 0.129712; 1], 5e-7);
%! w = equitaper (31, 10);
%! assert (w([1 31]), [1; 1]);
%! assert (min (w(2:30)), 0.109955, 5e-7); assert (max (w(2:30)), 0.153711, 5e-7);

## Symmetric, largest value exactly 1.
%!test
%! for n = [2 3 10 33 200]
%!   w = equitaper (n, 45);
%!   assert_bits (w, flipud (w));
%!   assert_bits (max (w), 1);
%! end

## Lengths: truncated toward zero; 2 gives [1; 1]; 1 gives 1; 0 an empty
## column; r = 0 leaves only the ends; a complex scalar counts by its real part.
%!test
%! assert_bits (equitaper (5.9, 50), equitaper (5, 50));
%! assert_bits (equitaper (2, 30), [1; 1]);
%! assert_bits (equitaper (1, 30), 1);
%! assert (size (equitaper (0, 30)), [0 1]);
%! assert (size (equitaper (0.5, 30)), [0 1]);
%! assert_bits (equitaper (6, 0), [1; 0; 0; 0; 0; 1]);
%! assert_bits (equitaper (complex (8, 3), complex (60, -1)), equitaper (8, 60));
%!test
%! w = equitaper (7, -10);
%! assert_bits (w([1 7]), [1; 1]);
%! assert (all (isnan (w(2:6))));

## nargout 0 leaves the window in ans.
%!test
%! equitaper (8, 60);
%! assert_bits (ans, equitaper (8, 60));

## Refusals, with the function's name in front as Octave shows them.
%!test
%! t = @(text) ["equitaper: " text];
%! cases = {
%!   "Incorrect number of input arguments.", 1, {5}
%!   "Incorrect number of input arguments.", 1, {5, 50, 1}
%!   "Incorrect number of input arguments.", 0, {}
%!   "Input arguments must be double-precision scalars.", 1, {single(5), 50}
%!   "Input arguments must be double-precision scalars.", 1, {5, int32(50)}
%!   "Input arguments must be double-precision scalars.", 1, {5, "a"}
%!   "Input arguments must be double-precision scalars.", 1, {true, 50}
%!   "Input arguments must be double-precision scalars.", 2, {[5 6], single(50)}
%!   "Inputs must be scalars.", 1, {[5 6], 50}
%!   "Inputs must be scalars.", 1, {[], 50}
%!   "Inputs must be scalars.", 1, {5, [50; 60]}
%!   "Inputs must be scalars.", 2, {5, zeros(1, 0)}
%!   "Too many return arguments.", 2, {5, 50}
%!   "Too many return arguments.", 3, {NaN, 50}
%!   "Window length must be a number.", 1, {NaN, 50}
%!   "Window length must not be negative.", 1, {-1, 50}
%!   "Window length must not be negative.", 0, {-10.5, 50}
%!   "Window length must not be negative.", 1, {-Inf, 50}
%!   "Window length must fit in a 32-bit integer.", 1, {2147483648, 50}
%!   "Window length must fit in a 32-bit integer.", 1, {Inf, NaN}
%! };
%! for i = 1:rows (cases)
%!   refused_with (t (cases{i, 1}), cases{i, 2}, @equitaper, cases{i, 3}{:});
%! end
