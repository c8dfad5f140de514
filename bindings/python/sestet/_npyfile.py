"""1-d and 2-d .npy files as dask arrays, each block read or written by
its own task with plain file calls.

    from_npy(path, chunks), to_npy(path, array, order="C")
    regions(array, rows, columns)  a from_npy array's values in other blocks, or None
    files_read_by(array)           the files from_npy reads for an array's graph
    chunk_ranges(chunks)           the slices that chunk sizes along an axis cover

from_npy's reads are a Blockwise layer, which dask fuses into a following
blockwise map, so each block is read by the task that uses it. regions
reads the same file in blocks of the caller's choosing (overlapping rows,
several chunks' columns), a block at a read, for a job whose blocks are
not the array's chunks.
"""

import errno
import math
import os
import secrets
import stat
import weakref
from typing import NamedTuple

import numpy as np

import dask
import dask.array as da
from dask.base import tokenize
from dask.blockwise import BlockwiseDepDict, blockwise
from dask.highlevelgraph import HighLevelGraph
from dask.optimization import SubgraphCallable

__all__ = ["from_npy", "to_npy", "regions", "files_read_by", "chunk_ranges", "Layout"]

# Rows of a C-ordered file are read (or mapped) this many bytes at a time.
_PIECE_BYTES = 1 << 24

# Writes go out this many bytes a call: one call of many megabytes into
# the page cache took four times as long (measured), and writes to one
# file from several workers take turns.
_WRITE_BYTES = 1 << 18

_LAYER_PREFIX = "from-npy-"


class Layout(NamedTuple):
    """Where a file's array lies: 1-d arrays count as Fortran-ordered (one column)."""
    shape: tuple
    dtype: np.dtype
    fortran_order: bool
    offset: int


# --- reading -------------------------------------------------------------------

def _header_reader(version):
    """numpy's public header readers where there is one for the version
    (1.0 and 2.0); its private one for later versions, if it has one."""
    public = {(1, 0): np.lib.format.read_array_header_1_0, (2, 0): np.lib.format.read_array_header_2_0}
    if version in public:
        return public[version]
    private = getattr(np.lib.format, "_read_array_header", None)
    if private is None:
        return None
    return lambda f: private(f, version)


def _open_regular(path):
    """The file opened for reading, refused unless it is a regular file:
    opening a FIFO for reading waits for a writer, for ever if none comes.
    Checked before the open, and again on what was opened, which cannot
    block, in case the name changed hands in between."""
    if not stat.S_ISREG(os.stat(path).st_mode):
        raise ValueError(f"{path} is not a regular file")
    f = os.fdopen(os.open(path, os.O_RDONLY | os.O_NONBLOCK), "rb", buffering=0)
    if not stat.S_ISREG(os.fstat(f.fileno()).st_mode):
        f.close()
        raise ValueError(f"{path} is not a regular file")
    return f


def _layout_of(f, path):
    """The layout of the open file of a 1-d or 2-d array of numbers, refused
    if the file is shorter than its header says (sizes in Python integers,
    which do not wrap)."""
    version = np.lib.format.read_magic(f)
    reader = _header_reader(version)
    if reader is None:
        raise ValueError(f"{path} is a .npy file of format {version[0]}.{version[1]}, "
                         f"which numpy {np.__version__} has no reader for")
    shape, fortran_order, dtype = reader(f)
    offset = f.tell()
    if len(shape) not in (1, 2) or dtype.hasobject or any(n < 0 for n in shape):
        raise ValueError(f"{path} must hold a 1-d or 2-d array of numbers, not {dtype} of shape {shape}")
    if os.fstat(f.fileno()).st_size < offset + math.prod(shape) * dtype.itemsize:
        raise ValueError(f"{path} ends before the data its header describes")
    return Layout(tuple(shape), dtype, bool(fortran_order) or len(shape) == 1, offset)


def _read_layout(path):
    with _open_regular(path) as f:
        return _layout_of(f, path)


def _as_2d(shape):
    return (shape[0], shape[1] if len(shape) == 2 else 1)


def _read_exactly(f, position, data, path):
    """Fills data from the file at position: a plain read may return
    fewer bytes, and a file cut short must not leave part of a block
    unread."""
    data = memoryview(data).cast("B")
    f.seek(position)
    done = 0
    while done < len(data):
        count = f.readinto(data[done:])
        if not count:
            raise ValueError(f"{path} ends before the data its header describes")
        done += count


def _read_block(path, expected, rows, columns):
    """Block [rows, columns] of the file by plain reads, or for some columns
    of a C-ordered file through a map of a few megabytes of its rows at a
    time, so a task holds only its block (and that stretch) in memory.
    Refused if the file's header no longer says what the graph was made
    for: the rows and columns would be other values."""
    with _open_regular(path) as f:
        layout = _layout_of(f, path)
        if layout != expected:
            raise ValueError(f"{path} has changed since its dask array was made: it holds {layout.dtype} of "
                             f"shape {layout.shape}{' in Fortran order' if layout.fortran_order else ''} "
                             f"(data at byte {layout.offset}), not {expected.dtype} of shape {expected.shape}"
                             f"{' in Fortran order' if expected.fortran_order else ''} "
                             f"(data at byte {expected.offset})")
        shape, dtype, fortran_order, offset = layout
        n, width = _as_2d(shape)
        block = np.empty((rows.stop - rows.start, columns.stop - columns.start), dtype,
                         order="F" if fortran_order else "C")
        if fortran_order:
            for j in range(block.shape[1]):
                _read_exactly(f, offset + ((columns.start + j) * n + rows.start) * dtype.itemsize, block[:, j], path)
        elif columns == slice(0, width):  # whole rows: one stretch of the file
            _read_exactly(f, offset + rows.start * width * dtype.itemsize, block.reshape(-1), path)
        else:
            # Some columns of whole rows: each stretch of rows mapped in turn
            # and its columns copied out, which takes half the time of
            # reading the rows and picking the columns from them; only one
            # stretch is mapped at a time, so the task's memory stays its
            # block's.
            step = max(1, _PIECE_BYTES // (width * dtype.itemsize))
            for low in range(0, block.shape[0], step):
                high = min(block.shape[0], low + step)
                stretch = np.memmap(f, dtype=dtype, mode="r", shape=(high - low, width),
                                    offset=offset + (rows.start + low) * width * dtype.itemsize)
                block[low:high] = stretch[:, columns]
                del stretch
    return block if len(shape) == 2 else block[:, 0]


class _Reader:
    """Reads a region (rows, columns) of the file, refused if its layout is
    no longer the one the graph was made for. The tasks of from_npy and
    regions call it, which is how files_read_by finds them."""

    def __init__(self, path, layout):
        self.path, self.layout = path, layout

    def __call__(self, region):
        return _read_block(self.path, self.layout, *region)


# The readers of the arrays from_npy made, by array name, for regions: held
# as long as an array's graph holds its reader.
_READERS = weakref.WeakValueDictionary()


def chunk_ranges(chunks):
    """The slices that chunks (sizes along an axis) cover."""
    starts = np.concatenate([[0], np.cumsum(chunks)]).astype(int)
    return [slice(int(low), int(high)) for low, high in zip(starts[:-1], starts[1:])]


def _read_array(reader, name, rows, columns, ndim):
    """The dask array whose block (a, b) is the file's rows[a] by columns[b],
    as one Blockwise layer of reads."""
    grid = [rows, columns][:ndim]
    blocks = {index: (rows[index[0]], columns[index[1]] if ndim == 2 else slice(0, 1))
              for index in np.ndindex(*(len(ranges) for ranges in grid))}
    layer = blockwise(reader, name, tuple(range(ndim)),
                      BlockwiseDepDict(blocks, numblocks=tuple(len(ranges) for ranges in grid)),
                      tuple(range(ndim)), numblocks={})
    dtype = reader.layout.dtype
    return da.Array(HighLevelGraph.from_collections(name, layer, dependencies=[]), name,
                    chunks=tuple(tuple(r.stop - r.start for r in ranges) for ranges in grid),
                    dtype=dtype, meta=np.empty((0,) * ndim, dtype))


def regions(array, rows, columns):
    """The values of a 2-d array that from_npy made, in blocks of rows[a] by
    columns[b] (lists of slices of the array; rows may overlap), each read
    from the file in one; None for any other array, whose values are
    elsewhere."""
    reader = _READERS.get(getattr(array, "name", None))
    if reader is None or array.ndim != 2:
        return None
    name = _LAYER_PREFIX + tokenize(array.name, [(r.start, r.stop) for r in rows],
                                    [(c.start, c.stop) for c in columns])
    return _read_array(reader, name, list(rows), list(columns), 2)


def _files_in(task, found):
    if isinstance(task, tuple) and task:
        if isinstance(task[0], _Reader):
            found.add(task[0].path)
            return
        if isinstance(task[0], SubgraphCallable):
            for inner in task[0].dsk.values():
                _files_in(inner, found)
    if isinstance(task, (tuple, list)):
        for part in task:
            _files_in(part, found)
    elif isinstance(task, dict):
        for part in task.values():
            _files_in(part, found)


def files_read_by(array):
    """The paths of the files that from_npy reads for a dask array (or any
    dask collection), its reads folded into other tasks included."""
    found = set()
    for task in dict(array.__dask_graph__()).values():
        _files_in(task, found)
    return found


def from_npy(path, chunks):
    """The array (1-d or 2-d) of a .npy file as a dask array of the given
    chunks. Each task reads its own block from the file, so no worker holds
    more of it than its chunks and nothing of it travels in the graph;
    every worker must see the file at the same path. Chunks of whole rows
    read a C-ordered file without waste, column chunks a Fortran-ordered
    one. Only a regular file is read, and a task refuses the file if its
    header has changed since."""
    path = str(path)
    layout = _read_layout(path)
    shape, dtype = layout.shape, layout.dtype
    chunks = da.core.normalize_chunks(chunks, shape, dtype=dtype)
    name = _LAYER_PREFIX + tokenize(path, os.path.getmtime(path), chunks, layout)
    reader = _Reader(path, layout)
    array = _read_array(reader, name, chunk_ranges(chunks[0]), chunk_ranges(chunks[1]) if len(shape) == 2 else None,
                        len(shape))
    _READERS[name] = reader
    return array


# --- writing -------------------------------------------------------------------

def _write_bytes(fd, position, data):
    """Writes all of the bytes at position by plain writes (a write may
    take fewer bytes than it is given; a full disk raises)."""
    done = 0
    while done < len(data):
        written = os.pwrite(fd, data[done:done + _WRITE_BYTES], position + done)
        if not written:
            raise OSError(errno.EIO, "a write took no bytes")
        done += written


def _write_at(fd, position, values):
    _write_bytes(fd, position, memoryview(np.ascontiguousarray(values).reshape(-1)).cast("B"))


def _write_block(fd, layout, rows, columns, value):
    if not value.size:  # an empty chunk: nothing to write, and no bytes to view
        return
    shape, dtype, fortran_order, offset = layout
    n, width = _as_2d(shape)
    if fortran_order:
        for j in range(value.shape[1]):
            _write_at(fd, offset + ((columns.start + j) * n + rows.start) * dtype.itemsize, value[:, j])
        return
    # Whole rows (to_npy gathers them), a few at a time: a block with its
    # channels contiguous (as the filters make them) is put in row order
    # piece by piece, not copied whole first.
    assert columns == slice(0, width), "a C-ordered file is written in whole rows"
    step = max(1, _WRITE_BYTES // (width * dtype.itemsize))
    for low in range(0, value.shape[0], step):
        _write_at(fd, offset + (rows.start + low) * width * dtype.itemsize, value[low:low + step])


class _BlockWriter:
    """A temporary file that da.store's tasks write block by block, by plain
    writes: a full disk raises on the task (a store into a memory map would
    kill its process by SIGBUS). Blocks side by side share no bytes."""

    def __init__(self, temporary, layout, target):
        self.temporary, self.layout, self.target = temporary, layout, target

    def __setitem__(self, index, value):
        rows = index[0]
        columns = index[1] if len(index) == 2 else slice(0, 1)
        value = np.asarray(value, self.layout.dtype).reshape(rows.stop - rows.start, columns.stop - columns.start)
        try:
            # Not created here: a task still running after the write has
            # failed and the temporary is gone must not make it again.
            fd = os.open(self.temporary, os.O_WRONLY)
            try:
                _write_block(fd, self.layout, rows, columns, value)
            finally:
                os.close(fd)
        except OSError as error:
            raise OSError(error.errno, f"{error.strerror} (writing {self.temporary})", self.target) from error


def _fsync_path(path, flags):
    fd = os.open(path, flags)
    try:
        os.fsync(fd)
    except OSError as error:
        # Some file systems cannot sync a folder, and say so.
        if not (stat.S_ISDIR(os.fstat(fd).st_mode) and error.errno in (errno.EINVAL, errno.ENOTSUP)):
            raise
    finally:
        os.close(fd)


def _commit(_stored, temporary, target):
    """The temporary, every block written, put in the target's place once
    on disk, so the target is the old file or the whole new one, after a
    crash too."""
    try:
        _fsync_path(temporary, os.O_WRONLY)
        os.replace(temporary, target)
        _fsync_path(os.path.dirname(target), os.O_RDONLY)
    except OSError as error:
        raise OSError(error.errno, f"{error.strerror} (putting {temporary} in place)", target) from error


def _new_temporary(target, shape, dtype, fortran_order):
    """A new file beside the target with the .npy header and that many
    bytes of zeros, made without writing them (a map of it flushed to disk
    took half a second for 1.5 GB); the target's permissions, if it has a
    file. Returns its path and layout."""
    folder, name = os.path.split(target)
    while True:
        temporary = os.path.join(folder, f".{name}.{secrets.token_hex(6)}.partial")
        try:
            fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
            break
        except FileExistsError:
            continue
    try:
        with os.fdopen(fd, "wb") as f:
            if os.path.exists(target):
                os.fchmod(f.fileno(), stat.S_IMODE(os.stat(target).st_mode))
            header = {"descr": np.lib.format.dtype_to_descr(dtype), "fortran_order": fortran_order, "shape": shape}
            np.lib.format.write_array_header_1_0(f, header)
            offset = f.tell()
            f.truncate(offset + math.prod(shape) * dtype.itemsize)
    except BaseException:
        os.unlink(temporary)
        raise
    return temporary, Layout(tuple(shape), dtype, fortran_order or len(shape) == 1, offset)


def _refuse_reading_target(target, path, array):
    """Refuses a target that is a file the array reads, however named: its
    blocks would read the new file, or the old one gone."""
    try:
        target_stat = os.stat(target)
    except FileNotFoundError:
        return
    for read in sorted(files_read_by(array)):
        try:
            read_stat = os.stat(read)
        except OSError:
            continue  # its read fails on its own
        if (read_stat.st_dev, read_stat.st_ino) == (target_stat.st_dev, target_stat.st_ino):
            raise ValueError(f"to_npy cannot write {path}: it is {read}, which the array reads")


def to_npy(path, array, order="C"):
    """Writes a 1-d or 2-d dask array to a .npy file, each block by the task
    that makes it, and returns the path. order="F" stores each column
    contiguously: the fast order for blocks that are column chunks, which
    order="C" first gathers into blocks of whole rows, each no larger than
    the largest block.

    The blocks go to a temporary file beside the target (through a
    symbolic link, beside the file it names), which takes the target's
    place only when every block is written and on disk: should anything
    fail, the temporary is removed, the old file is left as it was and
    the error (a full disk's OSError included, naming the target) is
    raised. A target that the array reads is refused before anything is
    computed."""
    path = str(path)
    if array.ndim not in (1, 2):
        raise ValueError(f"to_npy writes 1-d or 2-d arrays, not of shape {array.shape}")
    if order not in ("C", "F"):
        raise ValueError(f"order must be 'C' or 'F', not {order!r}")
    target = os.path.realpath(path)
    _refuse_reading_target(target, path, array)
    if order == "C" and array.ndim == 2 and array.numblocks[1] > 1:
        # Some columns of a C-ordered file's rows would take a write a row
        # (the blocks beside them write the bytes between, at the same
        # time): 128 MB in blocks of 2 of 8 columns took 7.5 s on one thread
        # and 22 s on four, whole rows 0.1 to 0.2 s (measured). So the
        # blocks are gathered into whole rows first, each no larger than
        # the largest block was.
        largest = max(array.chunks[0]) * max(array.chunks[1])
        array = array.rechunk((max(1, largest // array.shape[1]), -1))
    temporary, layout = _new_temporary(target, array.shape, np.dtype(array.dtype), order == "F")
    try:
        stored = da.store(array, _BlockWriter(temporary, layout, path), lock=False, compute=False)
        dask.delayed(_commit, pure=False)(stored, temporary, target).compute()
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise
    return path
