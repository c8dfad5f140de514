## laddertaps  Ladder taps for rungstack's IIR lattice-ladder from a direct-form filter b/a.
##
## usage: V = laddertaps(b, a)
##
## b = [b(1) ... b(L)] (L <= M + 1) and a = [a(1) ... a(M+1)] in powers of z^-1
## give the M + 1 taps V with sum over i of V_i B_(i-1)(z) = B(z)/a(1), where
## B_(i-1)(z) = z^-(i-1) conj(A_(i-1)(1/conj(z))) are the backward polynomials
## of the lattice K = stepdown(a). Then rungstack(K, V, X) returns
## y = (B(z)/A(z)) X, what filter(b, a, X) computes, and its zf continues
## the filter in the next call: rungstack(K, V, X2, 'ic', zf).
##
## V is a row of M + 1 values, complex when b or a is complex; b and a may be
## rows or columns, and b may be []. The same as sestet.laddertaps in Python:
## the same bits for real b and a.
##
## Errors: "laddertaps: b must be a vector no longer than a", and those of
## stepdown, with laddertaps in front.
##
## Example
##   b = [1 0.5]; a = [1 -0.9];
##   K = stepdown(a), V = laddertaps(b, a)      % K = -0.9, V = [1.45 0.5]
##   [y, g, zf] = rungstack(K, V, [1 0 0])      % y = [1 1.4 1.26]
##
## See also: stepdown, stepup, rungstack, filter.

function V = laddertaps (b, a)
  if (nargin != 2)
    error ("laddertaps: usage: V = laddertaps(b, a)");
  end
  a = polynomial (a, "laddertaps");
  n = numel (a);
  message = "b must be a vector no longer than a";
  b = coefficients (b, "laddertaps", message);
  if (numel (b) > n)
    error ("laddertaps: %s", message);
  end
  polynomials = step_down_all (a, "laddertaps");
  remainder = zeros (1, n);
  remainder(1:numel (b)) = b / a(1);
  V = zeros (1, n);
  ## B_(i-1) has degree i - 1 and leading coefficient 1: peel the taps off
  ## from the highest power down.
  for i = n:-1:1
    backward = conj (fliplr (polynomials{n - i + 1}));
    V(i) = remainder(i);
    remainder(1:i) -= V(i) * backward;
  end
end

## The bits of sestet.laddertaps in Python.
%!test
%! cases = {
%!   [1 0.5], [1 -0.9],                             {'3ff7333333333333', '3fe0000000000000'}
%!   [0.3 1 -0.4 0.25], [2 -1.1 0.73 -0.41 0.2 -0.05], {'3fd6e865e27d9124', '3fd91e5631125b6a', 'bfc10a9a7d03c030', '3fc0000000000000', '0000000000000000', '0000000000000000'}
%!   [0.3; 1; -0.4; 0.25], [2; -1.1; 0.73; -0.41; 0.2; -0.05], {'3fd6e865e27d9124', '3fd91e5631125b6a', 'bfc10a9a7d03c030', '3fc0000000000000', '0000000000000000', '0000000000000000'}
%! };
%! for i = 1:rows (cases)
%!   assert (num2hex (laddertaps (cases{i, 1}, cases{i, 2})), char (cases{i, 3}));
%! end
%!assert (laddertaps ([], [1 0.5]), [0 0])
%!assert (laddertaps (3, 2), 1.5)
%!test
%! expected = complex (hex2num ({'3ff34837661d3d01'; '0000000000000000'; '0000000000000000'; '0000000000000000'}),
%!                     hex2num ({'bfc9ca23d55a05ef'; '3fe0000000000000'; '0000000000000000'; '0000000000000000'})).';
%! assert (laddertaps ([1, 0.5i], [1, 0.4-0.3i, 0.2+0.1i, -0.1i]), expected, 4 * eps);

## rungstack(K, V, X) is filter(b, a, X), and its zf continues the filter:
## each channel filtered in two pieces gives what filter gives for the whole,
## and what filter continued from its own final conditions gives. Real and
## complex filters, b shorter than a, several channels.
%!test
%! x = sin ((1:60)' * [0.3 1.1 2.0]) + 0.01 * (1:60)';
%! filters = {[1 0.5], [1 -0.9]
%!            [0.3 1 -0.4 0.25], [2 -1.1 0.73 -0.41 0.2 -0.05]
%!            [1 2 3 4], [4 3 2 1]
%!            [1, 0.5i], [1, 0.4-0.3i, 0.2+0.1i, -0.1i]};
%! for i = 1:rows (filters)
%!   [b, a] = filters{i, :};
%!   K = stepdown (a);
%!   V = laddertaps (b, a);
%!   expected = filter (b, a, x);
%!   assert (rungstack (K.', V, x), expected, 1e-12);
%!   for c = 1:columns (x)
%!     [y1, ~, zf] = rungstack (K, V, x(1:23, c));
%!     y2 = rungstack (K, V, x(24:end, c), "ic", zf);
%!     assert ([y1; y2], expected(:, c), 1e-12);
%!     [~, zi] = filter (b, a, x(1:23, c));
%!     assert (y2, filter (b, a, x(24:end, c), zi), 1e-12);
%!   end
%! end

%!error <laddertaps: usage: V = laddertaps\(b, a\)> laddertaps (1)
%!error <laddertaps: b must be a vector no longer than a> laddertaps ([1 2 3], [1 0.5])
%!error <laddertaps: b must be a vector no longer than a> laddertaps (ones (2), [1 0.5 0.2])
%!error <laddertaps: a must be a non-empty vector of coefficients> laddertaps (1, [])
%!error <laddertaps: a must have a nonzero leading coefficient a\(1\)> laddertaps (1, [0 1])
%!error <laddertaps: reflection coefficient 1 has magnitude 1> laddertaps (1, [1 -1])
%!error <called with too many inputs> laddertaps (1, 1, 1)
