## stepup  The monic all-pole polynomial of rungstack's reflection coefficients (step-up).
##
## usage: a = stepup(K)
##
## Inverts stepdown: from A_0(z) = 1, A_m(z) = A_(m-1)(z) + K_m z^-1 B_(m-1)(z)
## with B_(m-1) the reversed conjugate of A_(m-1), for m = 1 ... M, gives
## a = [1 a(2) ... a(M+1)], A_M(z) in powers of z^-1. With it, rungstack(K, X)
## gives filter(a, 1, X) and rungstack(K, 1, X) gives filter(1, a, X).
##
## a is a row of M + 1 values, complex for complex K; K may be a row or a
## column, and [] gives 1. The same as sestet.stepup in Python: the same bits
## for real K.
##
## Errors: "stepup: K must be a vector of reflection coefficients".
##
## Example
##   a = stepup([0.75 0.2])           % [1 0.9 0.2]
##
## See also: stepdown, laddertaps, rungstack.

function a = stepup (K)
  if (nargin != 1)
    error ("stepup: usage: a = stepup(K)");
  end
  K = coefficients (K, "stepup", "K must be a vector of reflection coefficients");
  a = 1;
  for m = 1:numel (K)
    ## A_m = [A_(m-1), 0] + K_m [0, B_(m-1)]
    a = [a, 0] + K(m) * [0, conj(fliplr (a))];
  end
end

## The bits of sestet.stepup in Python; stepup inverts stepdown.
%!test
%! cases = {
%!   [0.75 0.2],            {'3ff0000000000000', '3feccccccccccccd', '3fc999999999999a'}
%!   [0.5 -0.3 0.25 -0.1],  {'3ff0000000000000', '3fcfffffffffffff', 'bfc87ae147ae147b', '3fcc7ae147ae147b', 'bfb999999999999a'}
%!   [0.5; -0.3; 0.25; -0.1], {'3ff0000000000000', '3fcfffffffffffff', 'bfc87ae147ae147b', '3fcc7ae147ae147b', 'bfb999999999999a'}
%! };
%! for i = 1:rows (cases)
%!   assert (num2hex (stepup (cases{i, 1})), char (cases{i, 2}));
%! end
%!assert (stepup ([]), 1)
%!assert (stepup (zeros (1, 3)), [1 0 0 0])
%!test
%! expected = complex (hex2num ({'3ff0000000000000'; '3fdc28f5c28f5c29'; '0000000000000000'}),
%!                     hex2num ({'0000000000000000'; '3fa999999999999c'; 'bfd3333333333333'})).';
%! assert (stepup ([0.5+0.2i, -0.3i]), expected, 4 * eps);
%!test
%! K = [0.9, -0.7, 0.5, -0.3, 0.1, 0.05];
%! assert (stepdown (stepup (K)), K, 1e-14);
%! assert (stepdown (stepup (K .* exp (1i * (1:6)))), K .* exp (1i * (1:6)), 1e-14);
%! a = [2, -1.1, 0.73, -0.41, 0.2, -0.05];
%! assert (stepup (stepdown (a)), a / 2, 1e-15);

## rungstack(K, X) is filter(stepup(K), 1, X), rungstack(K, 1, X) filter(1, stepup(K), X).
%!test
%! K = [0.5, -0.3i, 0.25, -0.1+0.2i];
%! x = cos ((1:40)' * 0.9);
%! assert (rungstack (K, x), filter (stepup (K), 1, x), 1e-14);
%! assert (rungstack (K, 1, x), filter (1, stepup (K), x), 1e-13);

%!error <stepup: usage: a = stepup\(K\)> stepup ()
%!error <stepup: K must be a vector of reflection coefficients> stepup (ones (2))
%!error <stepup: K must be a vector of reflection coefficients> stepup ({0.5})
%!error <called with too many inputs> stepup (1, 1)
