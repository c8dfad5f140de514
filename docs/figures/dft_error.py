"""The error of the Goertzel, accurate and FFT bins against the signal's length."""
import matplotlib.pyplot as plt
import numpy as np

import sestet

rng = np.random.default_rng(7)
TWO_PI = 8 * np.arctan(np.longdouble(1))
sizes = [2**p for p in range(8, 19, 2)]
errors = {"goertzel": [], "accurate": [], "fft": []}
for N in sizes:
    x = rng.uniform(-1, 1, N)
    bins = np.array([0, 1, 2, 10, N // 4, N // 2, N - 1])
    # The reference: each bin summed in long double, its angles reduced exactly.
    n = np.arange(N)
    xl = x.astype(np.longdouble)
    reference = []
    for b in bins:
        angle = TWO_PI * ((b * n) % N) / N
        reference.append(complex(np.sum(xl * np.cos(angle))) - 1j * complex(np.sum(xl * np.sin(angle))))
    reference = np.array(reference)
    norm = np.linalg.norm(x)
    for method in ("goertzel", "accurate"):
        y = sestet.dft_bins(x, bins, method=method)
        errors[method].append(np.abs(y - reference).max() / norm)
    errors["fft"].append(np.abs(np.fft.fft(x)[bins] - reference).max() / norm)

fig, ax = plt.subplots()
ax.loglog(sizes, errors["goertzel"], "o-", label="dft_bins(x, bins) (Goertzel, binprobe's bits)")
ax.loglog(sizes, errors["accurate"], "s-", label="dft_bins(x, bins, method='accurate')")
ax.loglog(sizes, errors["fft"], "^--", label="numpy.fft.fft(x)[bins]")
ax.set_xlabel("N (samples)")
ax.set_ylabel("largest error / ‖x‖₂")
ax.set_title("bins 0, 1, 2, 10, N/4, N/2, N − 1 of a uniform random signal, against a long-double DFT",
             fontsize=9)
ax.legend()
ax.grid(True, which="major", alpha=0.3)
