## binprobe inside Octave: DFT values bit for bit against the Goertzel
## recurrence run in Octave's own arithmetic (the same C library as this
## 64-bit build), against fft, the orientation of the result, Octave's
## narrowing of all-zero imaginary parts, nargout, and every refusal.

%!function y = goertzel (x, bins)
%!  ## The recurrence in the module's order of operations; a column result
%!  ## for a signal with more than one row.
%!  n = numel (x);
%!  w0 = (8 * atan (1)) / n;
%!  xr = real (x(:)); xi = imag (x(:));
%!  yr = zeros (numel (bins), 1); yi = yr;
%!  for p = 1:numel (bins)
%!    theta = (bins(p) - 1) * w0;
%!    s = sin (theta); c = cos (theta); g = c + c;
%!    r1 = xr(1); r2 = 0; i1 = xi(1); i2 = 0;
%!    for k = 2:n
%!      t = (g * r1 - r2) + xr(k); r2 = r1; r1 = t;
%!      t = (g * i1 - i2) + xi(k); i2 = i1; i1 = t;
%!    end
%!    if (iscomplex (x))
%!      yr(p) = (c * r1 - s * i1) - r2;
%!      yi(p) = (c * i1 + s * r1) - i2;
%!    else
%!      yr(p) = c * r1 - r2;
%!      yi(p) = s * r1;
%!    end
%!  end
%!  y = complex (yr, yi);
%!  if (rows (x) <= 1)
%!    y = y.';
%!  end
%!endfunction

%!test
%! x = sin ((1:64)' * 0.3) + 0.5 * cos ((1:64)' * 1.7);
%! bins = [2 3.5 7 10.25 33 64 0.5 100];
%! assert_bits (binprobe (x, bins), goertzel (x, bins));
%! assert_bits (binprobe (x', bins'), goertzel (x', bins'));
%! z = complex (x, flipud (x) - 0.25);
%! assert_bits (binprobe (z, bins), goertzel (z, bins));
%! assert_bits (binprobe (reshape (z, 8, 8), bins), goertzel (z, bins));

## Whole bins are the DFT; bin b + N is bin b, bin 0 is bin N.
%!test
%! x = cos ((0:31)' * 0.4) + (0:31)' / 16;
%! y = binprobe (x, 1:32);
%! assert (y, fft (x), 1e-12);
%! assert (binprobe (x, [33 0]), binprobe (x, [1 32]), 1e-12);
%!test
%! assert (binprobe ([1 2 3 4], [1 2 3 4]), [10, -2 + 2i, -2, -2 - 2i], 1e-14);
%! assert (binprobe ([1 2 3 4], 1.5), 0.414214 + 7.242641i, 1e-6);
%! assert (binprobe (5, [1 2 1.5]), [5 5 -5], 1e-14);
%! assert (binprobe (5 + 1i, 1.25), -1 + 5i, 1e-14);
%! assert (binprobe ([1 1i -1], 1), 1i, 1e-15);

## A column signal gives a column, a row signal a row, whatever the bins.
%!test
%! assert (size (binprobe ((1:4)', [1 2 3])), [3 1]);
%! assert (size (binprobe (1:4, [1; 2; 3])), [1 3]);
%! assert (size (binprobe (ones (2, 4), [1 2])), [2 1]);
%! assert (size (binprobe (1:4, ones (2, 2))), [1 4]);

## The result is complex, but Octave turns a result whose imaginary parts are
## all zero into a real array: bin 1 of a real signal, and empty results.
%!test
%! y = binprobe ([1 2 3 4], [1 2]);
%! assert (iscomplex (y));
%! y = binprobe ([1 2 3 4], 1);
%! assert (! iscomplex (y));
%! assert_bits (y, 10);
%! y = binprobe ([1 2 3 4], zeros (1, 0));
%! assert (size (y), [1 0]);
%! assert (size (binprobe ((1:4)', [])), [0 1]);
%! assert (size (binprobe ([], [])), [1 0]);

## nargout 0 leaves the result in ans; inputs beyond the second are ignored.
%!test
%! y = binprobe ([1 2 3 4], 2);
%! binprobe ([1 2 3 4], 2);
%! assert_bits (ans, y);
%!test
%! assert_bits (binprobe ([1 2 3 4], 2.5, "extra"), binprobe ([1 2 3 4], 2.5));

## Refusals, with the function's name in front as Octave shows them.
%!test
%! t = @(text) ["binprobe: " text];
%! cases = {
%!   "Not enough input arguments.", 1, {[1 2 3]}
%!   "Not enough input arguments.", 0, {}
%!   "Signal must be a full double-precision array.", 1, {single([1 2 3]), 1}
%!   "Signal must be a full double-precision array.", 1, {sparse([1 0 3]), 1}
%!   "Signal must be a full double-precision array.", 1, {int32([1 2 3]), 1}
%!   "Signal must be a full double-precision array.", 1, {"abc", 1}
%!   "Bins must be a full double-precision array.", 1, {[1 2 3], int32(1)}
%!   "Bins must be a full double-precision array.", 1, {[1 2 3], sparse(1)}
%!   "Bins must be a full double-precision array.", 1, {[1 2 3], true}
%!   "Signal must not be empty when bins are given.", 1, {[], 1}
%!   "Signal must not be empty when bins are given.", 1, {zeros(0, 3), [1 2]}
%! };
%! for i = 1:rows (cases)
%!   refused_with (t (cases{i, 1}), cases{i, 2}, @binprobe, cases{i, 3}{:});
%! end
