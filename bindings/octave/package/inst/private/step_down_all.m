function [polynomials, K] = step_down_all (a, caller)
  ## The monic polynomials A_M ... A_0 of the lattice of a (rows, in powers
  ## of z^-1) and its coefficients K_1 ... K_M, from a row a with a(1) nonzero.
  M = numel (a) - 1;
  polynomials = cell (1, M + 1);
  polynomials{1} = a / a(1);
  K = zeros (1, M);
  for m = M:-1:1
    am = polynomials{M - m + 1};
    K(m) = am(m + 1);
    denominator = 1 - abs (K(m)) ^ 2;
    if (denominator == 0)
      error ("%s: reflection coefficient %d has magnitude 1: the polynomial has a root on the unit circle",
             caller, m);
    end
    ## A_(m-1)(z) = (A_m(z) - K_m B_m(z)) / (1 - |K_m|^2), of degree m - 1
    lower = (am - K(m) * conj (fliplr (am))) / denominator;
    polynomials{M - m + 2} = lower(1:m);
  end
end
