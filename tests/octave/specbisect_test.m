## specbisect inside Octave: eigenvalue runs of symmetric tridiagonal
## matrices against their known values and against eig, the exact cases, the
## tolerance input, index truncation, nargout, and every refusal.

%!function T = tridiagonal (d, e)
%!  ## e(i + 1) couples rows i and i + 1; e(1) is outside the matrix.
%!  n = numel (d);
%!  T = diag (d(:)) + diag (e(2:n), 1) + diag (e(2:n), -1);
%!endfunction

## The second-difference matrix of order 8: 2 - 2 cos (j pi / 9).
%!test
%! d = 2 * ones (8, 1); e = [0; -ones(7, 1)];
%! expected = 2 - 2 * cos ((1:8)' * pi / 9);
%! lambda = specbisect (d, e, 1, 8);
%! assert (size (lambda), [8 1]);
%! assert (lambda, expected, 1e-14);
%! assert (issorted (lambda));
%! assert_bits (specbisect (d, e, 3, 5), lambda(3:5));
%! ## A wider starting interval from e(1), and so a larger default tolerance.
%! assert (specbisect (d, [10; e(2:end)], 1, 8), expected, 8 * 13 * eps);

## A general matrix, against eig; any shape of diagonal; complex parts ignored.
%!test
%! d = sin (1:30)' * 4; e = [0; cos(1:29)'];
%! expected = sort (eig (tridiagonal (d, e)));
%! lambda = specbisect (d, e, 1, 30);
%! assert (lambda, expected, 1e-13);
%! assert_bits (specbisect (d', e', 1, 30), lambda);
%! assert_bits (specbisect (reshape (d, 5, 6), e, 1, 30), lambda);
%! assert_bits (specbisect (complex (d, 1), complex (e, -2), 1, 30), lambda);
%! assert_bits (specbisect (d, e, 11, 11), lambda(11));

## Exact cases: n = 1; the zero matrix; a constant diagonal; a tolerance as
## wide as the interval (its midpoint, with no count taken).
%!test
%! assert_bits (specbisect (3.25, 0, 1, 1), 3.25);
%! assert (specbisect (3.25, 0.5, 1, 1), 3.25, 16 * eps);
%! assert_bits (specbisect (zeros (5, 1), zeros (5, 1), 1, 5), zeros (5, 1));
%! assert_bits (specbisect (-7 * ones (4, 1), zeros (4, 1), 2, 4), -7 * ones (3, 1));
%! assert_bits (specbisect ([1 2], [0 0.5], 1, 2, 10), [1.5; 1.5]);

## A zero pivot at the first trial point: -sqrt(3), -1, 0, 1, sqrt(3).
%!test
%! lambda = specbisect (zeros (5, 1), [0; ones(4, 1)], 1, 5);
%! assert (lambda, [-sqrt(3); -1; 0; 1; sqrt(3)], 1e-14);

## Diagonal matrix: the diagonal sorted.
%!test
%! assert (specbisect ([3 -1 2 8], [0 0 0 0], 1, 4), [-1; 2; 3; 8], 8 * 8 * eps);

## The tolerance: zero or negative means the default; a sixth input is
## ignored; indices are truncated toward zero; m2 = m1 - 1 is an empty column.
%!test
%! d = 2 * ones (8, 1); e = [0; -ones(7, 1)];
%! lambda = specbisect (d, e, 1, 8);
%! assert_bits (specbisect (d, e, 1, 8, 0), lambda);
%! assert_bits (specbisect (d, e, 1, 8, -1), lambda);
%! assert_bits (specbisect (d, e, 1, 8, 0, "ignored"), lambda);
%! assert_bits (specbisect (d, e, 2.9, 4.99), lambda(2:4));
%! assert (size (specbisect (d, e, 4, 3)), [0 1]);
%! coarse = specbisect (d, e, 1, 8, 1e-3);
%! assert (coarse, lambda, 1e-3);

## nargout 0 leaves the result in ans.
%!test
%! specbisect ([1 2], [0 0.5], 1, 2, 10);
%! assert_bits (ans, [1.5; 1.5]);

## Refusals, with the function's name in front as Octave shows them.
%!test
%! t = @(text) ["specbisect: " text];
%! d = [1 2 3]; e = [0 1 1];
%! cases = {
%!   "Number of arguments to function specbisect should be at least 4.", 1, {d, e, 1}
%!   "Number of arguments to function specbisect should be at least 4.", 0, {}
%!   "Argument 1 of function specbisect should be a full double array.", 1, {int32(d), e, 1, 3}
%!   "Argument 1 of function specbisect should be a full double array.", 1, {sparse(d), e, 1, 3}
%!   "Argument 2 of function specbisect should be a full double array.", 1, {d, single(e), 1, 3}
%!   "Argument 3 of function specbisect should be a full double array.", 1, {d, e, int32(1), 3}
%!   "Argument 4 of function specbisect should be a full double array.", 1, {d, e, 1, "3"}
%!   "Argument 5 of function specbisect should be a full double array.", 1, {d, e, 1, 3, true}
%!   "Argument 1 of function specbisect should not be empty.", 1, {[], e, 1, 0}
%!   "Argument 2 of function specbisect should have at least as many elements as argument 1.", 1, {d, [0 1], 1, 3}
%!   "Indices of function specbisect should satisfy 1 <= m1 <= m2+1 <= n+1.", 1, {d, e, 0, 3}
%!   "Indices of function specbisect should satisfy 1 <= m1 <= m2+1 <= n+1.", 1, {d, e, 1, 4}
%!   "Indices of function specbisect should satisfy 1 <= m1 <= m2+1 <= n+1.", 1, {d, e, 3, 1}
%!   "Indices of function specbisect should satisfy 1 <= m1 <= m2+1 <= n+1.", 1, {d, e, NaN, 3}
%!   "Indices of function specbisect should satisfy 1 <= m1 <= m2+1 <= n+1.", 1, {d, e, 1, 2^40}
%!   "Argument 1 of function specbisect should hold finite values.", 1, {[1 NaN 3], e, 1, 3}
%!   "Argument 2 of function specbisect should hold finite values.", 1, {d, [0 Inf 1], 1, 3}
%! };
%! for i = 1:rows (cases)
%!   refused_with (t (cases{i, 1}), cases{i, 2}, @specbisect, cases{i, 3}{:});
%! end
