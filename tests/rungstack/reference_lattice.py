#!/usr/bin/env python3
"""An independent transcription of rungstack's lattice arithmetic in Python's IEEE doubles.

Writes the golden cases of kernels_test.cpp (data/arithmetic.txt): for every
mix of real and complex K, V and X, the FIR lattice and the IIR
lattice-ladder with 1, 3 and 5 taps over 4 stages and 40 samples, from given
initial conditions, the inputs and all three outputs as the bits of each
double. Complex values are (re, im) pairs and every product and sum is
written out in the grouping of the module's formulas.

With --octave it prints instead the goldens of tests/octave/rungstack_test.m
(tests/octave/data/rungstack_goldens.txt): the expected outputs of each case
there, in the same line format.

usage: reference_lattice.py > data/arithmetic.txt
       reference_lattice.py --octave > ../octave/data/rungstack_goldens.txt
"""
import struct
import sys

STAGES, SAMPLES = 4, 40
MASK = (1 << 64) - 1


def splitmix64(state):
    state = (state + 0x9E3779B97F4A7C15) & MASK
    z = state
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return state, z ^ (z >> 31)


def uniform(count, seed, scale):
    """count values in [-scale, scale): 53 random bits each, exactly scaled."""
    state, values = seed, []
    for _ in range(count):
        state, z = splitmix64(state)
        values.append(((z >> 11) * 2.0 ** -52 - 1.0) * scale)
    return values


def planes(is_complex, count, seed, scale):
    re = uniform(count, seed, scale)
    return re, (uniform(count, seed + 1000, scale) if is_complex else None)


def fir(k, x, state):
    kr, ki = k
    xr, xi = x
    sr, si = list(state[0]), list(state[1] or [0.0] * len(state[0]))
    f, g = ([], []), ([], [])
    for n in range(len(xr)):
        fr, fi = xr[n], (xi[n] if xi else 0.0)
        gr, gi = fr, fi
        for m in range(len(kr)):
            s_r, s_i = sr[m], si[m]
            if ki:
                nfr = (s_r * kr[m] - s_i * ki[m]) + fr   # Re f_m = Re(s_m K_m) + Re f_(m-1)
                nfi = (ki[m] * s_r + s_i * kr[m]) + fi   # Im f_m = Im(s_m K_m) + Im f_(m-1)
                ngr = (fr * kr[m] + fi * ki[m]) + s_r    # Re g_m = Re(conj(K_m) f_(m-1)) + Re s_m
                ngi = s_i + (kr[m] * fi - ki[m] * fr)    # Im g_m = Im s_m + Im(conj(K_m) f_(m-1))
            else:
                nfr, nfi = kr[m] * s_r + fr, kr[m] * s_i + fi
                ngr, ngi = kr[m] * fr + s_r, kr[m] * fi + s_i
            sr[m], si[m] = gr, gi                        # s_m = g_(m-1)
            fr, fi, gr, gi = nfr, nfi, ngr, ngi
        f[0].append(fr), f[1].append(fi)
        g[0].append(gr), g[1].append(gi)
    return f, g, (sr, si)


def iir(k, v, x, state, complex_run):
    kr, ki = k
    vr, vi = v
    xr, xi = x
    stages = len(kr)
    wr = list(state[0]) + [0.0]
    wi = list(state[1] or [0.0] * stages) + [0.0]
    y, g = ([], []), ([], [])
    for n in range(len(xr)):
        fr, fi = xr[n], (xi[n] if xi else 0.0)
        for m in range(stages, 0, -1):
            a, b = kr[m - 1], (ki[m - 1] if ki else 0.0)
            if ki:
                fr = fr - (wr[m - 1] * a - wi[m - 1] * b)   # f = f - K_m w_(m-1)
                fi = fi - (wr[m - 1] * b + wi[m - 1] * a)
                wr[m] = (fr * a + fi * b) + wr[m - 1]       # w_m = conj(K_m) f + w_(m-1)
                wi[m] = (a * fi - b * fr) + wi[m - 1]
            else:
                fr, fi = fr - a * wr[m - 1], fi - a * wi[m - 1]
                wr[m], wi[m] = a * fr + wr[m - 1], a * fi + wi[m - 1]
        wr[0], wi[0] = fr, fi
        if not complex_run and len(vr) == 1:
            sre, sim = vr[0] * wr[0], 0.0                  # the bare product V_1 w_0
        else:
            sre, sim = 0.0, 0.0
            for i in range(len(vr)):
                if vi:
                    sre = (wr[i] * vr[i] - wi[i] * vi[i]) + sre
                    sim = (wr[i] * vi[i] + wi[i] * vr[i]) + sim
                else:
                    sre, sim = sre + vr[i] * wr[i], sim + vr[i] * wi[i]
        y[0].append(sre), y[1].append(sim)
        g[0].append(wr[stages]), g[1].append(wi[stages])
    return y, g, (wr[:stages], wi[:stages])


def bits(values):
    return " ".join(f"{struct.unpack('<Q', struct.pack('<d', v))[0]:016x}" for v in values)


def array(tag, value, rows, is_complex):
    re, im = value
    line = f"{tag} {rows} 1 {'c' if is_complex else 'r'} {bits(re)}"
    return line + (f" {bits(im if im else [0.0] * len(re))}" if is_complex else "")


def main():
    print("# written by reference_lattice.py: case NAME, then the inputs (K, [V,] X, zi) and outputs 1 to 3")
    for complex_k in (False, True):
        for complex_x in (False, True):
            forms = [(None, 0)] + [(cv, taps) for cv in (False, True) for taps in (1, 3, 5)]
            for complex_v, taps in forms:
                complex_run = complex_k or complex_x or bool(taps and complex_v)
                k = planes(complex_k, STAGES, 10, 0.7)
                x = planes(complex_x, SAMPLES, 30, 3.0)
                zi = planes(complex_run, STAGES, 40, 1.5)
                name = ("Fir" if not taps else f"Iir{taps}Taps") + ("ComplexK" if complex_k else "RealK")
                if taps:
                    v = planes(complex_v, taps, 20, 2.0)
                    name += "ComplexV" if complex_v else "RealV"
                name += "ComplexX" if complex_x else "RealX"
                print(f"case {name}")
                print(array("in", k, STAGES, complex_k))
                if taps:
                    print(array("in", v, taps, complex_v))
                print(array("in", x, SAMPLES, complex_x))
                print(array("in", zi, STAGES, complex_run))
                out = iir(k, v, x, zi, complex_run) if taps else fir(k, x, zi)
                for value, rows in zip(out, (SAMPLES, SAMPLES, STAGES)):
                    print(array("out", value, rows, complex_run))


def signal(samples, columns):
    """The Octave test's signal: exact eighths in [-1, 1], the same in any arithmetic."""
    return [[((n * 7 + c * 13) % 17 - 8) / 8 for n in range(1, samples + 1)] for c in range(columns)]


def complex_columns(re, im):
    return [[complex(a, b) for a, b in zip(cr, ci)] for cr, ci in zip(re, im)]


def zeros(rows, columns):
    return [[0.0] * rows for _ in range(columns)]


def split(column):
    """A column as (re, im) planes; im is None for a real column."""
    if not any(isinstance(value, complex) for value in column):
        return [float(value) for value in column], None
    return [complex(value).real for value in column], [complex(value).imag for value in column]


def octave_case(k, v, x, zi):
    """Every channel of one Octave call: column c of k, x and zi (or their only column)."""
    is_complex = lambda columns: any(isinstance(value, complex) for column in columns for value in column)
    complex_run = is_complex(k) or is_complex(x) or (v is not None and is_complex([v]))
    outputs = ([], [], [])
    for c in range(max(len(k), len(x), len(zi))):
        pick = lambda columns: split(columns[min(c, len(columns) - 1)])
        if v is None:
            out = fir(pick(k), pick(x), pick(zi))
        else:
            out = iir(pick(k), split(v), pick(x), pick(zi), complex_run)
        for columns, value in zip(outputs, out):
            columns.append(value)
    return outputs, complex_run


def octave_array(columns, is_complex):
    """An output as array() writes one, its columns one after another."""
    re = [value for column in columns for value in column[0]]
    im = [value for column in columns for value in column[1]]
    line = f"out {len(columns[0][0])} {len(columns)} {'c' if is_complex else 'r'} {bits(re)}"
    return line + (f" {bits(im)}" if is_complex else "")


def octave_cases():
    k3 = [[0.5, -0.3, 0.25]]
    k3x4 = [[0.5, -0.3, 0.25], [0.1, 0.2, -0.6], [-0.2, 0.4, 0.3], [0.9, -0.1, 0.05]]
    k3x2 = k3x4[:2]
    kc3 = [[0.5 + 0.1j, -0.3 + 0.2j, 0.25 - 0.4j]]
    kc2 = [[0.5 + 0.1j, -0.3 + 0.2j]]
    s30x2 = signal(30, 2)
    zi3 = [[1 - 1j, 2 + 0.5j, 3 + 0.25j]]
    return [
        ("fir_one", k3, None, signal(40, 1), zeros(3, 1)),
        ("fir_shared_k", k3, None, signal(40, 4), zeros(3, 4)),
        ("fir_shared_x", k3x4, None, signal(40, 1), zeros(3, 4)),
        ("fir_columns", k3x2, None, s30x2, zeros(3, 2)),
        ("fir_row", k3, None, signal(20, 1), zeros(3, 1)),
        ("fir_complex_k", kc3, None, signal(30, 1), zeros(3, 1)),
        ("fir_complex_x", k3, None, complex_columns(s30x2, [column[::-1] for column in s30x2]), zeros(3, 2)),
        ("fir_complex_ic", kc2, None, complex_columns(signal(25, 1), [[-a for a in signal(25, 1)[0]]]),
         [[1 + 0.5j, -2 + 0.25j]]),
        ("iir_taps4", k3, [1, 0.5, -0.25, 0.125], signal(40, 3), zeros(3, 3)),
        ("iir_taps1", k3, [0.75], signal(40, 3), zeros(3, 3)),
        ("iir_taps2", k3, [2, -1], signal(40, 3), zeros(3, 3)),
        ("iir_shared_tap", k3x2, [0.5], signal(30, 1), zeros(3, 2)),
        ("iir_complex_v", k3, [1 + 0.2j, 0.5 - 0.1j, -0.25 + 0.3j], signal(30, 1), zeros(3, 1)),
        ("iir_complex_ic", kc3, [1, 0.5, -0.25, 0.125],
         complex_columns(s30x2, [[0.5 * a for a in column] for column in s30x2]), zi3 * 2),
        ("iir_complex_kv", kc2, [1 + 0.5j, 0.5 - 1j, 2 + 0.25j], signal(30, 1), zeros(2, 1)),
        ("ic_scalar", k3, None, signal(20, 2), [[2.0] * 3] * 2),
        ("ic_vector", k3, None, signal(20, 2), [[1.0, 2.0, 3.0]] * 2),
        ("ic_matrix", k3, None, signal(20, 2), [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]),
    ]


def octave_main():
    print("# written by reference_lattice.py --octave: case NAME, then outputs 1 to 3 of that case of")
    print("# rungstack_test.m, each \"out ROWS COLUMNS r|c\" and the bits of the real parts column by")
    print("# column, then for c those of the imaginary parts")
    for name, k, v, x, zi in octave_cases():
        outputs, complex_run = octave_case(k, v, x, zi)
        print(f"case {name}")
        for columns in outputs:
            print(octave_array(columns, complex_run))


if __name__ == "__main__":
    octave_main() if sys.argv[1:] == ["--octave"] else main()
