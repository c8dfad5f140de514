"""sestet.dask on a local cluster of worker processes: every result has the
bits of one in-memory call, whatever the chunk boundaries."""
import errno
import os
import sys
import threading

import numpy as np
import pytest

dask = pytest.importorskip("dask")
da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")

import sestet  # noqa: E402
import sestet.dask as sd  # noqa: E402
import sestet._npyfile as npyfile  # noqa: E402
from conftest import same_bits  # noqa: E402


# Far longer than any call here takes, on a slow machine too: only for
# what hangs.
HANG_SECONDS = 300


def within_time(what, call, *args, **options):
    """call(*args, **options) in a thread of its own: one that has not
    returned in HANG_SECONDS fails its test, saying what hung, instead of
    running into the limit CTest sets for the whole file."""
    outcome = {}

    def run():
        try:
            outcome["value"] = call(*args, **options)
        except BaseException as error:  # handed to the test's own thread
            outcome["error"] = error

    thread = threading.Thread(target=run, name=what, daemon=True)
    thread.start()
    thread.join(HANG_SECONDS)
    if thread.is_alive():
        pytest.fail(f"hung: {what} had not returned after {HANG_SECONDS} s", pytrace=False)
    if "error" in outcome:
        raise outcome["error"]
    return outcome["value"]


def computed(client, collections):
    return within_time("a compute on the local cluster", client.compute, collections, sync=True)


@pytest.fixture(scope="module")
def client():
    # The worker processes import sestet from where this process found it.
    package_root = os.path.dirname(os.path.dirname(sestet.__file__))
    os.environ["PYTHONPATH"] = os.pathsep.join([package_root, os.environ.get("PYTHONPATH", "")])
    cluster = within_time("starting a local cluster of 4 workers", distributed.LocalCluster, n_workers=4,
                          threads_per_worker=1, processes=True, host="127.0.0.1", dashboard_address=None)
    with cluster, distributed.Client(cluster) as client:
        yield client


def random_chunks(rng, size, most):
    """Random boundaries, now and then an empty chunk or one of a sample or two."""
    chunks, left = [], size
    while left > 0:
        chunk = int(min(left, rng.integers(0, 3) if rng.random() < 0.2 else rng.integers(1, most + 1)))
        chunks.append(chunk)
        left -= chunk
    return tuple(chunks) or (0,)


def special_values(rng, shape):
    """Normal data with -0, both infinities and NaNs of random payloads and signs."""
    x = rng.standard_normal(shape)
    flat = x.reshape(-1)
    picks = rng.choice(flat.size, size=flat.size // 10, replace=False)
    kinds = rng.integers(0, 4, size=picks.size)
    flat[picks[kinds == 0]] = -0.0
    flat[picks[kinds == 1]] = np.inf
    flat[picks[kinds == 2]] = -np.inf
    nans = picks[kinds == 3]
    payloads = rng.integers(1, 1 << 51, size=nans.size, dtype=np.uint64) | np.uint64(0x7FF8 << 48)
    payloads |= rng.integers(0, 2, size=nans.size, dtype=np.uint64) << np.uint64(63)
    flat.view(np.uint64)[nans] = payloads
    return x


# name, M, IIR taps (None: FIR), data, zi, dtype
LATTICE_CASES = [
    ("fir", 8, None, "normal", False, np.float64),
    ("fir-zi", 8, None, "normal", True, np.float64),
    ("fir-special", 5, None, "special", True, np.float64),
    ("fir-float32", 8, None, "normal", True, np.float32),
    ("fir-integers", 3, None, "integers", True, np.int16),
    ("fir-long-order", 40, None, "special", True, np.float64),
    ("fir-complex", 4, None, "complex", True, np.complex128),
    ("fir-complex-zi-only", 4, None, "infinite-k", True, np.float64),
    ("iir", 8, 9, "normal", True, np.float64),
    ("iir-short-ladder", 8, 3, "special", True, np.float64),
    ("iir-float32", 6, 7, "normal", False, np.float32),
    ("iir-complex", 4, 5, "complex", True, np.complex128),
]


def lattice_inputs(rng, m, taps, data, with_zi, dtype, n=300, channels=5):
    k = rng.uniform(-0.9, 0.9, m)
    if data == "complex":
        k = k * np.exp(1j * rng.uniform(0, np.pi, m))
    if data == "infinite-k":  # real k and x, complex zi: the imaginary parts are K * 0
        k[1] = np.inf
    v = None if taps is None else rng.standard_normal(taps)
    if data == "integers":
        x = rng.integers(-1000, 1000, (n, channels))
    else:
        x = special_values(rng, (n, channels)) if data == "special" else rng.standard_normal((n, channels))
    if data == "complex":
        x = x + 1j * rng.standard_normal(x.shape)
    x = x.astype(dtype)
    zi = None
    if with_zi:
        zi = rng.standard_normal((m, channels))
        if data in ("complex", "infinite-k"):
            zi = zi + 1j * rng.standard_normal(zi.shape)
        if data == "special":
            zi[0, 0], zi[-1, -1] = -0.0, np.nan
    return k, v, x, zi


@pytest.mark.parametrize("case", LATTICE_CASES, ids=[c[0] for c in LATTICE_CASES])
def test_lattice_filter_has_the_bits_of_one_call(client, case):
    rng = np.random.default_rng(abs(hash(case[0])) % 2**32)
    k, v, x, zi = lattice_inputs(rng, *case[1:])
    expected = sestet.lattice_filter(k, x, v, zi=zi, axis=0)
    for chains in (None, 1, 2):  # IIR channel chunks filtered side by side in groups
        chunks = (random_chunks(rng, x.shape[0], 3 * case[1]), random_chunks(rng, x.shape[1], 3))
        y, zf = sd.lattice_filter(k, da.from_array(x, chunks=chunks), v, zi=zi, axis=0, chains=chains)
        got = computed(client, [y, zf])
        for g, e in zip(got, expected):
            same_bits(g, e)


@pytest.mark.parametrize("fir", [True, False], ids=["fir", "iir"])
def test_lattice_filter_shapes_axis_and_zf_continuing(client, fir):
    rng = np.random.default_rng(7)
    k = rng.uniform(-0.9, 0.9, 6)
    v = None if fir else rng.standard_normal(7)
    signal = rng.standard_normal((3, 500))  # channels by time: axis=-1
    whole = sestet.lattice_filter(k, signal, v, axis=-1)
    first = sd.lattice_filter(k, da.from_array(signal[:, :210], chunks=(2, 37)), v)
    second = sd.lattice_filter(k, da.from_array(signal[:, 210:], chunks=(1, 9)), v, zi=first[1], chains=2)
    y1, y2, zf = computed(client, [first[0], second[0], second[1]])
    same_bits(np.concatenate([y1, y2], axis=1), whole[0])
    same_bits(zf, whole[1])

    one = signal[0]  # 1-d in, 1-d out
    y, zf = computed(client, list(sd.lattice_filter(k, da.from_array(one, chunks=3), v)))
    for g, e in zip((y, zf), sestet.lattice_filter(k, one, v)):
        same_bits(g, e)


def test_fir_chunks_wait_for_no_other_chunk_and_iir_chunks_for_their_predecessor():
    from dask.core import get_dependencies

    x = da.zeros((100, 4), chunks=(10, 2))
    for v, chained in ((None, False), (np.ones(3), True)):
        y, _ = sd.lattice_filter(np.full(2, 0.5), x, v, axis=0)
        graph = dict(y.__dask_graph__())
        for key in graph:
            if isinstance(key, tuple) and key[0].startswith("lattice-step"):
                waits = {dep for dep in get_dependencies(graph, key) if isinstance(dep, tuple)
                         and dep[0].startswith("lattice")}
                before = {(key[0], key[1] - 1, key[2])} if chained and key[1] > 0 else set()
                assert waits == before, (key, waits)


@pytest.mark.parametrize("threads", [2, 6])
def test_iir_chains_take_adjacent_channel_chunks_in_near_equal_groups(monkeypatch, threads):
    """By default a chain a thread, but never more than two channel chunks to one."""
    monkeypatch.setattr(sd, "_default_threads", lambda: threads)
    x = da.zeros((30, 7), chunks=(10, (1, 2, 1, 1, 0, 1, 1)))
    for chains, groups in ((1, 1), (3, 3), (7, 7), (50, 7), (None, max(threads, 4))):
        y, zf = sd.lattice_filter(np.full(2, 0.5), x, np.ones(3), axis=0, chains=chains)
        steps = [key for key in y.__dask_graph__() if isinstance(key, tuple) and key[0].startswith("lattice-step")]
        assert sorted({key[2] for key in steps}) == list(range(groups))
        assert y.chunks == x.chunks and zf.chunks == ((2,), x.chunks[1])


def test_fir_restart_needs_no_state_from_before_its_warm_up(client):
    """A delay that the restarted run would get wrong if any old state leaked
    through: zi full of NaN and Inf, data with -0, in chunks of one sample."""
    k = np.array([0.5, -0.0, np.inf, -0.25])
    x = np.array([[-0.0, 0.0, 1.0, -0.0, np.inf, -np.inf, 2.0, -0.0, -0.0, 3.0, -0.0, 0.0, 1e308, 1e308]]).T
    zi = np.array([[np.nan], [np.inf], [-np.inf], [-0.0]])
    expected = sestet.lattice_filter(k, x, zi=zi, axis=0)
    for chunks in [1, 2, 3, 4, 5]:
        got = computed(client, list(sd.lattice_filter(k, da.from_array(x, chunks=chunks), zi=zi, axis=0)))
        for g, e in zip(got, expected):
            same_bits(g, e)


def test_dft_bins_and_shortest_period_over_chunked_blocks(client):
    rng = np.random.default_rng(3)
    blocks = rng.standard_normal((205, 300))
    bins = np.array([1.0, 2.5, 18.0, 20.25, 205.0])
    for axis, x in ((0, blocks), (1, blocks.T)):
        chunks = [None, None]
        chunks[axis] = x.shape[axis]
        chunks[1 - axis] = random_chunks(rng, x.shape[1 - axis], 40)
        got = computed(client, sd.dft_bins(da.from_array(x, chunks=tuple(chunks)), bins, axis=axis))
        same_bits(got, sestet.dft_bins(x, bins, axis=axis))

    periodic = np.tile(rng.integers(0, 3, size=(7, 90)).astype(float), (5, 1))
    periodic[-1, ::3] = -0.0
    x = da.from_array(periodic, chunks=(35, random_chunks(rng, 90, 20)))
    got = computed(client, list(sd.shortest_period(x)))
    for g, e in zip(got, sestet.shortest_period(periodic)):
        same_bits(g, e)


def wilkinson(m):
    return np.abs(np.arange(-m, m + 1, dtype=float)), np.ones(2 * m)


MATRICES = {
    "random": (lambda rng: (rng.standard_normal(400), rng.standard_normal(399))),
    "toeplitz": (lambda rng: (np.full(300, 2.0), np.full(299, -1.0))),
    "wilkinson": (lambda rng: wilkinson(60)),
    "glued-wilkinson": (lambda rng: (np.tile(wilkinson(10)[0], 8),
                                     np.concatenate([np.r_[np.ones(20), 1e-7]] * 7 + [np.ones(20)]))),
}


@pytest.mark.parametrize("matrix", MATRICES)
def test_eigenvalue_ranges_split_over_tasks_have_the_bits_of_one_call(client, matrix):
    rng = np.random.default_rng(11)
    d, e = MATRICES[matrix](rng)
    n = d.size
    for select, select_range, pieces in (("a", None, 4), ("i", (0, 9), 3), ("i", (n // 3, n - 1), 7),
                                         ("i", (5, 5), 2), ("i", (1, n - 2), n), ("v", (-0.5, 0.75), None)):
        expected = sestet.eigvalsh_tridiagonal(d, e, select, select_range)
        for dd, ee in ((d, e), (da.from_array(d, chunks=n // 3 + 1), da.from_array(e, chunks=50))):
            got = computed(client, sd.eigvalsh_tridiagonal(dd, ee, select, select_range, pieces=pieces))
            same_bits(got, expected)


@pytest.mark.parametrize("select, select_range", [
    ("a", None), ("all", None), (0, None), ("A", None),
    ("i", (2, 6)), ("index", (2, 6)), (2, (np.int64(2), 6)),
    ("v", (-0.5, 1.5)), ("value", (-0.5, 1.5)), (1, (-0.5, 1.5))])
def test_eigenvalues_take_every_spelling_the_in_memory_call_takes(select, select_range):
    d, e = MATRICES["wilkinson"](None)
    expected = sestet.eigvalsh_tridiagonal(d, e, select, select_range)
    got = sd.eigvalsh_tridiagonal(d, e, select, select_range, pieces=3).compute(scheduler="synchronous")
    same_bits(got, expected)


def never_computed(shape, chunks):
    """A dask array whose blocks fail if anything is computed."""
    def fail(block):
        raise AssertionError("a block was computed")
    return da.map_blocks(fail, da.zeros(shape, chunks=chunks), dtype=float)


BAD_CALLS = [
    ("k 2-d", lambda: sd.lattice_filter(np.zeros((3, 4)), never_computed((50, 3), 10), axis=0),
     "k must be a 1-d array"),
    ("zi channels", lambda: sd.lattice_filter(np.zeros(3), never_computed((50, 3), 10), zi=np.zeros((3, 2)), axis=0),
     r"zi must have shape \(3, 3\)"),
    ("zi along time", lambda: sd.lattice_filter(np.zeros(3), never_computed((3, 50), 10), zi=np.zeros((2, 3))),
     r"zi must have shape \(3, 3\)"),
    ("ladder too long", lambda: sd.lattice_filter(np.zeros(3), never_computed((50, 3), 10), np.ones(5), axis=0),
     "v must hold 1 to"),
    ("x 3-d", lambda: sd.lattice_filter(np.zeros(3), never_computed((5, 3, 2), 2)), "x must be 1-d or 2-d"),
    ("axis", lambda: sd.lattice_filter(np.zeros(3), never_computed((5, 3), 2), axis=2), "axis=2 is out of range"),
    ("unknown chunks", lambda: sd.lattice_filter(np.zeros(3), never_computed((50,), 10)[da.zeros(50, chunks=10) == 0]),
     "x has unknown chunk sizes"),
    ("blocks split", lambda: sd.dft_bins(never_computed((205, 40), (100, 10)), [1.0, 2.0]),
     r"x is split along axis 0 into chunks \(100, 100, 5\)"),
    ("sequences split", lambda: sd.shortest_period(never_computed((20, 40), (5, 40)), axis=0),
     "x is split along axis 0"),
    ("chains", lambda: sd.lattice_filter(np.zeros(3), never_computed((5, 3), 2), np.ones(2), chains=0),
     "chains must be a whole number of at least 1, not 0"),
    ("npy order", lambda: sd.to_npy("never-written.npy", never_computed((5, 3), 2), order="A"),
     "order must be 'C' or 'F', not 'A'"),
    ("e length", lambda: sd.eigvalsh_tridiagonal(np.ones(5), np.ones(5)), r"e must have shape \(4,\)"),
    ("eigen range", lambda: sd.eigvalsh_tridiagonal(np.ones(5), np.ones(4), "i", (2, 5)),
     r"select_range must be \(lo, hi\) with 0 <= lo <= hi < len\(d\) = 5, not \(2, 5\)"),
    ("select", lambda: sd.eigvalsh_tridiagonal(np.ones(5), np.ones(4), "x"), "select must be"),
]


@pytest.mark.parametrize("call, message", [c[1:] for c in BAD_CALLS], ids=[c[0] for c in BAD_CALLS])
def test_bad_input_is_refused_before_anything_is_computed(call, message):
    with pytest.raises(ValueError, match=message):
        call()


@pytest.mark.parametrize("order", ["C", "F"])
@pytest.mark.parametrize("whole_rows", [False, True], ids=["column chunks", "whole rows"])
def test_npy_files_in_and_out_and_filters_reading_them_in_their_steps(client, tmp_path, order, whole_rows):
    rng = np.random.default_rng(5)
    signal = special_values(rng, (400, 6))
    np.save(tmp_path / "signal.npy", np.asfortranarray(signal) if order == "F" else signal)
    chunks = (random_chunks(rng, 400, 30), (6,) if whole_rows else random_chunks(rng, 6, 4))
    x = sd.from_npy(tmp_path / "signal.npy", chunks=chunks)
    same_bits(computed(client, x), signal)
    k = rng.uniform(-0.9, 0.9, 7)
    for v in (None, rng.standard_normal(8)):
        y, zf = sd.lattice_filter(k, x, v, axis=0, chains=2)  # a chain reads its columns in one
        within_time("to_npy on the local cluster", sd.to_npy, tmp_path / "y.npy", y, order=order)
        expected = sestet.lattice_filter(k, signal, v, axis=0)
        same_bits(np.load(tmp_path / "y.npy"), expected[0])
        same_bits(computed(client, zf), expected[1])
    assert sorted(os.listdir(tmp_path)) == ["signal.npy", "y.npy"]  # no temporary left behind


@pytest.mark.parametrize("order", ["C", "F"])
def test_npy_blocks_written_in_pieces_land_whole(tmp_path, monkeypatch, order):
    """Writes go out a few bytes at a time here (not a whole number of
    values), so every piece's position is exercised."""
    monkeypatch.setattr(npyfile, "_WRITE_BYTES", 20)
    values = special_values(np.random.default_rng(6), (37, 5))
    for chunks in ((9, 5), (9, 2)):
        with dask.config.set(scheduler="synchronous"):
            sd.to_npy(tmp_path / "y.npy", da.from_array(values, chunks=chunks), order=order)
        same_bits(np.load(tmp_path / "y.npy"), values)


@pytest.mark.parametrize("order", ["C", "F"])
def test_a_npy_file_cut_short_is_refused_not_read_as_garbage(tmp_path, order):
    """Refused when the graph is made, and by the read itself when the file
    is cut after that."""
    path = tmp_path / "cut.npy"
    for chunks in ((10, 3), (10, 1)):
        np.save(path, np.asfortranarray(np.ones((40, 3))) if order == "F" else np.ones((40, 3)))
        x = sd.from_npy(path, chunks=chunks)
        os.truncate(path, os.path.getsize(path) - 8)
        with pytest.raises(ValueError, match="cut.npy ends before the data its header describes"):
            sd.from_npy(path, chunks=chunks)
        with dask.config.set(scheduler="synchronous"), pytest.raises(ValueError, match="cut.npy ends before"):
            x.compute()


def test_filter_steps_read_their_own_blocks_of_a_npy_file(tmp_path):
    """No block is read ahead of the step that filters it: the read tasks
    are folded into the steps, so a worker holds only the chunks it runs."""
    from dask.base import collections_to_dsk

    np.save(tmp_path / "x.npy", np.zeros((100, 4)))
    x = sd.from_npy(tmp_path / "x.npy", chunks=(10, 2))
    for v in (None, np.ones(3)):
        graph = collections_to_dsk(list(sd.lattice_filter(np.full(2, 0.5), x, v, axis=0)), optimize_graph=True)
        assert not [key for key in graph if "from-npy" in str(key)]


def a_full_disk():
    """An os.pwrite of a disk with no room left (made here, so that it is
    sent to the workers by value)."""
    def pwrite(fd, data, position):
        raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
    return pwrite


def failing_block(shape, chunks):
    """A dask array whose last block fails."""
    def block(x, block_info=None):
        if block_info[None]["chunk-location"] == tuple(n - 1 for n in block_info[None]["num-chunks"]):
            raise RuntimeError("this block fails")
        return x + 1.0
    return da.map_blocks(block, da.zeros(shape, chunks=chunks), dtype=float)


# name, where it runs, what fails
WRITE_FAILURES = [
    ("a block fails, on the cluster", "cluster", "block"),
    ("the disk fills, here", "synchronous", "disk"),
    ("the disk fills, on the cluster", "cluster", "disk"),
]
# order, chunks of a (40, 6) array
WRITE_LAYOUTS = [("C", (10, 6)), ("C", (10, 2)), ("F", (10, 2))]


@pytest.mark.parametrize("old_target", [True, False], ids=["over a file", "no file before"])
@pytest.mark.parametrize("order, chunks", WRITE_LAYOUTS, ids=["whole rows", "column blocks", "Fortran order"])
@pytest.mark.parametrize("where, failure", [c[1:] for c in WRITE_FAILURES], ids=[c[0] for c in WRITE_FAILURES])
def test_a_failed_to_npy_leaves_the_old_file_as_it_was_and_no_other(request, tmp_path, monkeypatch, where,
                                                                    failure, order, chunks, old_target):
    target = tmp_path / "y.npy"
    if old_target:
        np.save(target, np.arange(12.0).reshape(4, 3))
    before = {name: (tmp_path / name).read_bytes() for name in os.listdir(tmp_path)}
    array = failing_block((40, 6), chunks) if failure == "block" else da.ones((40, 6), chunks=chunks)
    if where == "cluster":
        client = request.getfixturevalue("client")
        if failure == "disk":
            client.run(setattr, os, "pwrite", a_full_disk())
            request.addfinalizer(lambda: client.run(setattr, os, "pwrite", os.pwrite))
    else:
        monkeypatch.setitem(dask.config.config, "scheduler", "synchronous")
        if failure == "disk":
            monkeypatch.setattr(os, "pwrite", a_full_disk())
    if failure == "disk":
        with pytest.raises(OSError, match=r"No space left on device.*y\.npy") as raised:
            within_time(f"to_npy {where}", sd.to_npy, target, array, order=order)
        assert raised.value.errno == errno.ENOSPC
    else:
        with pytest.raises(RuntimeError, match="this block fails"):
            within_time(f"to_npy {where}", sd.to_npy, target, array, order=order)
    assert {name: (tmp_path / name).read_bytes() for name in os.listdir(tmp_path)} == before


# name of the file the array reads, name of the target
SAME_FILES = [
    ("same name", "s.npy", "s.npy"),
    ("dot slash", "s.npy", "./s.npy"),
    ("target a symbolic link to it", "s.npy", "link.npy"),
    ("read through a symbolic link", "link.npy", "s.npy"),
    ("hard link", "s.npy", "hard.npy"),
]


@pytest.mark.parametrize("use", ["blocks", "filtered"])
@pytest.mark.parametrize("read_name, target_name", [c[1:] for c in SAME_FILES], ids=[c[0] for c in SAME_FILES])
def test_to_npy_refuses_to_write_a_file_its_array_reads(tmp_path, monkeypatch, read_name, target_name, use):
    monkeypatch.chdir(tmp_path)
    np.save("s.npy", np.arange(120.0).reshape(40, 3))
    os.symlink("s.npy", "link.npy")
    os.link("s.npy", "hard.npy")
    before = {name: open(name, "rb").read() for name in os.listdir(".")}
    x = sd.from_npy(read_name, chunks=(10, 1))
    array = 2 * x if use == "blocks" else sd.lattice_filter([0.5], x, [1.0, 0.5], axis=0)[0]
    with pytest.raises(ValueError, match=f"to_npy cannot write {target_name}: it is {read_name}, which the array"):
        sd.to_npy(target_name, never_computed(array.shape, 10) + array)
    assert {name: open(name, "rb").read() for name in os.listdir(".")} == before


def test_to_npy_through_a_symbolic_link_writes_the_file_it_names(tmp_path):
    np.save(tmp_path / "old.npy", np.zeros(3))
    os.symlink("old.npy", tmp_path / "link.npy")
    with dask.config.set(scheduler="synchronous"):
        sd.to_npy(tmp_path / "link.npy", da.arange(5.0, chunks=2))
    assert os.readlink(tmp_path / "link.npy") == "old.npy"
    same_bits(np.load(tmp_path / "old.npy"), np.arange(5.0))


def a_header_alone(path, shape, size):
    """A file of `size` bytes: a .npy header of float64 values of that shape, and zeros."""
    with open(path, "wb") as f:
        np.lib.format.write_array_header_1_0(f, {"descr": "<f8", "fortran_order": False, "shape": shape})
        f.truncate(size)


# name, how the file is made, what is said
UNREADABLE_FILES = [
    ("fifo", lambda path: os.mkfifo(path), "is not a regular file"),
    ("folder", lambda path: os.mkdir(path), "is not a regular file"),
    ("a size that wraps in int64", lambda path: a_header_alone(path, (2**32, 2**32), 192),
     "ends before the data its header describes"),
    ("a negative size", lambda path: a_header_alone(path, (-2, -3), 192), "must hold a 1-d or 2-d array"),
]


@pytest.mark.parametrize("make, message", [c[1:] for c in UNREADABLE_FILES], ids=[c[0] for c in UNREADABLE_FILES])
def test_from_npy_refuses_what_it_cannot_read_as_it_is(tmp_path, make, message):
    path = tmp_path / "x.npy"
    make(path)
    try:
        with pytest.raises(ValueError, match=f"x.npy {message}"):
            within_time(f"from_npy of {path}", sd.from_npy, path, chunks=10)
    finally:
        if path.is_fifo():
            try:  # a reader still waiting for a writer sees one, and the end of the file
                os.close(os.open(path, os.O_WRONLY | os.O_NONBLOCK))
            except OSError:
                pass


# name, what the file is rewritten with (it held 4000 x 8 float64 values)
REWRITTEN = [
    ("one more channel", lambda: np.ones((4000, 9))),
    ("float32", lambda: np.ones((4000, 8), np.float32)),
    ("Fortran order", lambda: np.asfortranarray(np.ones((4000, 8)))),
]


@pytest.mark.parametrize("chunks", [(1000, 8), (1000, 3)], ids=["whole rows", "column blocks"])
@pytest.mark.parametrize("rewrite", [c[1] for c in REWRITTEN], ids=[c[0] for c in REWRITTEN])
def test_a_npy_file_rewritten_after_its_graph_is_refused_by_the_read(tmp_path, rewrite, chunks):
    path = tmp_path / "x.npy"
    np.save(path, np.zeros((4000, 8)))
    x = sd.from_npy(path, chunks=chunks)
    np.save(path, rewrite())
    for array in (x, sd.lattice_filter([0.5], x, [1.0, 0.5], axis=0)[0]):  # its reads folded into the steps
        with dask.config.set(scheduler="synchronous"), pytest.raises(ValueError, match="x.npy has changed since"):
            array.compute()


@pytest.mark.parametrize("version", [(1, 0), (2, 0), (3, 0)])
def test_npy_files_of_every_format_version_are_read(tmp_path, version):
    values = special_values(np.random.default_rng(8), (30, 4))
    with open(tmp_path / "x.npy", "wb") as f:
        np.lib.format.write_array(f, values, version=version)
    with dask.config.set(scheduler="synchronous"):
        same_bits(sd.from_npy(tmp_path / "x.npy", chunks=(7, 3)).compute(), values)
