## cyclefind inside Octave: periods and counts of vectors, matrices and N-D
## arrays, the two comparisons (numeric for period 1, stored bytes beyond),
## empty inputs, nargout, and every refusal with the text Octave shows.

## One sequence: the shortest period and how often it fits, fractions too.
%!test
%! cases = {
%!   [1 2 3 1 2 3],   3, 2
%!   [1 2 1 2 1],     2, 2.5
%!   [1 2 3 1 2],     3, 2 / 3 + 1
%!   [5 6 7 5],       3, 1 + 1 / 3
%!   [1 2 1 3],       4, 1
%!   [1 2],           2, 1
%!   [4 4 4],         1, 3
%!   7,               1, 1
%!   [0 -0 0],        1, 3
%!   [1 0 1 -0],      4, 1
%!   [NaN NaN NaN],   2, 1.5
%!   [NaN NaN NaN NaN], 2, 2
%!   [NaN NaN],       2, 1
%!   [1 NaN 1 NaN 1], 2, 2.5
%!   (1:7)',          7, 1
%!   repmat([3; -1; 2.5], 5, 1), 3, 5
%! };
%! for i = 1:rows (cases)
%!   [p, c] = cyclefind (cases{i, 1});
%!   assert_bits (p, cases{i, 2}, sprintf ("period of case %d", i));
%!   assert_bits (c, cases{i, 3}, sprintf ("count of case %d", i));
%! end

## NaNs of different payloads are different stored values.
%!test
%! a = hex2num ("7ff8000000000001"); b = hex2num ("7ff8000000000002");
%! [p, c] = cyclefind ([a b a b]);
%! assert_bits ([p c], [2 2]);
%! [p, c] = cyclefind ([a b b a]);
%! assert_bits ([p c], [3 4 / 3]);

## A matrix: one result per column.
%!test
%! x = [1 1 5 0; 2 1 6 1; 1 1 7 0];
%! [p, c] = cyclefind (x);
%! assert_bits (p, [2 1 3 2]);
%! assert_bits (c, [1.5 3 1 1.5]);

## N-D inputs: the sequences run along the first dimension longer than 1,
## which the outputs keep at 1.
%!test
%! x = reshape ([1 2 1 2, 3 3 3 3, 1 2 3 4], 1, 4, 3);
%! [p, c] = cyclefind (x);
%! assert (size (p), [1 1 3]);
%! assert_bits (p, reshape ([2 1 4], 1, 1, 3));
%! assert_bits (c, reshape ([2 4 1], 1, 1, 3));
%!test
%! x = zeros (2, 3, 4);
%! x(:) = mod (0:23, 2);
%! x(:, 2, 3) = [5; 6];
%! [p, c] = cyclefind (x);
%! assert (size (p), [1 3 4]);
%! expected = 2 * ones (1, 3, 4);
%! assert_bits (p, expected);
%! assert_bits (c, ones (1, 3, 4));
%!test
%! x = reshape (mod (0:59, 3), 3, 1, 4, 5);
%! x(:, 1, 2, 3) = 8;
%! [p, c] = cyclefind (x);
%! assert (size (p), [1 1 4 5]);
%! expected = 3 * ones (1, 1, 4, 5); expected(1, 1, 2, 3) = 1;
%! assert_bits (p, expected);
%! assert_bits (c, ones (1, 1, 4, 5) .* (expected == 3) + 3 * (expected == 1));
%!test
%! ## Singleton dimensions in front: 1x1x5 is one sequence of five values.
%! [p, c] = cyclefind (reshape ([1 2 1 2 1], 1, 1, 5));
%! assert_bits ([p c], [2 2.5]);

## Empty inputs: the worked dimension becomes 1, the values stay zero.
%!test
%! [p, c] = cyclefind (zeros (0, 0));
%! assert (size (p), [1 0]); assert (size (c), [1 0]);
%! [p, c] = cyclefind (zeros (0, 5));
%! assert (size (p), [0 1]); assert (size (c), [0 1]);
%! [p, c] = cyclefind (zeros (0, 1));
%! assert_bits (p, 0); assert_bits (c, 0);
%! [p, c] = cyclefind (zeros (3, 0, 2));
%! assert (size (p), [1 0 2]);

## nargout 0 (ans) and 1 give the periods alone.
%!test
%! cyclefind ([1 2 1 2 1]);
%! assert_bits (ans, 2);
%! assert_bits (cyclefind ([1 2 1 2 1]), 2);

## Refusals, with the function's name in front as Octave shows them.
%!test
%! t = @(text) ["cyclefind: " text];
%! cases = {
%!   "Incorrect number of input arguments.", 1, {}
%!   "Incorrect number of input arguments.", 1, {[1 2], [1 2]}
%!   "Input sequence must be real, double-precision numbers.", 1, {[1 2i]}
%!   "Input sequence must be real, double-precision numbers.", 1, {complex([1 2], [0 0])}
%!   "Input sequence must be real, double-precision numbers.", 1, {int32([1 2])}
%!   "Input sequence must be real, double-precision numbers.", 1, {single([1 2])}
%!   "Input sequence must be real, double-precision numbers.", 1, {[true false]}
%!   "Input sequence must be real, double-precision numbers.", 1, {"abab"}
%!   "Input sequence must be real, double-precision numbers.", 1, {sparse([1 0 1 0])}
%!   "Input sequence must be real, double-precision numbers.", 3, {int32([1 2])}
%!   "Too many return arguments.", 3, {[1 2 1 2]}
%! };
%! for i = 1:rows (cases)
%!   refused_with (t (cases{i, 1}), cases{i, 2}, @cyclefind, cases{i, 3}{:});
%! end
