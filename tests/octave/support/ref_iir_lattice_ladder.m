function [y, g, s] = ref_iir_lattice_ladder (k, v, x, s)
  % One channel of the M-stage IIR lattice with an L-tap ladder, in the
  % module's order and grouping of operations: k the M coefficients, v the
  % L taps, x the data, s the M-entry state. Returns the ladder sum, g_M
  % (columns) and the final state.
  k_complex = iscomplex (k);
  v_complex = iscomplex (v);
  run_complex = k_complex || v_complex || iscomplex (x);
  kr = real (k(:)); ki = imag (k(:));
  vr = real (v(:)); vi = imag (v(:));
  n_stages = numel (kr);
  n_taps = numel (vr);
  % w(j + 1) holds g_j.
  wr = [real(s(:)); 0]; wi = [imag(s(:)); 0];
  n_samples = numel (x);
  yr = zeros (n_samples, 1); yi = yr; gr = yr; gi = yr;
  for n = 1:n_samples
    fr = real (x(n)); fi = imag (x(n));
    for m = n_stages:-1:1
      if (k_complex)
        fr = fr - (wr(m) * kr(m) - wi(m) * ki(m));
        fi = fi - (wr(m) * ki(m) + wi(m) * kr(m));
        wr(m + 1) = (fr * kr(m) + fi * ki(m)) + wr(m);
        wi(m + 1) = (kr(m) * fi - ki(m) * fr) + wi(m);
      else
        fr = fr - kr(m) * wr(m);
        fi = fi - kr(m) * wi(m);
        wr(m + 1) = kr(m) * fr + wr(m);
        wi(m + 1) = kr(m) * fi + wi(m);
      end
    end
    wr(1) = fr; wi(1) = fi;
    if (! run_complex)
      if (n_taps == 1)
        ar = vr(1) * wr(1);
      else
        ar = 0;
        for i = 1:n_taps
          ar = ar + vr(i) * wr(i);
        end
      end
      ai = 0;
    else
      ar = 0; ai = 0;
      for i = 1:n_taps
        if (v_complex)
          ar = (wr(i) * vr(i) - wi(i) * vi(i)) + ar;
          ai = (wr(i) * vi(i) + wi(i) * vr(i)) + ai;
        else
          ar = ar + vr(i) * wr(i);
          ai = ai + vr(i) * wi(i);
        end
      end
    end
    yr(n) = ar; yi(n) = ai;
    gr(n) = wr(n_stages + 1); gi(n) = wi(n_stages + 1);
  end
  sr = wr(1:n_stages); si = wi(1:n_stages);
  if (run_complex)
    y = complex (yr, yi); g = complex (gr, gi); s = complex (sr, si);
  else
    y = yr; g = gr; s = sr;
  end
end
