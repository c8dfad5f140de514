"""The numpy-style functions: the bits of the host forms, numpy's conventions, threads, Ctrl-C."""
import math
import os
import signal
import threading
import time
import warnings

import numpy as np
import pytest
import scipy.signal

import sestet
from conftest import same_bits

RNG = np.random.default_rng(19)


def with_specials(x):
    """x with NaN payloads (quiet and signalling), -0, infinities and a subnormal mixed in."""
    x = np.array(x, dtype=np.float64)
    flat = x.reshape(-1)
    specials = np.array([0x7FF8000000000123, 0x7FF0000000000456, 0xFFF8000000000789, 0x8000000000000000,
                         0x7FF0000000000000, 0xFFF0000000000000, 0x0000000000000001], dtype=np.uint64)
    places = RNG.choice(flat.size, size=min(flat.size, specials.size), replace=False)
    flat[places] = specials[:places.size].view(np.float64)
    return x


def host_lattice(k, x, v=None, zi=None):
    """rungstack on channels along axis 0 of a 2-d x: (y, g, zf) as 2-d arrays."""
    args = [np.reshape(k, (-1, 1))] + ([np.reshape(v, (-1, 1))] if v is not None else [])
    args.append(np.asfortranarray(x))
    if zi is not None:
        args += ["ic", np.asfortranarray(zi)]
    return sestet.rungstack(*args)


def complex_of(re, im):
    z = np.empty(re.shape, dtype=np.complex128)
    z.real, z.imag = re, im
    return z


def unaligned(values):
    """A float64 copy of values (C order) one byte past a double's boundary."""
    values = np.asarray(values, dtype=np.float64)
    raw = np.zeros(values.nbytes + 1, dtype=np.uint8)
    view = raw[1:].view(np.float64).reshape(values.shape)
    view[...] = values
    assert not view.flags.aligned
    return view


def odd_second_channel(values):
    """Two channels (columns) of float64, the first on a double's boundary, the second one byte past one."""
    n = values.shape[0]
    x = np.ndarray((n, 2), np.float64, buffer=np.zeros(16 * n + 8, np.uint8), strides=(8, 8 * n + 1))
    x[...] = values
    return x


K3 = np.array([0.5, -0.3, 0.2])
V4 = np.array([1.0, 0.4, -0.2, 0.1])
K8 = np.array([0.9, -0.5, 0.3, -0.2, 0.1, 0.05, -0.05, 0.02])
V9 = np.linspace(1.0, 0.1, 9)


class TestLatticeFilter:
    # (k, v, x of channels along axis 0): each through every layout below.
    FILTERS = {
        "FIR": (K3, None),
        "IIR": (K3, V4),
        "FIR order 8": (K8, None),
        "IIR order 8, two taps": (K8, V9[:2]),
        "IIR one tap": (K8, V9[:1]),
        "FIR plain path (70 stages)": (RNG.uniform(-0.2, 0.2, 70), None),
        "IIR plain path (70 stages)": (RNG.uniform(-0.1, 0.1, 70), RNG.uniform(-1, 1, 71)),
        "FIR NaN in k": (np.array([0.5, np.nan, 0.25]), None),
        "FIR complex k": (complex_of(K3, np.array([0.1, -0.2, 0.05])), None),
        "IIR complex k and v": (complex_of(K3, np.array([0.1, -0.2, 0.05])), complex_of(V4, V4[::-1])),
        "IIR complex v": (K8, complex_of(V9, -V9)),
    }
    SIGNALS = {
        "one channel": with_specials(RNG.standard_normal((9001, 1))),
        "8 channels": with_specials(RNG.standard_normal((10007, 8))),
        "13 channels": with_specials(RNG.standard_normal((777, 13))),
        "short": np.array([[1.0], [-0.0]]),
        "complex, 3 channels": complex_of(with_specials(RNG.standard_normal((5000, 3))),
                                          with_specials(RNG.standard_normal((5000, 3)))),
    }

    @staticmethod
    def layouts(x):
        """(name, array, axis): the same channels in other layouts and orders."""
        n, c = x.shape
        yield "C order (n, c), axis=0", np.ascontiguousarray(x), 0
        yield "Fortran (n, c), axis=0", np.asfortranarray(x), 0
        yield "C order (c, n), axis=-1", np.ascontiguousarray(x.T), -1
        wide = np.zeros((2 * n, 3 * c), dtype=x.dtype)
        wide[::2, 1::3] = x
        yield "strided view", wide[::2, 1::3], 0
        yield "3-d, axis=1", np.ascontiguousarray(x.T.reshape(c, 1, n).transpose(0, 2, 1)), 1
        if c == 1:
            yield "1-d", np.ascontiguousarray(x[:, 0]), -1

    @pytest.mark.parametrize("filter_name", FILTERS)
    @pytest.mark.parametrize("signal_name", SIGNALS)
    def test_every_layout_gives_the_host_forms_bits(self, filter_name, signal_name):
        k, v = self.FILTERS[filter_name]
        x = self.SIGNALS[signal_name]
        y_host, g_host, zf_host = host_lattice(k, x, v)
        for name, data, axis in self.layouts(x):
            y, g, zf = sestet.lattice_filter(k, data, v, axis=axis, return_backward=True)
            # Back to channels along axis 0 to compare.
            back = lambda a: np.moveaxis(a, axis, -1).reshape(-1, a.shape[axis]).T
            same_bits(back(y), y_host, name)
            same_bits(back(g), g_host, name)
            same_bits(back(zf), zf_host, name)

    @pytest.mark.parametrize("filter_name", ["FIR", "IIR order 8, two taps", "IIR plain path (70 stages)"])
    def test_zf_fed_back_and_given_zi_match_the_host(self, filter_name):
        k, v = self.FILTERS[filter_name]
        x = RNG.standard_normal((5003, 3))
        zi = RNG.standard_normal((k.size, 3))
        y_host, _, zf_host = host_lattice(k, x, v, zi)
        y, zf = sestet.lattice_filter(k, x, v, zi=zi, axis=0)
        same_bits(y, y_host)
        same_bits(zf, zf_host)
        # Blocks of uneven lengths, each zf the next zi, give the bits of one call.
        pieces, state = [], zi
        for start, stop in [(0, 1), (1, 4100), (4100, 4101), (4101, 5003)]:
            part, state = sestet.lattice_filter(k, x[start:stop], v, zi=state, axis=0)
            pieces.append(part)
        same_bits(np.concatenate(pieces), y_host)
        same_bits(state, zf_host)

    def test_one_dimensional_zf_continues_a_one_dimensional_signal(self):
        x = RNG.standard_normal(1000)
        y, zf = sestet.lattice_filter(K8, x, V9)
        first, state = sestet.lattice_filter(K8, x[:333], V9)
        second, state = sestet.lattice_filter(K8, x[333:], V9, zi=state)
        assert zf.shape == (8,) and y.shape == (1000,)
        same_bits(np.concatenate([first, second]), y)
        same_bits(state, zf)

    @pytest.mark.parametrize("filter_name", ["FIR", "IIR", "IIR order 8, two taps"])
    @pytest.mark.parametrize("workers", [2, 3, 8, -1])
    def test_workers_give_the_bits_of_one(self, filter_name, workers):
        k, v = self.FILTERS[filter_name]
        x = with_specials(RNG.standard_normal((20011, 11)))
        same_bits(sestet.lattice_filter(k, x, v, axis=0, workers=workers, return_backward=True),
                    sestet.lattice_filter(k, x, v, axis=0, workers=1, return_backward=True))

    @pytest.mark.parametrize("dtype", [np.int8, np.int32, np.uint16, np.int64, np.uint64, np.bool_])
    def test_integer_and_bool_signals_are_read_as_double(self, dtype):
        x = RNG.integers(0, 100, (300, 2)).astype(dtype)
        result = sestet.lattice_filter(K3, x, V4, axis=0)
        assert result[0].dtype == np.float64
        same_bits(result, sestet.lattice_filter(K3, x.astype(np.float64), V4, axis=0))

    def test_big_endian_data_and_numpy_integer_workers(self):
        x = RNG.standard_normal((300, 3))
        reference = sestet.lattice_filter(K3, x, V4, axis=0)
        same_bits(sestet.lattice_filter(K3.astype(">f8"), x.astype(">f8"), V4, axis=0, workers=np.int64(2)),
                    reference)

    def test_float32_in_gives_float32_out_rounded_once(self):
        x = RNG.standard_normal((4999, 3)).astype(np.float32)
        y, g, zf = sestet.lattice_filter(K8, x, V9, axis=0, return_backward=True)
        y64, g64, zf64 = sestet.lattice_filter(K8, x.astype(np.float64), V9, axis=0, return_backward=True)
        same_bits(y, y64.astype(np.float32))
        same_bits(g, g64.astype(np.float32))
        same_bits(zf, zf64)  # the state stays double, so blocks continue exactly

    def test_complex64_in_gives_complex64_out_and_complex_state_continues(self):
        x = complex_of(RNG.standard_normal((3000, 2)), RNG.standard_normal((3000, 2)))
        k = complex_of(K3, -K3[::-1])
        y, zf = sestet.lattice_filter(k, x.astype(np.complex64), V4, axis=0)
        y128, zf128 = sestet.lattice_filter(k, x.astype(np.complex64).astype(np.complex128), V4, axis=0)
        same_bits((y, zf), (y128.astype(np.complex64), zf128))
        stream = sestet.LatticeFilter(k, V4, axis=0)
        same_bits(np.concatenate([stream.filter(x[:1000]), stream.filter(x[1000:])]),
                    sestet.lattice_filter(k, x, V4, axis=0)[0])
        # A real filter continued from a complex state runs complex.
        first, state = sestet.lattice_filter(K3, x[:1000], axis=0)
        second, _ = sestet.lattice_filter(K3, x[1000:].real, zi=state, axis=0)
        assert second.dtype == np.complex128

    def test_lattice_lanes_are_this_processors(self):
        # The widest the kernel lists for this processor (it lists avx2 and
        # avx512* only when it saves their registers).
        try:
            with open("/proc/cpuinfo") as info:
                flags = next(line for line in info if line.startswith("flags")).split(":", 1)[1].split()
        except (OSError, StopIteration):
            pytest.skip("no /proc/cpuinfo flags here")
        avx2 = {"avx", "avx2"} <= set(flags)
        avx512 = avx2 and {"avx512f", "avx512dq", "avx512vl"} <= set(flags)
        assert sestet.lattice_lanes() == ("avx512" if avx512 else "avx2" if avx2 else "sse2")

    def test_outputs_not_asked_for_are_not_returned_and_each_channel_is_contiguous(self):
        x = np.asfortranarray(RNG.standard_normal((1000, 4)))
        result = sestet.lattice_filter(K3, x, axis=0)
        assert len(result) == 2
        assert result[0].flags.f_contiguous and result[0].shape == (1000, 4)

    @pytest.mark.parametrize("workers", [1, 3, 8])
    @pytest.mark.parametrize("channels", [2, 3, 4, 5, 8, 9, 17])
    def test_channels_side_by_side_are_filtered_where_they_lie(self, channels, workers):
        # A C-ordered (n, C) signal along axis 0: each row a sample of every
        # channel, read in place; y and g come out laid alike (C order), with
        # the host form's bits channel by channel, whatever the workers.
        x = RNG.standard_normal((1000, channels))
        x[::97, :] = np.nan
        x[5::101, :] = -0.0
        for v in (None, np.array([1.0, 0.5, -0.25, 0.1])):
            args = (K3, x) if v is None else (K3, x, v)
            y, g, zf = sestet.lattice_filter(*args, axis=0, workers=workers, return_backward=True)
            assert y.flags.c_contiguous and g.flags.c_contiguous and y.shape == x.shape
            host_args = ([K3.reshape(-1, 1), np.asfortranarray(x)] if v is None
                         else [K3.reshape(-1, 1), np.reshape(v, (-1, 1)), np.asfortranarray(x)])
            host = sestet.rungstack(*host_args, nargout=3)
            same_bits(y, host[0])
            same_bits(g, host[1])
            same_bits(zf, host[2])
            # A strided view of such rows (every other row, one channel left out) too.
            view = x[::2, 1:]
            if view.shape[1] >= 2:
                y2, zf2 = sestet.lattice_filter(*((K3, view) if v is None else (K3, view, v)), axis=0,
                                                workers=workers)
                assert y2.flags.c_contiguous
                host2 = sestet.rungstack(*(host_args[:-1] + [np.asfortranarray(view)]), nargout=3)
                same_bits(y2, host2[0])
                same_bits(zf2, host2[2])

    def test_lfilter_agrees_to_rounding(self):
        b, a = scipy.signal.butter(6, 0.2)
        k, v = sestet.stepdown(a), sestet.laddertaps(b, a)
        x = RNG.standard_normal(2000)
        y, _ = sestet.lattice_filter(k, x, v)
        assert np.allclose(y, scipy.signal.lfilter(b, a, x), rtol=0, atol=1e-9)

    @pytest.mark.parametrize("call, error, text", [
        (lambda: sestet.lattice_filter([], [1.0]), ValueError, "k must not be empty"),
        (lambda: sestet.lattice_filter([[0.5]], [1.0]), ValueError, "k must be a 1-d array"),
        (lambda: sestet.lattice_filter([0.5], [1.0], [1, 2, 3]), ValueError, "v must hold 1 to len(k) + 1 = 2"),
        (lambda: sestet.lattice_filter([0.5], ["a"]), TypeError, "x must be an array of real numbers"),
        (lambda: sestet.lattice_filter([0.5j], ["a"]), TypeError, "x must be an array of numbers"),
        (lambda: sestet.lattice_filter([0.5], 1.0), ValueError, "x must have at least one dimension"),
        (lambda: sestet.lattice_filter([0.5], np.ones((3, 2)), axis=2), ValueError, "axis 2 is out of bounds"),
        (lambda: sestet.lattice_filter([0.5, 0.1], np.ones((3, 2)), zi=np.ones(2), axis=0), ValueError,
         "zi must have shape (2, 2)"),
        (lambda: sestet.lattice_filter([0.5], [1.0], workers=0), ValueError, "workers must be"),
        (lambda: sestet.lattice_filter([0.5], [1.0], workers=1.5), TypeError, "workers must be an integer"),
        (lambda: sestet.LatticeFilter([0.5], [1, 2, 3]), ValueError, "v must hold"),
        (lambda: sestet.LatticeFilter([0.5], axis=1.5), TypeError, "axis must be an integer"),
        (lambda: sestet.LatticeFilter([0.5], axis=1).filter([1.0]), ValueError, "axis 1 is out of bounds"),
        (lambda: sestet.LatticeFilter([0.5]).filter([1.0], out=np.empty(2)), ValueError,
         "out must be a writeable float64 array of shape (1,)"),
        (lambda: (lambda x: sestet.LatticeFilter([0.5]).filter(x, out=x))(np.ones(4)), ValueError,
         "out must not share memory with the block"),
        (lambda: sestet.LatticeFilter([0.5], axis=0).filter(np.ones((4, 2)),
                                                           out=odd_second_channel(np.ones((4, 2)))),
         ValueError, "out must be a writeable float64 array of shape (4, 2) whose samples along the axis are "
         "contiguous, its values aligned"),
        (lambda: (lambda s: sestet._kernels.lattice_filter([0.5], np.ones(1), None, None, 0, None, False, s, s))(
            np.zeros(1)), ValueError, "out must not share memory with the state"),
        (lambda: (lambda s: sestet._kernels.lattice_filter([0.5], s, None, None, 0, None, False, s, None))(
            np.zeros(1)), ValueError, "the state must not share memory with the block"),
    ])
    def test_bad_arguments_are_named(self, call, error, text):
        with pytest.raises(error) as raised:
            call()
        assert text in str(raised.value)

    def test_empty_signals(self):
        y, zf = sestet.lattice_filter(K3, np.empty((0, 2)), axis=0, zi=np.ones((3, 2)))
        assert y.shape == (0, 2) and np.array_equal(zf, np.ones((3, 2)))
        y, zf = sestet.lattice_filter(K3, np.empty((5, 0)), axis=0)
        assert y.shape == (5, 0) and zf.shape == (3, 0)


class TestLatticeFilterStream:
    @pytest.mark.parametrize("shape", [(10000,), (10000, 2), (10000, 5)])
    @pytest.mark.parametrize("v", [None, V9], ids=["FIR", "IIR"])
    def test_blocks_of_any_length_give_the_bits_of_one_call(self, shape, v):
        x = with_specials(RNG.standard_normal(shape))
        whole, zf = sestet.lattice_filter(K8, x, v, axis=0)
        stream = sestet.LatticeFilter(K8, v, axis=0)
        assert stream.state is None
        edges = [0, 1, 2, 4096, 4097, 8191, 10000]
        blocks = [stream.filter(x[a:b]) for a, b in zip(edges, edges[1:])]
        same_bits(np.concatenate(blocks), whole)
        same_bits(stream.state, zf)
        stream.reset()
        same_bits(stream.filter(x[:100]), whole[:100])

    # None: neither gets axis=, and both take -1, scipy.signal.lfilter's default.
    @pytest.mark.parametrize("shape, axis", [((2, 5000), None), ((5000, 2), None), ((2, 5000), -1),
                                             ((5000, 2), 0), ((3, 5000, 2), 1), ((3, 5000, 2), -2)])
    def test_blocks_along_the_axis_give_the_bits_of_one_call(self, shape, axis):
        given = {} if axis is None else {"axis": axis}
        along = given.get("axis", -1)
        x = with_specials(RNG.standard_normal(shape))
        whole, zf = sestet.lattice_filter(K8, x, V9, **given)
        stream = sestet.LatticeFilter(K8, V9, **given)
        n = x.shape[along]
        edges = [edge for edge in (0, 1, 7, 4096) if edge < n] + [n]
        blocks = [stream.filter(np.take(x, range(a, b), axis=along)) for a, b in zip(edges, edges[1:])]
        same_bits(np.concatenate(blocks, axis=along), whole)
        same_bits(stream.state, zf)

    def test_out_is_written_in_place(self):
        x = RNG.standard_normal((4096, 2))
        stream, reference = sestet.LatticeFilter(K8, V9, axis=0), sestet.LatticeFilter(K8, V9, axis=0)
        out = np.empty((4096, 2), order="F")
        for _ in range(3):
            assert stream.filter(x, out=out) is out
            same_bits(out, reference.filter(x))

    @pytest.mark.parametrize("k, v", [
        (["0.5", None], None), ([None, 0.5], None), (["0.5"], None), ([0.5, "x"], None), ([0.5], ["1", "2"]),
        ([0.5], [[1.0]]), (np.array([0.5, -0.25], ">f4"), [1, True]), ([0.5 + 0.1j, 0.2], [1.0, 0.5j, 0.25]),
    ], ids=["None in k", "None first", "str", "str among numbers", "str taps", "2-d taps", "big-endian float32",
            "complex"])
    def test_coefficients_are_converted_and_refused_as_lattice_filter_does(self, k, v):
        x = RNG.standard_normal(50)
        try:
            expected = sestet.lattice_filter(k, x, v)[0]
        except (TypeError, ValueError) as refusal:
            with pytest.raises(type(refusal)) as raised:
                sestet.LatticeFilter(k, v).filter(x)
            assert str(raised.value) == str(refusal)
        else:
            same_bits(sestet.LatticeFilter(k, v).filter(x), expected)

    def test_state_is_a_copy_that_later_blocks_leave_alone(self):
        x = RNG.standard_normal((600, 2))
        whole, _ = sestet.lattice_filter(K8, x, V9, axis=0)
        _, after_first = sestet.lattice_filter(K8, x[:300], V9, axis=0)
        stream = sestet.LatticeFilter(K8, V9, axis=0)
        stream.filter(x[:300])
        saved, scribbled = stream.state, stream.state
        scribbled[...] = 7.0
        same_bits(stream.filter(x[300:]), whole[300:])
        same_bits(saved, after_first)

    def test_out_may_be_a_saved_state(self):
        # A block as long as the filter's order has the state's shape.
        x = RNG.standard_normal(16)
        whole, zf = sestet.lattice_filter(K8, x)
        stream = sestet.LatticeFilter(K8)
        first = stream.filter(x[:8])
        out = stream.state
        assert stream.filter(x[8:], out=out) is out
        same_bits(np.concatenate([first, out]), whole)
        same_bits(stream.state, zf)

    def test_blocks_must_keep_their_channels(self):
        stream = sestet.LatticeFilter(K3, axis=0)
        stream.filter(np.ones((10, 2)))
        with pytest.raises(ValueError, match="blocks must keep their channels"):
            stream.filter(np.ones((10, 3)))


class TestDftBins:
    BINS = np.array([0, 1, 2.5, 7, 100.25, -3, 1e-17])

    @pytest.mark.parametrize("x", [
        with_specials(RNG.standard_normal((205, 300))),
        RNG.standard_normal((1, 5)),
        RNG.standard_normal((64, 3)) + 1j * RNG.standard_normal((64, 3)),
    ], ids=["real", "one sample", "complex"])
    def test_every_block_gives_binprobes_bits(self, x):
        host = np.stack([sestet.binprobe(x[:, [j]], self.BINS + 1).ravel() for j in range(x.shape[1])], axis=1)
        same_bits(sestet.dft_bins(x, self.BINS), host)
        same_bits(sestet.dft_bins(np.ascontiguousarray(x.T), self.BINS, axis=1), host.T)
        same_bits(sestet.dft_bins(np.asfortranarray(x), self.BINS, workers=4), host)
        same_bits(sestet.dft_bins(x[:, 0], self.BINS), host[:, 0])
        # a lone block of doubles next to each other is read in place
        same_bits(sestet.dft_bins(np.ascontiguousarray(x[:, 0]), self.BINS), host[:, 0])
        # blocks side by side in rows, copied a row at a time: every other
        # column; and two planes whose blocks' run breaks inside a tile
        spaced = np.zeros((x.shape[0], 2 * x.shape[1]), x.dtype)
        spaced[:, ::2] = x
        same_bits(sestet.dft_bins(spaced[:, ::2], self.BINS), host)
        planes = np.zeros((x.shape[0], 2, x.shape[1] + 5), x.dtype)
        planes[:, 0, :x.shape[1]], planes[:, 1, :x.shape[1]] = x, x[:, ::-1]
        same_bits(sestet.dft_bins(planes[:, :, :x.shape[1]], self.BINS), np.stack([host, host[:, ::-1]], axis=1))

    def test_integer_bins_are_numpys_fft(self):
        x = RNG.standard_normal((205, 10))
        bins = [0, 18, 20, 22, 24, 31, 34, 38]
        assert np.allclose(sestet.dft_bins(x, bins), np.fft.fft(x, axis=0)[bins], rtol=0, atol=1e-10)

    # b and b + N agree, as the factor does.
    @pytest.mark.parametrize("method", ["goertzel", "accurate"])
    def test_a_fractional_bin_is_the_dtft_times_exp_2j_pi_b(self, method):
        x = RNG.standard_normal((64, 3))
        bins = np.array([0.5, 2.25, 7.75, -3.5, 64 + 2.25, 31.9])
        n = np.arange(64)[:, None]
        dtft = np.stack([np.sum(x * np.exp(-2j * np.pi * b * n / 64), axis=0) for b in bins])
        assert np.allclose(sestet.dft_bins(x, bins, method=method), np.exp(2j * np.pi * bins)[:, None] * dtft,
                           rtol=0, atol=1e-12)

    @pytest.mark.parametrize("dtype, result", [(np.float32, np.complex64), (np.complex64, np.complex64),
                                               (np.int16, np.complex128), (np.bool_, np.complex128)])
    def test_dtypes(self, dtype, result):
        x = (RNG.standard_normal((50, 4)) * 10).astype(dtype)
        wide = x.astype(np.complex128 if np.iscomplexobj(x) else np.float64)
        y = sestet.dft_bins(x, self.BINS)
        assert y.dtype == result
        same_bits(y, sestet.dft_bins(wide, self.BINS).astype(result))

    @pytest.mark.parametrize("call, error, text", [
        (lambda: sestet.dft_bins(np.empty(0), [1.0]), ValueError, "x must not be empty along the axis"),
        (lambda: sestet.dft_bins([1.0, 2.0], [[1.0]]), ValueError, "bins must be a 1-d array"),
        (lambda: sestet.dft_bins(["a"], [1.0]), TypeError, "x must be an array of numbers"),
        (lambda: sestet.dft_bins([1.0], [1.0], method="fft"), ValueError, "method must be 'goertzel' or 'accurate'"),
    ])
    def test_bad_arguments_are_named(self, call, error, text):
        with pytest.raises(error) as raised:
            call()
        assert text in str(raised.value)


class TestChebwin:
    @pytest.mark.parametrize("M", [0, 1, 2, 3, 4, 5, 64, 101])
    @pytest.mark.parametrize("at", [50.0, 100.0])
    def test_equitapers_bits_and_scipys_window(self, M, at):
        same_bits(sestet.chebwin(M, at), sestet.equitaper(M, at).reshape(-1))
        periodic = sestet.chebwin(M, at, sym=False)
        same_bits(periodic, sestet.equitaper(M + 1, at).reshape(-1)[:M] if M > 1 else np.ones(M))
        assert np.allclose(sestet.chebwin(M, at), scipy.signal.windows.chebwin(M, at), rtol=1e-9, atol=1e-12)
        assert np.allclose(periodic, scipy.signal.windows.chebwin(M, at, sym=False), rtol=1e-9, atol=1e-12)

    # The positive attenuation's bits, which equitaper gives; scipy takes |at| too.
    # Every `at` here is whole and a float32.
    @pytest.mark.parametrize("M, at", [(5, 50.0), (64, 100.0), (101, 13.0), (8, 0.0), (31, 3100.0), (6, np.inf)])
    @pytest.mark.parametrize("negative", [lambda at: -at, lambda at: np.float32(-at), lambda at: np.array(-at),
                                          lambda at: -int(at) if np.isfinite(at) else -at],
                             ids=["float", "float32", "0-d array", "int"])
    def test_a_negative_attenuation_is_its_magnitude(self, M, at, negative):
        for sym in (True, False):
            same_bits(sestet.chebwin(M, negative(at), sym), sestet.chebwin(M, at, sym))
        same_bits(sestet.chebwin(M, negative(at)), sestet.equitaper(M, at).reshape(-1))
        if at < 3000:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", UserWarning)  # scipy's advice about low attenuations
                theirs = scipy.signal.windows.chebwin(M, negative(at))
            assert np.allclose(sestet.chebwin(M, negative(at)), theirs, rtol=1e-9, atol=1e-12)

    def test_the_host_form_keeps_nan_inside_for_a_negative_attenuation(self):
        w = sestet.equitaper(6, -50).ravel()
        assert w[0] == w[-1] == 1 and np.isnan(w[1:-1]).all()

    @pytest.mark.parametrize("M", [1, 2, 3, 6, 11, 64])
    def test_infinite_attenuation_is_the_binomial_window_and_nan_is_nan_inside(self, M):
        binomial = np.array([math.comb(M - 1, i) for i in range(M)], dtype=np.float64)
        binomial /= binomial.max()
        for at in (np.inf, -np.inf):
            np.testing.assert_allclose(sestet.chebwin(M, at), binomial, rtol=1e-12, atol=1e-15)
        window = sestet.chebwin(M, np.nan)
        assert (window[[0, -1]] == 1).all() and np.isnan(window[1:-1]).all()

    @pytest.mark.parametrize("M, error", [(-1, ValueError), (2.5, TypeError), ("4", TypeError)])
    def test_bad_lengths(self, M, error):
        with pytest.raises(error, match="M must be"):
            sestet.chebwin(M, 50)


class TestSolveTridiagonal:
    @pytest.mark.parametrize("n, k", [(1, 1), (2, 3), (10, 1), (1000, 7)])
    def test_every_column_gives_bandsweeps_bits(self, n, k):
        d = RNG.uniform(2, 4, n)
        e = RNG.uniform(-1, 1, n - 1)
        b = with_specials(RNG.standard_normal((n, k)))
        host = np.stack([sestet.bandsweep(np.append(e, 0), d, b[:, j], n).ravel() for j in range(k)], axis=1)
        same_bits(sestet.solve_tridiagonal(d, e, b), host)
        same_bits(sestet.solve_tridiagonal(d, e, np.ascontiguousarray(b), workers=3), host)
        same_bits(sestet.solve_tridiagonal(d, e, b[:, 0]), host[:, 0])
        single = RNG.standard_normal((n, k)).astype(np.float32)
        same_bits(sestet.solve_tridiagonal(d, e, single),
                    sestet.solve_tridiagonal(d, e, single.astype(np.float64)).astype(np.float32))

    def test_a_zero_pivot_warns_once(self):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            x = sestet.solve_tridiagonal([0.0, 1.0], [1.0], np.ones((2, 3)))
        assert [str(w.message) for w in caught] == [
            "Matrix is singular to working precision.  Results may be inaccurate."]
        assert issubclass(caught[0].category, sestet.ModuleWarning)
        assert x.shape == (2, 3)

    @pytest.mark.parametrize("call, text", [
        (lambda: sestet.solve_tridiagonal([1.0, 2.0], [1.0, 2.0], [1.0, 1.0]), "e must hold len(d) - 1 = 1"),
        (lambda: sestet.solve_tridiagonal([1.0, 2.0], [1.0], [1.0]), "b must have shape (2,) or (2, k)"),
        (lambda: sestet.solve_tridiagonal([[1.0]], [], [1.0]), "d must be a 1-d array"),
    ])
    def test_bad_arguments_are_named(self, call, text):
        with pytest.raises(ValueError) as raised:
            call()
        assert text in str(raised.value)


class TestShortestPeriod:
    def test_every_sequence_gives_cyclefinds_bits(self):
        base = RNG.integers(0, 3, (12, 40)).astype(np.float64)
        base[:, 1::2] = base[:, ::2]
        base[0, :] = -0.0
        base[1, 3] = np.array(0x7FF8000000000123, dtype=np.uint64).view(np.float64)
        periods, counts = sestet.shortest_period(base, axis=1)
        for i, row in enumerate(base):
            p, c = sestet.cyclefind(row[None, :])
            same_bits((periods[i], counts[i]), (p.ravel()[0], c.ravel()[0]))
        same_bits(sestet.shortest_period(np.ascontiguousarray(base.T), workers=4), (periods, counts))
        integers = base[2:]
        same_bits(sestet.shortest_period(integers.astype(np.int8), axis=-1), (periods[2:], counts[2:]))

    def test_one_dimensional_input_gives_scalars(self):
        p, c = sestet.shortest_period([1.0, 2, 1, 2, 1])
        assert p.shape == () and p == 2 and c == 2.5


# Off a double's boundary: the kernels see aligned copies, so the bits are the aligned copy's.
ALIGNMENT_X = with_specials(RNG.standard_normal((300, 3)))
ALIGNMENT_D, ALIGNMENT_E = RNG.uniform(2, 4, 300), RNG.uniform(-1, 1, 299)
ALIGNMENT_SEQUENCES = np.repeat(RNG.integers(0, 3, (12, 8)), 5, axis=1).astype(np.float64)


def offset(values, off):
    return unaligned(values) if off else np.array(values, dtype=np.float64)


ALIGNMENT_CALLS = {
    "lattice_filter": lambda off: sestet.lattice_filter(
        offset(K8, off), offset(ALIGNMENT_X, off), offset(V9, off), zi=offset(np.ones((8, 3)), off), axis=0,
        return_backward=True),
    "lattice_filter, a channel per thread": lambda off: sestet.lattice_filter(
        K8, (odd_second_channel if off else np.array)(ALIGNMENT_X[:, :2]), V9, axis=0, workers=2),
    "LatticeFilter": lambda off: sestet.LatticeFilter(offset(K3, off), offset(V4, off), axis=0).filter(
        offset(ALIGNMENT_X, off)),
    "dft_bins": lambda off: sestet.dft_bins(offset(ALIGNMENT_X, off), offset(TestDftBins.BINS, off)),
    "dft_bins, accurate": lambda off: sestet.dft_bins(offset(ALIGNMENT_X, off), offset(TestDftBins.BINS, off),
                                                      method="accurate"),
    "shortest_period": lambda off: sestet.shortest_period(offset(ALIGNMENT_SEQUENCES, off), axis=1),
    "shortest_period, 1-d": lambda off: sestet.shortest_period(offset(ALIGNMENT_SEQUENCES[3], off)),
    "solve_tridiagonal, one column": lambda off: sestet.solve_tridiagonal(
        offset(ALIGNMENT_D, off), offset(ALIGNMENT_E, off), offset(ALIGNMENT_X[:, 0], off)),
    "solve_tridiagonal, Fortran columns": lambda off: sestet.solve_tridiagonal(
        ALIGNMENT_D, ALIGNMENT_E, offset(ALIGNMENT_X.T, off).T, workers=2),
    "eigvalsh_tridiagonal": lambda off: sestet.eigvalsh_tridiagonal(offset(ALIGNMENT_D, off),
                                                                     offset(ALIGNMENT_E, off)),
}


@pytest.mark.parametrize("name", ALIGNMENT_CALLS)
def test_unaligned_views_give_the_aligned_copys_bits(name):
    same_bits(ALIGNMENT_CALLS[name](True), ALIGNMENT_CALLS[name](False))


# A str or bytes where an array of numbers belongs: numpy would make a 0-d
# array of it, which is refused for its type, not its shape.
TEXT_FOR_NUMBERS = {
    "lattice_filter k": (lambda text: sestet.lattice_filter(text, [1.0]), "k"),
    "lattice_filter x": (lambda text: sestet.lattice_filter([0.5], text), "x"),
    "lattice_filter v": (lambda text: sestet.lattice_filter([0.5], [1.0], text), "v"),
    "lattice_filter zi": (lambda text: sestet.lattice_filter([0.5], [1.0], zi=text), "zi"),
    "LatticeFilter k": (lambda text: sestet.LatticeFilter(text), "k"),
    "LatticeFilter v": (lambda text: sestet.LatticeFilter([0.5], text), "v"),
    "LatticeFilter block": (lambda text: sestet.LatticeFilter([0.5]).filter(text), "block"),
    "dft_bins x": (lambda text: sestet.dft_bins(text, [0.0]), "x"),
    "dft_bins bins": (lambda text: sestet.dft_bins([1.0], text), "bins"),
    "dft_bins accurate x": (lambda text: sestet.dft_bins(text, [0.0], method="accurate"), "x"),
    "shortest_period x": (lambda text: sestet.shortest_period(text), "x"),
    "solve_tridiagonal d": (lambda text: sestet.solve_tridiagonal(text, [], [1.0]), "d"),
    "solve_tridiagonal e": (lambda text: sestet.solve_tridiagonal([1.0, 2.0], text, [1.0, 1.0]), "e"),
    "solve_tridiagonal b": (lambda text: sestet.solve_tridiagonal([1.0], [], text), "b"),
    "eigvalsh_tridiagonal d": (lambda text: sestet.eigvalsh_tridiagonal(text, []), "d"),
    "eigvalsh_tridiagonal e": (lambda text: sestet.eigvalsh_tridiagonal([1.0, 2.0], text), "e"),
}


@pytest.mark.parametrize("text, shown", [("abc", "str"), (b"abc", "bytes"), (np.str_("1.5"), "str_"),
                                         (np.array("abc"), "a 0-d array of <U3")],
                         ids=["str", "bytes", "numpy str", "0-d str array"])
@pytest.mark.parametrize("name", TEXT_FOR_NUMBERS)
def test_text_for_numbers_is_a_type_error(name, text, shown):
    call, argument = TEXT_FOR_NUMBERS[name]
    with pytest.raises(TypeError) as raised:
        call(text)
    assert str(raised.value) == f"{argument} must be an array of numbers, not {shown}"


# Integers beyond C's: refused by name, as any other value out of range.
HUGE = 2**70
INTEGER_ARGUMENTS = {
    "lattice_filter axis": (lambda: sestet.lattice_filter([0.5], [1.0], axis=HUGE), ValueError, "axis"),
    "lattice_filter workers": (lambda: sestet.lattice_filter([0.5], [1.0], workers=10**30), ValueError, "workers"),
    "LatticeFilter workers": (lambda: sestet.LatticeFilter([0.5], workers=-HUGE), ValueError, "workers"),
    "dft_bins axis": (lambda: sestet.dft_bins([1.0], [0.0], axis=-HUGE), ValueError, "axis"),
    "dft_bins workers": (lambda: sestet.dft_bins([1.0], [0.0], workers=2**64), ValueError, "workers"),
    "dft_bins accurate workers": (lambda: sestet.dft_bins([1.0], [0.0], workers=HUGE, method="accurate"),
                                  ValueError, "workers"),
    "chebwin M": (lambda: sestet.chebwin(HUGE, 50), ValueError, "M"),
    "chebwin negative M": (lambda: sestet.chebwin(-HUGE, 50), ValueError, "M"),
    "shortest_period axis": (lambda: sestet.shortest_period([1.0], axis=2**63), ValueError, "axis"),
    "shortest_period workers": (lambda: sestet.shortest_period([1.0], workers=2**63), ValueError, "workers"),
    "solve_tridiagonal workers": (lambda: sestet.solve_tridiagonal([1.0], [], [1.0], workers=-HUGE), ValueError,
                                  "workers"),
    "eigvalsh_tridiagonal hi": (lambda: sestet.eigvalsh_tridiagonal([1.0, 2], [0.5], "i", (0, HUGE)), ValueError,
                                "select_range"),
    "eigvalsh_tridiagonal lo": (lambda: sestet.eigvalsh_tridiagonal([1.0, 2], [0.5], "i", (-HUGE, 1)), ValueError,
                                "select_range"),
    "eigvalsh_tridiagonal workers": (lambda: sestet.eigvalsh_tridiagonal([1.0, 2], [0.5], workers=HUGE),
                                     ValueError, "workers"),
    "host form nargout": (lambda: sestet.cyclefind([1.0, 2.0], nargout=HUGE), ValueError, "nargout"),
    "host form negative nargout": (lambda: sestet.cyclefind([1.0, 2.0], nargout=-HUGE), ValueError, "nargout"),
}


@pytest.mark.parametrize("name", INTEGER_ARGUMENTS)
def test_integers_out_of_range_are_refused_by_name(name):
    call, error, argument = INTEGER_ARGUMENTS[name]
    with pytest.raises(error) as raised:
        call()
    assert argument in str(raised.value).split()[:2]


# Broadcast inputs of more than 2**31 values, which cost no memory: vectors
# longer than the kernels' 32-bit counts are refused before any copy;
# results no machine could hold are a MemoryError before any work; and
# results of nothing are given.
VECTOR, CHANNELS = 2**40, 2**45
HUGE_INPUTS = {
    "lattice_filter, long x": (lambda: sestet.lattice_filter([0.5], np.broadcast_to(1.0, (2**31,))),
                               ValueError, "x is too long"),
    "lattice_filter, long k": (lambda: sestet.lattice_filter(np.broadcast_to(0.1, (VECTOR,)), [1.0]),
                               ValueError, "k is too long"),
    "lattice_filter, long complex k": (lambda: sestet.lattice_filter(np.broadcast_to(0.1j, (VECTOR,)), [1.0]),
                                       ValueError, "k is too long"),
    "lattice_filter, long v": (lambda: sestet.lattice_filter([0.5], [1.0], np.broadcast_to(0.1, (VECTOR,))),
                               ValueError, "v is too long"),
    "lattice_filter, many channels": (lambda: sestet.lattice_filter(
        [0.5], np.broadcast_to(1.0, (2, CHANNELS)), axis=0), MemoryError, ""),
    "LatticeFilter, long k": (lambda: sestet.LatticeFilter(np.broadcast_to(0.1, (VECTOR,))), ValueError,
                              "k is too long"),
    "dft_bins, long bins": (lambda: sestet.dft_bins([1.0], np.broadcast_to(0.0, (VECTOR,))), ValueError,
                            "bins is too long"),
    "dft_bins, long blocks": (lambda: sestet.dft_bins(np.broadcast_to(1.0, (2**31,)), [0.0]), ValueError,
                              "x is too long"),
    "dft_bins, many blocks": (lambda: sestet.dft_bins(np.broadcast_to(1.0, (2, CHANNELS)), [0.0]),
                              MemoryError, ""),
    "dft_bins accurate, many blocks": (lambda: sestet.dft_bins(np.broadcast_to(1.0, (2, CHANNELS)), [0.0],
                                                               method="accurate"), MemoryError, ""),
    "shortest_period, long x": (lambda: sestet.shortest_period(np.broadcast_to(1.0, (2**31,))), ValueError,
                                "x is too long"),
    "shortest_period, many sequences": (lambda: sestet.shortest_period(np.broadcast_to(1.0, (2, CHANNELS))),
                                        MemoryError, ""),
    "solve_tridiagonal, long d": (lambda: sestet.solve_tridiagonal(np.broadcast_to(2.0, (VECTOR,)), [], [1.0]),
                                  ValueError, "d is too long"),
    "solve_tridiagonal, many columns": (lambda: sestet.solve_tridiagonal(
        [2.0, 2.0], [1.0], np.broadcast_to(1.0, (2, CHANNELS))), MemoryError, ""),
    "eigvalsh_tridiagonal, long d": (lambda: sestet.eigvalsh_tridiagonal(np.broadcast_to(2.0, (VECTOR,)), []),
                                     ValueError, "d is too long"),
    "eigvalsh_tridiagonal, long e": (lambda: sestet.eigvalsh_tridiagonal([2.0], np.broadcast_to(1.0, (VECTOR,))),
                                     ValueError, "e is too long"),
    "chebwin, long window": (lambda: sestet.chebwin(2**31, 50), ValueError, "M is too large"),
}


@pytest.mark.parametrize("name", HUGE_INPUTS)
def test_huge_inputs_are_refused_at_once(name):
    call, error, text = HUGE_INPUTS[name]
    with pytest.raises(error) as raised:
        call()
    assert text in str(raised.value)


@pytest.mark.parametrize("method", ["goertzel", "accurate"])
def test_no_bins_of_many_blocks_are_an_empty_result(method):
    y = sestet.dft_bins(np.broadcast_to(1.0, (2, CHANNELS)), [], method=method)
    assert y.shape == (0, CHANNELS) and y.dtype == np.complex128


class TestInterrupt:
    """A long call raises KeyboardInterrupt soon after SIGINT, whatever its workers."""

    CALLS = {
        "lattice_filter, one thread": lambda: sestet.lattice_filter(
            np.full(3000, 0.001), np.broadcast_to(1.0, (4, 2_000_000)), workers=1),
        "lattice_filter, four threads": lambda: sestet.lattice_filter(
            np.full(3000, 0.001), np.broadcast_to(1.0, (4, 2_000_000)), np.ones(10), workers=4),
        "shortest_period": lambda: sestet.shortest_period(np.broadcast_to(1.0, (200_000, 20_000)), axis=1),
    }

    @pytest.mark.parametrize("name", CALLS)
    def test_ctrl_c_stops_the_call(self, name):
        timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
        start = time.monotonic()
        timer.start()
        try:
            with pytest.raises(KeyboardInterrupt):
                self.CALLS[name]()
        finally:
            timer.cancel()
        # Each of these runs well over 5 s to the end.
        assert time.monotonic() - start < 2.5
        assert threading.active_count() == 1
