#!/usr/bin/env python3
"""A Dolph-Chebyshev window and its spectrum, drawn to a PNG.

usage: window_spectrum.py [-n N] [-r DB] [-o PICTURE]

The window comes from sestet.equitaper, its spectrum from sestet.binprobe on
a grid of 64 points per DFT bin, so the main lobe and every side lobe are
drawn from exact DFT values rather than an interpolated FFT. All the side
lobes of this window touch the same level, r dB below the main lobe: the
dashed line.
"""
import argparse

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import sestet  # noqa: E402

POINTS_PER_BIN = 64


def spectrum_db(window):
    """Frequencies (cycles per sample, 0 to 1/2) and the window's response in dB."""
    n = window.size
    bins = 1 + np.arange(n * POINTS_PER_BIN // 2 + 1) / POINTS_PER_BIN  # bin 1 is frequency 0
    values = sestet.binprobe(window, bins).ravel()
    magnitude = np.abs(values) / np.abs(values[0])
    with np.errstate(divide="ignore"):
        return (bins - 1) / n, 20 * np.log10(magnitude)


def draw(n, r, picture):
    window = sestet.equitaper(n, r).ravel()
    frequency, db = spectrum_db(window)

    figure, (top, bottom) = plt.subplots(2, 1, figsize=(8, 7), constrained_layout=True)
    top.plot(np.arange(n), window, "o-", markersize=3, linewidth=1)
    top.set_title(f"Dolph-Chebyshev window, n = {n}, r = {r:g} dB (sestet.equitaper)")
    top.set_xlabel("sample")
    top.set_ylabel("w")
    top.set_ylim(0, 1.05)
    top.grid(alpha=0.3)

    bottom.plot(frequency, db, linewidth=1, label="|W(f)| / |W(0)|  (sestet.binprobe)")
    bottom.axhline(-r, color="tab:red", linestyle="--", linewidth=1, label=f"-{r:g} dB")
    bottom.set_title(f"spectrum, {POINTS_PER_BIN} points per DFT bin")
    bottom.set_xlabel("frequency (cycles per sample)")
    bottom.set_ylabel("dB")
    bottom.set_xlim(0, 0.5)
    bottom.set_ylim(-r - 40, 5)
    bottom.grid(alpha=0.3)
    bottom.legend(loc="upper right")

    figure.savefig(picture, dpi=110)
    plt.close(figure)
    return picture


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-n", type=int, default=51, help="window length (default 51)")
    parser.add_argument("-r", type=float, default=60.0, help="side-lobe attenuation in dB (default 60)")
    parser.add_argument("-o", default="window_spectrum.png", help="the PNG to write")
    options = parser.parse_args()
    print(f"wrote {draw(options.n, options.r, options.o)}")


if __name__ == "__main__":
    main()
