"""sestet.chebwin's spectrum against scipy.signal.windows.chebwin's."""
import matplotlib.pyplot as plt
import numpy as np
import scipy.signal

import sestet

M, at = 64, 80
ours, theirs = sestet.chebwin(M, at), scipy.signal.windows.chebwin(M, at)
# 64 points per DFT bin, from frequency 0 to half the sampling rate.
bins = np.arange(0, M / 2 + 1e-9, 1 / 64)
spectra = [sestet.dft_bins(w, bins, method="accurate") for w in (ours, theirs)]
db = [20 * np.log10(np.abs(s) / np.abs(s[0])) for s in spectra]
frequency = bins / M

fig, (top, bottom) = plt.subplots(2, 1, sharex=True, gridspec_kw={"height_ratios": [3, 1]})
top.plot(frequency, db[0], label=f"sestet.chebwin({M}, {at})", linewidth=1.6)
top.plot(frequency, db[1], "--", label=f"scipy.signal.windows.chebwin({M}, {at})", linewidth=1)
top.axhline(-at, color="grey", linestyle=":", label=f"−{at} dB")
top.set_ylim(-130, 5)
top.set_ylabel("dB")
top.legend(loc="upper right")
top.set_title(f"Dolph–Chebyshev window, {M} samples, side lobes {at} dB down")
difference = np.abs(ours - theirs).max()
bottom.plot(frequency, np.abs(db[0] - db[1]), color="C2", linewidth=1)
bottom.set_yscale("log")
bottom.set_ylabel("|Δ| dB")
bottom.set_xlabel("frequency (cycles per sample)")
bottom.set_title(f"difference of the two spectra (largest window difference {difference:.1e})", fontsize=9)
