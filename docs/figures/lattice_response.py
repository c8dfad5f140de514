"""A Butterworth filter through rungstack's lattice-ladder against scipy.signal.freqz."""
import matplotlib.pyplot as plt
import numpy as np
import scipy.signal

import sestet

b, a = scipy.signal.butter(6, 0.2)
k, v = sestet.stepdown(a), sestet.laddertaps(b, a)
impulse = np.zeros(4096)
impulse[0] = 1
h, _ = sestet.lattice_filter(k, impulse, v)
H = np.fft.rfft(h)
w = np.linspace(0, np.pi, len(H))
_, reference = scipy.signal.freqz(b, a, worN=w)

fig, (top, bottom) = plt.subplots(2, 1, sharex=True, gridspec_kw={"height_ratios": [3, 1]})
top.plot(w / (2 * np.pi), 20 * np.log10(np.abs(H)), label="lattice_filter(stepdown(a), impulse, laddertaps(b, a))",
         linewidth=1.6)
top.plot(w / (2 * np.pi), 20 * np.log10(np.abs(reference)), "--", label="scipy.signal.freqz(b, a)", linewidth=1)
top.set_ylim(-160, 5)
top.set_ylabel("dB")
top.legend(loc="lower left")
top.set_title("6th-order Butterworth, cut-off 0.2 × Nyquist, as a lattice-ladder: frequency response")
bottom.semilogy(w / (2 * np.pi), np.abs(H - reference), color="C2", linewidth=1)
bottom.set_ylabel("|H − freqz|")
bottom.set_xlabel("frequency (cycles per sample)")
