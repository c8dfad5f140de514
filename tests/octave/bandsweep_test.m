## bandsweep inside Octave: solutions bit for bit against the elimination run
## in Octave's own arithmetic, the zero-pivot warning exactly as Octave keeps
## it (lastwarn) and shows it, nargout, and every refusal.

%!function x = sweep (e, b, r, n)
%!  ## L*D*L' without pivoting, in the module's order of operations.
%!  p = b(1:n); l = e(1:n - 1); x = r(1:n);
%!  p = p(:); l = l(:); x = x(:);
%!  for i = 1:n - 1
%!    if (p(i) == 0)
%!      p(i) = eps * eps;
%!    end
%!    l(i) = l(i) / p(i);
%!    p(i + 1) = p(i + 1) - e(i) * l(i);
%!  end
%!  for i = 1:n - 1
%!    x(i + 1) = x(i + 1) - l(i) * x(i);
%!  end
%!  if (p(n) == 0)
%!    p(n) = eps * eps;
%!  end
%!  x(n) = x(n) / p(n);
%!  for i = n - 1:-1:1
%!    x(i) = x(i) / p(i) - l(i) * x(i + 1);
%!  end
%!endfunction

%!function [x, shown] = solve_quietly (varargin)
%!  ## The solution, and what Octave showed while computing it. A test
%!  ## suite may run with warnings quiet; they are shown here all the same.
%!  quiet = warning ("query", "quiet");
%!  warning ("off", "quiet");
%!  unwind_protect
%!    shown = evalc ("x = bandsweep (varargin{:});");
%!  unwind_protect_cleanup
%!    warning (quiet.state, "quiet");
%!  end_unwind_protect
%!endfunction

%!test
%! n = 40;
%! e = cos (1:n - 1) * 0.7;
%! b = 3 + sin (1:n);
%! r = (1:n) / 7 - 2;
%! assert_bits (bandsweep (e, b, r, n), sweep (e, b, r, n));
%! assert_bits (bandsweep (e', b', r', n), sweep (e, b, r, n));
%! ## Only the first n - 1, n and n elements are read; a fractional order is truncated.
%! assert_bits (bandsweep ([e 9 9], [b 9], [r 9 9 9], n + 0.9), sweep (e, b, r, n));

## A known system: T [1 2 3 4]' = [6 5 16 29.5]'.
%!test
%! [x, shown] = solve_quietly ([1 -2 0.5], [4 5 6 7], [6 5 16 29.5], 4);
%! assert (x, [1; 2; 3; 4], 8 * eps);
%! assert (shown, "");

## n = 1 reads no off-diagonal: x = r / b.
%!test
%! assert_bits (bandsweep ([], 4, 3, 1), 0.75);

## Zero pivots: each draws the warning once; lastwarn holds the text as the
## module gave it, with its final line feed, and the console shows it once
## per pivot; the pivot becomes eps^2.
%!test
%! text = "Matrix is singular to working precision.  Results may be inaccurate.\n";
%! lastwarn ("");
%! [x, shown] = solve_quietly ([1 1], [0 1 1], [1 2 3], 3);
%! assert (lastwarn (), text);
%! assert (shown, ["warning: " text]);
%! assert_bits (x, [0; 1; 2]);
%! assert_bits (x, sweep ([1 1], [0 1 1], [1 2 3], 3));
%!test
%! text = "Matrix is singular to working precision.  Results may be inaccurate.\n";
%! [x, shown] = solve_quietly (zeros (1, 3), zeros (1, 4), ones (1, 4), 4);
%! assert (shown, repmat (["warning: " text], 1, 4));
%! assert_bits (x, 2 ^ 104 * ones (4, 1));
%!test
%! [x, shown] = solve_quietly ([], -0, 1, 1);
%! assert (numel (strfind (shown, "warning: ")), 1);
%! assert_bits (x, 2 ^ 104);
%! [x, shown] = solve_quietly ([], NaN, 1, 1);
%! assert (shown, "");
%! assert (isnan (x));
%!warning <Matrix is singular to working precision\.  Results may be inaccurate\.> bandsweep ([], 0, 1, 1);

## nargout 0 leaves the solution in ans.
%!test
%! bandsweep ([1 -2 0.5], [4 5 6 7], [6 5 16 29.5], 4);
%! assert_bits (ans, bandsweep ([1 -2 0.5], [4 5 6 7], [6 5 16 29.5], 4));

## Refusals, with the function's name in front as Octave shows them.
%!test
%! t = @(text) ["bandsweep: " text];
%! cases = {
%!   "Number of arguments to function bandsweep should be 4.", 1, {1, 2, 3}
%!   "Number of arguments to function bandsweep should be 4.", 1, {1, 2, 3, 1, 5}
%!   "Number of arguments to function bandsweep should be 4.", 0, {}
%!   "Argument 1 of function bandsweep should be a full double array.", 1, {int32(1), 2, 3, 1}
%!   "Argument 1 of function bandsweep should be a full double array.", 1, {sparse([1 2]), [1 2 3], [1 2 3], 3}
%!   "Argument 2 of function bandsweep should be a full double array.", 1, {1, single(2), 3, 1}
%!   "Argument 3 of function bandsweep should be a full double array.", 1, {1, 2, "3", 1}
%!   "Argument 4 of function bandsweep should be a full double array.", 1, {1, 2, 3, true}
%!   "Argument 4 of function bandsweep should be an order from 1 to 2147483647.", 1, {1, 2, 3, 0}
%!   "Argument 4 of function bandsweep should be an order from 1 to 2147483647.", 1, {1, 2, 3, 0.99}
%!   "Argument 4 of function bandsweep should be an order from 1 to 2147483647.", 1, {1, 2, 3, -3}
%!   "Argument 4 of function bandsweep should be an order from 1 to 2147483647.", 1, {1, 2, 3, NaN}
%!   "Argument 4 of function bandsweep should be an order from 1 to 2147483647.", 1, {1, 2, 3, 2^31}
%!   "Argument 1 of function bandsweep should have at least n-1 elements.", 1, {1, [1 2 3], [1 2 3], 3}
%!   "Argument 2 of function bandsweep should have at least n elements.", 1, {[1 2], [1 2], [1 2 3], 3}
%!   "Argument 3 of function bandsweep should have at least n elements.", 1, {[1 2], [1 2 3], [1 2], 3}
%! };
%! for i = 1:rows (cases)
%!   refused_with (t (cases{i, 1}), cases{i, 2}, @bandsweep, cases{i, 3}{:});
%! end
