## stepdown  Reflection coefficients of an all-pole polynomial, for rungstack's lattice (step-down).
##
## usage: K = stepdown(a)
##
## a = [a(1) a(2) ... a(M+1)], the denominator of 1/A(z) in powers of z^-1
## (a(1) nonzero; it is divided out), gives the M lattice coefficients K with
## A(z)/a(1) = A_M(z) in rungstack's convention, stage m = 1 ... M:
##   A_m(z) = A_(m-1)(z) + K_m z^-1 B_(m-1)(z)
##   B_m(z) = conj(K_m) A_(m-1)(z) + z^-1 B_(m-1)(z),   A_0 = B_0 = 1
## So rungstack(K, X) filters by A(z)/a(1), as filter(a/a(1), 1, X) does, and
## rungstack(K, 1, X) by a(1)/A(z), as filter(1, a/a(1), X). K(M) = a(M+1)/a(1),
## and every abs(K(m)) < 1 exactly when A(z) has all its roots inside the
## unit circle.
##
## K is a row of M values, complex for complex a; a scalar a gives an empty
## row. a may be a row or a column. The same as sestet.stepdown in Python:
## the same bits for real a.
##
## Errors: "stepdown: a must be a non-empty vector of coefficients",
## "stepdown: a must have a nonzero leading coefficient a(1)" and, for a
## root on the unit circle, "stepdown: reflection coefficient m has
## magnitude 1: the polynomial has a root on the unit circle".
##
## Example
##   K = stepdown([1 0.9 0.2])        % [0.75 0.2]
##
## See also: stepup, laddertaps, rungstack.

function K = stepdown (a)
  if (nargin != 1)
    error ("stepdown: usage: K = stepdown(a)");
  end
  [~, K] = step_down_all (polynomial (a, "stepdown"), "stepdown");
end

## The bits of sestet.stepdown in Python, for rows, columns and a(1) other
## than 1.
%!test
%! cases = {
%!   [1 0.9 0.2],                        {'3fe8000000000000', '3fc999999999999a'}
%!   [2, -1.1, 0.73, -0.41, 0.2, -0.05], {'bfd94569902b9c37', '3fd074975a1bd191', 'bfc32db684df03ef', '3fb61803d7a79ff1', 'bf9999999999999a'}
%!   [2; -1.1; 0.73; -0.41; 0.2; -0.05], {'bfd94569902b9c37', '3fd074975a1bd191', 'bfc32db684df03ef', '3fb61803d7a79ff1', 'bf9999999999999a'}
%! };
%! for i = 1:rows (cases)
%!   K = stepdown (cases{i, 1});
%!   assert (size (K), [1, numel(cases{i, 2})]);
%!   assert (num2hex (K), char (cases{i, 2}));
%! end
%!assert (stepdown (3), zeros (1, 0))
%!assert (stepdown (int32 ([2 1])), 0.5)
%!assert (issparse (stepdown (sparse ([1 0.9 0.2]))), false)

## Complex a: sestet.stepdown's values to rounding (numpy and Octave round
## complex divisions differently).
%!test
%! expected = complex (hex2num ({'3fd9ca23d55a05ef'; '3fc5fad40a57eb51'; '8000000000000000'}),
%!                     hex2num ({'bfda41bb30e9e80a'; '3fc219dbcc486770'; 'bfb999999999999a'})).';
%! assert (stepdown ([1, 0.4-0.3i, 0.2+0.1i, -0.1i]), expected, 4 * eps);

## rungstack(K, X) filters by A(z)/a(1) and rungstack(K, 1, X) by a(1)/A(z),
## real and complex, one channel and several.
%!test
%! x = sin ((1:50)' * [0.3 1.1]) + 0.01 * (1:50)';
%! for a = {[2, -1.1, 0.73, -0.41, 0.2, -0.05], [1, 0.4-0.3i, 0.2+0.1i, -0.1i]}
%!   a = a{1};
%!   K = stepdown (a);
%!   assert (rungstack (K, x), filter (a / a(1), 1, x), 1e-13);
%!   assert (rungstack (K, 1, x(:, 1)), filter (1, a / a(1), x(:, 1)), 1e-12);
%! end

## Every abs(K) < 1 exactly when every root of A lies inside the unit circle.
%!assert (all (abs (stepdown (poly ([0.5, -0.9, 0.3i, -0.3i]))) < 1))
%!assert (any (abs (stepdown (poly ([0.5, -1.1]))) > 1))

%!error <stepdown: usage: K = stepdown\(a\)> stepdown ()
%!error <stepdown: a must be a non-empty vector of coefficients> stepdown ([])
%!error <stepdown: a must be a non-empty vector of coefficients> stepdown (ones (2))
%!error <stepdown: a must be a non-empty vector of coefficients> stepdown ("ab")
%!error <stepdown: a must have a nonzero leading coefficient a\(1\)> stepdown ([0 1])
%!error <stepdown: reflection coefficient 1 has magnitude 1: the polynomial has a root on the unit circle> stepdown ([1 1])
%!error <stepdown: reflection coefficient 2 has magnitude 1> stepdown ([2 0 2])
%!error <called with too many inputs> stepdown (1, 1)
