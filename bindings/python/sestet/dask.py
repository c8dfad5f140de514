"""Chunked jobs on dask arrays, bit-identical to one in-memory call.

    lattice_filter(k, x, v=None, *, zi=None, axis=-1, chains=None) -> (y, zf)
    dft_bins(x, bins, *, axis=0)
    shortest_period(x, *, axis=0)                                  -> (period, count)
    eigvalsh_tridiagonal(d, e, select='a', select_range=None, *, tol=None, pieces=None)
    from_npy(path, chunks), to_npy(path, array)

Each takes and returns dask arrays, builds a task graph and computes nothing
until asked; the scheduler is whatever dask uses at compute time (threads,
or a dask.distributed Client, local or remote). Every chunk runs the
in-memory sestet function, so the results are the bits of one in-memory call
on the whole array.

lattice_filter: channel chunks run in parallel. Along time, an IIR lattice's
chunks are chained through zf (serial within a group of channel chunks,
one group to a thread, pipelined across groups); an FIR lattice's chunks
run in parallel, each restarted from zero state M samples early (see
_restart_is_exact). Chunks may have any size, shorter than M or empty
included.
"""

import os

import numpy as np

import dask.array as da
from dask.base import tokenize
from dask.highlevelgraph import HighLevelGraph
from dask.optimization import inline

from . import _kernels
from . import _npyfile
from ._filters import lattice_filter as _filter_in_memory
from ._npyfile import chunk_ranges, from_npy, to_npy
from ._eigen import eigvalsh_tridiagonal as _eigenvalues_in_memory
from ._eigen import _selection
from ._spectral import dft_bins as _dft_bins_in_memory
from ._spectral import shortest_period as _periods_in_memory

__all__ = ["lattice_filter", "dft_bins", "shortest_period", "eigvalsh_tridiagonal",
           "from_npy", "to_npy"]


def _as_dask(x, what):
    if not isinstance(x, da.Array):
        x = da.from_array(np.asarray(x), chunks=-1)
    if any(np.isnan(size) for sizes in x.chunks for size in sizes):
        raise ValueError(f"{what} has unknown chunk sizes; call {what}.compute_chunk_sizes() first")
    return x


def _axis(axis, ndim, what):
    if not isinstance(axis, (int, np.integer)) or not -ndim <= axis < ndim:
        raise ValueError(f"axis={axis!r} is out of range for a {ndim}-d {what}")
    return int(axis) % ndim


# --- lattice_filter ---------------------------------------------------------

def _restart_is_exact(v):
    """Whether an FIR chunk restarted from zero state M samples early gives
    the chained run's bits.

    In the FIR lattice every stage delay is replaced, never accumulated:
    after a sample x(n), s_1 = g_0(n) = x(n) and s_m = g_(m-1)(n) =
    K_(m-1) f_(m-2)(n) + s_(m-1)(n), with f_j(n) = K_j s_j(n) + f_(j-1)(n)
    and f_0(n) = x(n). By induction on m, the delay s_m after sample n is
    one fixed sequence of products and sums of K and x(n), x(n-1), ...,
    x(n-m+1), and of nothing else: s_1 is x(n) itself, and s_m reads f_(m-2)(n)
    (x(n) and s_1 ... s_(m-2) after n-1, so samples down to n-m+2) and
    s_(m-1) after n-1 (samples down to n-m+1). No earlier delay value is
    ever an operand. So once M samples have passed through, every delay
    holds the value that the same operations on the same operands give in
    the chained run, whatever the state was before: IEEE arithmetic is a
    function of its operands, so -0, NaN payloads, Inf and Inf-Inf come out
    the same. The outputs f_M and g_M of the next samples read only x and
    these delays, so they match too, and so does the final state. Where
    fewer than M samples precede a chunk, it is run from the signal's start
    with the caller's zi instead. The restart's zero state has the chained
    state's type, so that both runs take the same kernel: a complex zi makes
    the chained run complex even for real k and x, and its imaginary parts
    are then products such as K_m * 0, NaN for an infinite K_m, which a real
    run would not form. The in-memory call reads every input as double and
    carries the state in double (float32 output is rounded once per sample),
    so this holds for every input type.

    An IIR lattice feeds each delay back into the next sample, so its
    chunks are always chained.
    """
    return v is None


def _blocks_of(x, rows, columns):
    """x's values in blocks of rows[a] by columns[b] (lists of slices; rows
    may overlap), and whether they are reads of a .npy file, each block a
    read. Otherwise gathered from x's chunks: either list may be x's own."""
    reads = _npyfile.regions(x, rows, columns)
    if reads is not None:
        return reads, True
    if rows != chunk_ranges(x.chunks[0]):
        # concatenate leaves out empty windows; the rechunk puts them back.
        x = da.concatenate([x[r].rechunk({0: -1}) for r in rows], axis=0)
    return x.rechunk((tuple(r.stop - r.start for r in rows), tuple(c.stop - c.start for c in columns))), False


def _filter_chunk(k, v, x, state):
    return _filter_in_memory(k, x, v, zi=state, axis=0)


def _state_of(step):
    return step[1]


def _columns_of(step, part, low, high):
    """Columns low:high of a step's y (part 0) or zf (part 1)."""
    return step[part][:, low:high]


def _chain_groups(channel_chunks, chains):
    """Adjacent channel chunks gathered into at most `chains` groups of
    near-equal count, as index ranges."""
    count = len(channel_chunks)  # dask gives every axis one chunk at least
    groups = min(count, chains)
    bounds = (np.arange(groups + 1) * count) // groups
    return [range(low, high) for low, high in zip(bounds[:-1], bounds[1:])]


def _chained(k, v, signal, state, chains, m, dtypes, token):
    """(y, zf) of an IIR lattice-ladder over the 2-d signal (time along axis
    0) from state (numpy, dask or None), as chains of steps along time.

    A chain takes a group of adjacent channel chunks, filtered side by side
    in one call (which runs channels side by side, nearly half as fast again
    as one at a time), one block of the group's columns a step. The next
    step takes its state from the step before's result itself, which holds
    that step's output too: the scheduler, loath to move that, keeps a
    chain on one worker, so the chains stay spread over the workers.
    """
    time_chunks, channel_chunks = signal.chunks
    columns = chunk_ranges(channel_chunks)
    groups = _chain_groups(channel_chunks, chains)
    group_columns = [slice(columns[g[0]].start, columns[g[-1]].stop) for g in groups]
    blocks, read = _blocks_of(signal, chunk_ranges(time_chunks), group_columns)
    step, y_name, zf_name = (f"{part}-{token}" for part in ("lattice-step", "lattice-y", "lattice-zf"))
    dependencies = [blocks]
    if isinstance(state, da.Array):
        state = state.rechunk(((m,), tuple(c.stop - c.start for c in group_columns)))
        dependencies.append(state)
    steps, y_layer, zf_layer = {}, {}, {}
    for g, (group, span) in enumerate(zip(groups, group_columns)):
        initial = None if state is None else (state.name, 0, g) if isinstance(state, da.Array) else state[:, span]
        for i in range(len(time_chunks)):
            steps[(step, i, g)] = (_filter_chunk, k, v, (blocks.name, i, g), (_state_of, (step, i - 1, g)) if i else initial)
        for j in group:
            low, high = columns[j].start - span.start, columns[j].stop - span.start
            for i in range(len(time_chunks)):
                y_layer[(y_name, i, j)] = (_columns_of, (step, i, g), 0, low, high)
            zf_layer[(zf_name, 0, j)] = (_columns_of, (step, len(time_chunks) - 1, g), 1, low, high)
    if read:
        # Each read folded into its step, so that blocks are read as the chains
        # reach them, not all ahead. dask's blockwise fusion cannot do this for a
        # step that also waits on the step before it, and its linear fuse leaves
        # such a step's read a task of its own; dask.optimization.inline does it.
        graph = {**steps, **dict(blocks.__dask_graph__())}
        reads = [key for row in blocks.__dask_keys__() for key in row]
        steps = {key: task for key, task in inline(graph, keys=reads, inline_constants=False).items()
                 if key in steps}
        dependencies = dependencies[1:]
    graph = HighLevelGraph.from_collections(step, steps, dependencies=dependencies)
    graph = HighLevelGraph({**graph.layers, y_name: y_layer, zf_name: zf_layer},
                           {**graph.dependencies, y_name: {step}, zf_name: {step}})
    y_dtype, zf_dtype = dtypes
    y = da.Array(graph, y_name, chunks=signal.chunks, dtype=y_dtype, meta=np.empty((0, 0), y_dtype))
    zf = da.Array(graph, zf_name, chunks=((m,), channel_chunks), dtype=zf_dtype, meta=np.empty((0, 0), zf_dtype))
    return y, zf


def _restarted(window, state=None, *, k, drops=None, zero_state=None, block_id=None):
    """y of the time chunk whose window (the chunk and the samples
    restarting it) this is, its first drops[i] samples left out; without
    drops, the state the window ends in. zero_state (M, dtype) gives the
    restart's zero state, else state is the caller's."""
    if zero_state is not None:
        state = np.zeros((zero_state[0], window.shape[1]), zero_state[1])
    y, zf = _filter_in_memory(k, window, None, zi=state, axis=0)
    return zf if drops is None else y[drops[block_id[0]]:]


def _restarted_fir(k, signal, state, m, dtypes, token):
    """(y, zf) of an FIR lattice over the 2-d signal (time along axis 0)
    from state (numpy, dask or None): each time chunk, and zf from the last
    M samples, restarted from zero state M samples early, or from the start
    with state where fewer than M samples precede it (see _restart_is_exact);
    the restart's zero state has the chained state's type."""
    time_chunks, channel_chunks = signal.chunks
    y_dtype, zf_dtype = dtypes
    columns = chunk_ranges(channel_chunks)
    if state is not None:
        state = state.rechunk(((m,), channel_chunks)) if isinstance(state, da.Array) else \
            da.from_array(state, chunks=((m,), channel_chunks))
    chunks = chunk_ranges(time_chunks)
    n = signal.shape[0]
    y_parts, zf = [], None
    for name, outputs, dtype in (("lattice-step", chunks, y_dtype), ("lattice-zf", [slice(n, n)], zf_dtype)):
        windows = [slice(max(0, r.start - m), r.stop) for r in outputs]
        firsts = sum(w.start == 0 for w in windows)
        for from_start, part in ((True, slice(0, firsts)), (False, slice(firsts, None))):
            if not windows[part]:
                continue
            blocks, _ = _blocks_of(signal, windows[part], columns)
            inputs = (blocks, state) if from_start and state is not None else (blocks,)
            options = {} if from_start else {"zero_state": (m, zf_dtype)}
            if outputs is chunks:
                options["drops"] = tuple(r.start - w.start for r, w in zip(outputs[part], windows[part]))
                out_chunks = (tuple(r.stop - r.start for r in outputs[part]), channel_chunks)
            else:
                out_chunks = ((m,), channel_chunks)
            result = da.map_blocks(_restarted, *inputs, k=k, **options, name=f"{name}-{from_start:d}-{token}",
                                   chunks=out_chunks, dtype=dtype, meta=np.empty((0, 0), dtype))
            if outputs is chunks:
                y_parts.append(result)
            else:
                zf = result
    return (y_parts[0] if len(y_parts) == 1 else da.concatenate(y_parts, axis=0)), zf


def lattice_filter(k, x, v=None, *, zi=None, axis=-1, chains=None):
    """FIR lattice (v None) or IIR lattice-ladder over a dask array x.

    As sestet.lattice_filter: k holds the M coefficients, v the ladder taps,
    x (1-d or 2-d, chunked any way along time and channels) is filtered
    along axis, and zi (numpy or dask; zeros when None) has x's shape with
    the time axis M long, as has zf, which continues the filter as the zi
    of the next call. Returns dask arrays (y, zf) with the dtypes and the
    bits of the in-memory call on the whole of x.

    An IIR lattice-ladder runs as at most `chains` chains of steps along
    time, each taking a group of adjacent channel chunks and filtering them
    side by side; by default as many as the threads of the current
    dask.distributed Client (else the CPU count), with no more than two
    channel chunks to a chain. y and zf keep x's chunks.
    """
    x = _as_dask(x, "x")
    if x.ndim not in (1, 2):
        raise ValueError(f"x must be 1-d or 2-d, not of shape {x.shape}")
    if chains is not None and (isinstance(chains, bool) or not isinstance(chains, (int, np.integer)) or chains < 1):
        raise ValueError(f"chains must be a whole number of at least 1, not {chains!r}")
    time_axis = _axis(axis, x.ndim, "x")
    signal = x[:, None] if x.ndim == 1 else (x if time_axis == 0 else x.T)
    # One in-memory call on two samples of every channel checks k, v and zi
    # against x and gives the result's dtypes, before anything is computed.
    probe_shape = x.shape[:time_axis] + (2,) + x.shape[time_axis + 1:]
    probe_state = None if zi is None else np.zeros(np.shape(zi), getattr(zi, "dtype", np.float64))
    probe_y, probe_zf = _filter_in_memory(k, np.zeros(probe_shape, x.dtype), v, zi=probe_state, axis=axis)
    k = np.asarray(k)
    v = None if v is None else np.asarray(v)
    state = None
    if zi is not None:
        state = zi[:, None] if x.ndim == 1 else (zi if time_axis == 0 else zi.T)
        state = state if isinstance(state, da.Array) else np.asarray(state)
    m, dtypes = probe_zf.shape[time_axis], (probe_y.dtype, probe_zf.dtype)
    token = tokenize(k, v, signal, zi, "sestet-lattice-filter")
    if _restart_is_exact(v):
        y, zf = _restarted_fir(k, signal, state, m, dtypes, token)
    else:
        if chains is None:
            # Two channels side by side already run nearly as fast as eight, and
            # no step should hold more than two chunks of the caller's size.
            chains = max(_default_threads(), (len(signal.chunks[1]) + 1) // 2)
        y, zf = _chained(k, v, signal, state, int(chains), m, dtypes, token)
    if x.ndim == 1:
        return y[:, 0], zf[:, 0]
    return (y, zf) if time_axis == 0 else (y.T, zf.T)


# --- dft_bins, shortest_period ---------------------------------------------

def _whole_along(x, axis, what):
    if x.numblocks[axis] != 1:
        raise ValueError(f"{what}: x is split along axis {axis} into chunks {x.chunks[axis]}; each "
                         f"sequence must lie in one chunk (x.rechunk({{{axis}: -1}}))")


def dft_bins(x, bins, *, axis=0):
    """DFT values at the given bins of every block of a dask array x.

    A 1-d x is one block; a 2-d x is a batch of blocks running along axis,
    which must lie in one chunk, chunked any way across blocks. Returns a
    dask array with axis replaced by the bins: the in-memory sestet
    dft_bins bits.
    """
    x = _as_dask(x, "x")
    if x.ndim not in (1, 2):
        raise ValueError(f"x must be 1-d or 2-d, not of shape {x.shape}")
    axis = _axis(axis, x.ndim, "x")
    _whole_along(x, axis, "dft_bins")
    bins = np.asarray(bins)
    probe = _dft_bins_in_memory(np.zeros(x.shape[axis], x.dtype), bins)
    chunks = list(x.chunks)
    chunks[axis] = (probe.shape[0],)
    return da.map_blocks(_dft_bins_in_memory, x, bins, axis=axis, chunks=tuple(chunks),
                         dtype=probe.dtype, meta=np.empty((0,) * x.ndim, probe.dtype))


def _period_and_count(x, axis, dtype):
    period, count = _periods_in_memory(x, axis=axis)
    return np.stack([np.asarray(period, dtype), np.asarray(count, dtype)])


def shortest_period(x, *, axis=0):
    """(period, count) of every sequence along axis of a dask array x.

    Each sequence must lie in one chunk; x is chunked any way across them.
    Returns dask arrays with axis removed: the in-memory sestet
    shortest_period bits.
    """
    x = _as_dask(x, "x")
    axis = _axis(axis, x.ndim, "x")
    _whole_along(x, axis, "shortest_period")
    probe_period, probe_count = _periods_in_memory(np.zeros(2, x.dtype))
    dtype = np.result_type(probe_period, probe_count)
    stacked = da.map_blocks(_period_and_count, x, axis, dtype, drop_axis=axis, new_axis=0,
                            chunks=((2,),) + tuple(c for a, c in enumerate(x.chunks) if a != axis),
                            dtype=dtype, meta=np.empty((0,) * x.ndim, dtype))
    return (stacked[0].astype(np.asarray(probe_period).dtype),
            stacked[1].astype(np.asarray(probe_count).dtype))


# --- eigvalsh_tridiagonal ---------------------------------------------------

def _default_threads():
    try:
        from distributed import get_client
        return max(1, sum(get_client().nthreads().values()))
    except (ImportError, ValueError):
        return os.cpu_count() or 1


def _eigen_piece(d, e, first, last, tol):
    return _kernels.eigvalsh_piece(d, e, first, last, tol)


def _joined_pieces(d, e, first, last, tol, *pieces):
    """The pieces' values when specbisect's check over the union of their
    points says they are the one call's; else the range searched as one."""
    points = np.concatenate([piece[1] for piece in pieces])
    counts = np.concatenate([piece[2] for piece in pieces])
    if _kernels.eigvalsh_pieces_agree(points, counts):
        return np.concatenate([piece[0] for piece in pieces])
    return _eigenvalues_in_memory(d, e, "i", (first, last), tol=tol)


def _values_by_value(d, e, select_range, tol):
    return _eigenvalues_in_memory(d, e, "v", select_range, tol=tol)


def eigvalsh_tridiagonal(d, e, select="a", select_range=None, *, tol=None, pieces=None):
    """Eigenvalues of the symmetric tridiagonal matrix (d, e), the index
    range split into pieces searched by separate tasks.

    As sestet.eigvalsh_tridiagonal, with the same arguments (e has n-1
    values; select 'a', 'i' with the 0-based inclusive select_range=(lo, hi),
    or 'v', in any of scipy's spellings), with d and e numpy or dask arrays.
    pieces (the tasks the index range is cut into, by specbisect's schedule)
    defaults to the threads of the current dask.distributed Client (else the
    CPU count); a 'v' range is one task.
    Returns a 1-d dask array with the bits of the in-memory call: a last
    task takes the pieces' values only when their Sturm counts bear the
    split out, as the in-memory call does with its threads, and otherwise
    searches the range again as one.
    """
    from dask import delayed

    shape_d, shape_e = np.shape(d), np.shape(e)
    if len(shape_d) != 1 or shape_d[0] < 1:
        raise ValueError(f"d must be a non-empty 1-d array, not of shape {shape_d}")
    n = shape_d[0]
    if shape_e != (n - 1,):
        raise ValueError(f"e must have shape ({n - 1},) for a d of {n} values, not {shape_e}")
    for name, values in (("d", d), ("e", e)):
        if not isinstance(values, da.Array) and not np.all(np.isfinite(values)):
            raise ValueError(f"{name} must hold finite values")
    dtype = _eigenvalues_in_memory(np.zeros(2, getattr(d, "dtype", None) or np.asarray(d).dtype),
                                   np.zeros(1, getattr(e, "dtype", None) or np.asarray(e).dtype)).dtype
    d_task = delayed(d.rechunk(-1) if isinstance(d, da.Array) else np.asarray(d), pure=True)
    e_task = delayed(e.rechunk(-1) if isinstance(e, da.Array) else np.asarray(e), pure=True)
    mode, select_range, tol = _selection(select, select_range, tol)
    if mode == "v":
        values = delayed(_values_by_value, pure=True)(d_task, e_task, select_range, tol)
        return da.from_delayed(values, shape=(np.nan,), dtype=dtype)
    first, last = select_range[0], n - 1 if select_range[1] is None else select_range[1]
    if not 0 <= first <= last < n:
        raise ValueError(f"select_range must be (lo, hi) with 0 <= lo <= hi < len(d) = {n}, "
                         f"not ({first}, {last})")
    count = last - first + 1
    if pieces is None:
        pieces = _default_threads()
    sizes = _kernels.eigvalsh_piece_sizes(count, pieces)
    tops = last - np.concatenate([[0], np.cumsum(sizes)[:-1]])
    parts = [delayed(_eigen_piece, pure=True)(d_task, e_task, int(top) - size + 1, int(top), tol)
             for top, size in zip(tops, sizes)][::-1]
    values = delayed(_joined_pieces, pure=True)(d_task, e_task, first, last, tol, *parts)
    return da.from_delayed(values, shape=(count,), dtype=dtype)

