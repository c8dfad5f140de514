## binprobe_accurate inside Octave: against fft and a direct sum, within an
## FFT's error where binprobe is far off; bins b and b + N bit for bit; the
## orientation of the result; the refusals.

%!test
%! x = [1 2 3 4];
%! assert (binprobe_accurate (x, 1:4), [10, -2+2i, -2, -2-2i], 1e-14);
%! assert (binprobe_accurate (x, 1.5), 0.414213562373095 + 7.242640687119285i, 1e-14);
%! assert (binprobe_accurate ([5; 1i; -1], 1), 4 + 1i, 1e-15);

%!test
%! ## Near frequency 0 and N/2 the Goertzel recurrence loses accuracy; this does not.
%! n = 2^16;
%! x = sin ((0:n-1)' * 0.37) + cos ((0:n-1)'.^2 * 1e-5);
%! bins = [1 2 3 n/4+1 n/2 n/2+1 n/2+2 n-1 n];
%! X = fft (x);
%! scale = norm (x);
%! assert (max (abs (binprobe_accurate (x, bins) - X(bins))) / scale < 1e-14);
%! assert (max (abs (binprobe (x, bins) - X(bins))) / scale > 1e-12);

%!test
%! ## Fractional bins against a direct sum; a complex signal; a column result.
%! n = 300;
%! x = complex (cos ((0:n-1)' * 0.1), sin ((0:n-1)' * 0.7) .^ 3);
%! bins = [1.25; 37.5; n/2 + 0.75; n - 0.01];
%! k = (0:n-1)';
%! for p = 1:numel (bins)
%!   theta = 2 * pi * (bins(p) - 1) / n;
%!   expected(p, 1) = exp (1i * theta * n) * sum (x .* exp (-1i * theta * k));
%! end
%! assert (binprobe_accurate (x, bins), expected, 1e-12 * norm (x));
%! assert (size (binprobe_accurate (x, bins')), [4 1]);
%! assert (size (binprobe_accurate (x.', bins)), [1 4]);

%!test
%! ## Bins a whole number of N apart give the same bits.
%! x = cos ((0:999) * 0.01);
%! bins = [2 2.25 500.5 501 999.875];
%! assert_bits (binprobe_accurate (x, bins + 1000), binprobe_accurate (x, bins));
%! assert_bits (binprobe_accurate (x, bins - 3000), binprobe_accurate (x, bins));
%! assert (all (isnan (binprobe_accurate (x, [Inf NaN]))));

%!error <Not enough input arguments.> binprobe_accurate (1)
%!error <Signal must be a full double-precision array.> binprobe_accurate (single (1), 1)
%!error <Bins must be a full double-precision array.> binprobe_accurate (1, int32 (1))
%!error <Signal must not be empty when bins are given.> binprobe_accurate ([], 1)
