function [f, g, s] = ref_fir_lattice (k, x, s)
  % One channel of the M-stage FIR lattice, in the module's order and grouping
  % of operations: k the M coefficients, x the data, s the M-entry state.
  % Returns f_M, g_M (columns) and the final state.
  k_complex = iscomplex (k);
  run_complex = k_complex || iscomplex (x);
  kr = real (k(:)); ki = imag (k(:));
  sr = real (s(:)); si = imag (s(:));
  n_samples = numel (x);
  fr = zeros (n_samples, 1); fi = fr; gr = fr; gi = fr;
  for n = 1:n_samples
    ar = real (x(n)); ai = imag (x(n));  % f_{m-1}
    br = ar; bi = ai;                    % g_{m-1}
    for m = 1:numel (kr)
      if (k_complex)
        nfr = (sr(m) * kr(m) - si(m) * ki(m)) + ar;
        nfi = (ki(m) * sr(m) + si(m) * kr(m)) + ai;
        ngr = (ar * kr(m) + ai * ki(m)) + sr(m);
        ngi = si(m) + (kr(m) * ai - ki(m) * ar);
      else
        nfr = kr(m) * sr(m) + ar;
        nfi = kr(m) * si(m) + ai;
        ngr = kr(m) * ar + sr(m);
        ngi = kr(m) * ai + si(m);
      end
      sr(m) = br; si(m) = bi;
      ar = nfr; ai = nfi; br = ngr; bi = ngi;
    end
    fr(n) = ar; fi(n) = ai; gr(n) = br; gi(n) = bi;
  end
  if (run_complex)
    f = complex (fr, fi); g = complex (gr, gi); s = complex (sr, si);
  else
    f = fr; g = gr; s = sr;
  end
end
