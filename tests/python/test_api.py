"""sestet's own behaviour: conversions, exceptions, the warning, nargout, threads, copies."""
import concurrent.futures
import os
import signal
import subprocess
import sys
import textwrap
import threading
import warnings

import numpy as np
import pytest
import scipy.sparse

import sestet
from sestet import _host
from conftest import run_child, same_bits

SINGULAR = "Matrix is singular to working precision.  Results may be inaccurate.\n"


# Data exactly representable in float32, so every dtype holds the same values.
DATA = np.arange(24, dtype=np.float64).reshape(6, 4) / 8 - 1
K = np.array([0.5, -0.25, 0.125])


class TestConversions:
    @pytest.mark.parametrize("convert", [
        pytest.param(lambda x: np.asfortranarray(x), id="float64 Fortran"),
        pytest.param(lambda x: np.ascontiguousarray(x), id="float64 C order"),
        pytest.param(lambda x: np.asfortranarray(np.repeat(x, 2, axis=1))[:, ::2], id="strided"),
        pytest.param(lambda x: x.astype(np.float32), id="float32"),
        pytest.param(lambda x: x.astype(">f8"), id="big-endian"),
        pytest.param(lambda x: x.tolist(), id="nested list"),
        pytest.param(lambda x: np.asarray(x, dtype=np.longdouble), id="long double"),
    ])
    def test_every_real_layout_gives_the_same_bits(self, convert):
        same_bits(sestet.rungstack(K, convert(DATA)), sestet.rungstack(K, np.asfortranarray(DATA)))

    @pytest.mark.parametrize("dtype", [np.int8, np.int16, np.int64, np.uint8, np.uint32, np.uint64])
    def test_integers_other_than_int32_become_doubles(self, dtype):
        x = np.array([[1, 2, 3, 1, 2, 3, 1]], dtype=dtype)
        same_bits(sestet.cyclefind(x), sestet.cyclefind(x.astype(np.float64)))

    def test_complex_values_of_any_layout_give_the_same_bits(self):
        z = DATA + 1j * DATA[::-1]
        reference = sestet.rungstack(K, np.asfortranarray(z))
        same_bits(sestet.rungstack(K, np.ascontiguousarray(z)), reference)
        same_bits(sestet.rungstack(K, z.astype(np.complex64)), reference)

    def test_shapes(self):
        f, g, zf = sestet.rungstack(0.5, np.arange(4.0))  # 1-d: a row
        assert f.shape == g.shape == (1, 4) and zf.shape == (1, 1)
        f, g, zf = sestet.rungstack(0.5, np.arange(4.0).reshape(4, 1))
        assert f.shape == (4, 1)
        assert sestet.rungstack(np.float64(0.5), 2.0, nargout=1).shape == (1, 1)  # 0-d: 1-by-1
        p, count = sestet.cyclefind(np.zeros((2, 3, 4)))
        assert p.shape == count.shape == (1, 3, 4)
        assert sestet.cyclefind(np.zeros((5, 1, 1)), nargout=1).shape == (1, 1)  # trailing 1s dropped

    def test_results_are_fortran_ordered_arrays_of_their_own(self):
        x = np.asfortranarray(DATA)
        for out in sestet.rungstack(K, x):
            assert out.flags.f_contiguous and out.flags.owndata and out.flags.writeable
        assert np.array_equal(x, DATA)  # inputs are never written

    def test_a_complex_result_stays_complex(self):
        y = sestet.binprobe([1.0, 2.0, 3.0], 1)  # bin 1 of a real signal: imaginary part 0
        assert y.dtype == np.complex128 and y.imag[0, 0] == 0
        f, g, zf = sestet.rungstack(0j, [1.0, 2.0])
        assert f.dtype == g.dtype == zf.dtype == np.complex128
        same_bits(f.real, np.array([[1.0, 2.0]]))

    def test_none_is_an_empty_array_and_str_a_char_row(self):
        same_bits(sestet.rungstack(K, DATA, "ic", None), sestet.rungstack(K, DATA))
        same_bits(sestet.rungstack(K, DATA, "any text is a flag", np.ones(3)),
                    sestet.rungstack(K, DATA, "ic", [1.0, 1.0, 1.0]))

    @pytest.mark.parametrize("call, text", [
        (lambda: sestet.cyclefind(np.array([1, 2, 1, 2], dtype=np.int32)),
         "Input sequence must be real, double-precision numbers."),
        (lambda: sestet.cyclefind(np.array([True, False])),
         "Input sequence must be real, double-precision numbers."),
        (lambda: sestet.cyclefind("abab"), "Input sequence must be real, double-precision numbers."),
        (lambda: sestet.cyclefind(scipy.sparse.csc_matrix([[1.0, 0.0, 1.0]])),
         "Input sequence must be real, double-precision numbers."),
        (lambda: sestet.equitaper(np.int32(8), 60), "Input arguments must be double-precision scalars."),
        (lambda: sestet.binprobe([1.0, 2.0], np.array([1], dtype=np.int32)),
         "Bins must be a full double-precision array."),
    ])
    def test_int32_bool_str_and_sparse_meet_the_modules_own_refusals(self, call, text):
        with pytest.raises(sestet.Refusal) as caught:
            call()
        assert str(caught.value) == text

    @pytest.mark.parametrize("value, error", [
        (np.array(["a", "b"]), TypeError),
        (np.array([object()]), TypeError),
        (np.zeros(3, dtype="datetime64[s]"), TypeError),
        (scipy.sparse.csc_matrix(np.array([[1]], dtype=np.int32)), TypeError),
    ])
    def test_what_no_host_array_can_hold_is_refused_before_the_call(self, value, error):
        with pytest.raises(error):
            sestet.cyclefind(value)

    # Python numbers skip numpy on the way in; they must arrive as the double
    # numpy would make of them. A 1-by-1 system with diagonal 1 gives x = r.
    @pytest.mark.parametrize("number", [3, -7, 2**53 + 1, 2**63 - 1, -2**63, 2**63, 2**64 - 1,
                                        1.5, -0.0, float("nan"), float("inf")])
    def test_python_numbers_arrive_as_numpy_makes_them(self, number):
        x = sestet.bandsweep(0.0, 1.0, number, 1)
        same_bits(x, np.asarray(number).astype(np.float64).reshape(1, 1))

    @pytest.mark.parametrize("value", [
        pytest.param(np.broadcast_to(1.0, (2**31,)), id="float64, 16 GiB as a copy"),
        pytest.param(np.broadcast_to(np.int16(1), (2**16, 2**16)), id="int16, 2-d"),
        pytest.param(np.broadcast_to(1 + 1j, (2**31,)), id="complex"),
        pytest.param(np.broadcast_to(1.0, (0, 2**31)), id="empty, a size beyond mwSize"),
    ])
    def test_the_size_limit_applies_before_any_copy(self, value):
        with pytest.raises(ValueError, match="2147483647"):
            sestet.cyclefind(value)

    # Every module refuses sparse input; what the host's sparse array holds
    # is the host's own test. Here: every format and kind gets to the module.
    @pytest.mark.parametrize("matrix", [
        pytest.param(scipy.sparse.csr_matrix([[1.0, 0.0, 2.0]]), id="csr"),
        pytest.param(scipy.sparse.coo_matrix(([2.5, 1.5], ([0, 0], [0, 0])), shape=(1, 2)),
                     id="duplicates"),
        pytest.param(scipy.sparse.csc_matrix(([4.0, 0.0], [0, 1], [0, 2]), shape=(2, 1)),
                     id="a stored zero"),
        pytest.param(scipy.sparse.csc_matrix([[1j, 0]]), id="complex"),
        pytest.param(scipy.sparse.csc_matrix([[True, False]]), id="bool"),
        pytest.param(scipy.sparse.csc_matrix((3, 4)), id="nothing stored"),
    ])
    def test_every_sparse_format_reaches_the_module(self, matrix):
        with pytest.raises(sestet.Refusal, match="Input sequence must be real"):
            sestet.cyclefind(matrix)

    def test_a_large_sparse_matrix_costs_memory_for_its_nonzeros_only(self):
        # Its dense form would take 1.15 GB.
        script = textwrap.dedent("""
            import numpy as np, scipy.sparse, sestet
            def peak_kib():
                with open("/proc/self/status") as f:
                    return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
            eye = scipy.sparse.eye(12000, format="csc")
            before = peak_kib()
            try:
                sestet.binprobe(eye, 1.0)
            except sestet.Refusal as refusal:
                print(refusal)
            print(peak_kib() - before)
        """)
        done = run_child([sys.executable, "-c", script],
                         env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
        assert done.returncode == 0, done.stderr
        refusal, growth = done.stdout.splitlines()
        assert refusal == "Signal must be a full double-precision array."
        assert int(growth) < 16 * 1024


class TestErrors:
    # One refused call per module, in Python and as mexcall's arguments.
    @pytest.mark.parametrize("call, arguments", [
        (lambda: sestet.rungstack([0.5]), ["rungstack", "0.5"]),
        (lambda: sestet.cyclefind(), ["cyclefind"]),
        (lambda: sestet.specbisect([1.0]), ["specbisect", "1"]),
        (lambda: sestet.bandsweep(1.0), ["bandsweep", "1"]),
        (lambda: sestet.equitaper(64), ["equitaper", "64"]),
        (lambda: sestet.binprobe(1.0), ["binprobe", "1"]),
    ], ids=lambda value: value[0] if isinstance(value, list) else "")
    def test_a_refusal_carries_the_usage_line_mexcall_prints(self, call, arguments, mexcall):
        with pytest.raises(sestet.Refusal) as caught:
            call()
        usage = [line for line in sestet._modules._HELP[arguments[0]].splitlines() if line.startswith("usage: ")]
        assert len(usage) == 1 and caught.value.__notes__ == usage
        printed = run_child([mexcall, *arguments], timeout=60)
        assert printed.stderr == f"Error: {caught.value}\n{usage[0]}\n"

    def test_a_refusal_is_a_value_error_of_our_own_with_the_exact_text(self):
        with pytest.raises(ValueError) as caught:
            sestet.rungstack([0.5, -0.3], [1, 2, 3], 5, [1, 2])
        assert type(caught.value) is sestet.Refusal
        assert caught.value.args == ("Must specify 'ic' when using initial conditions",)
        assert sestet.Refusal.__module__ == "sestet"

    @pytest.mark.parametrize("name, args, text", [
        ("rungstack", ([0.5], [1.0], [1.0, 2.0]), "Failed to allocate internal buffer."),
        ("rungstack", ([0.5j], [1.0], [1.0, 2.0]), "Failed to allocate internal buffer."),
        ("cyclefind", ([1.0, 2.0, 1.0],), "Allocation failure."),
        ("specbisect", ([1.0, 2.0], [0.0, 1.0], 1, 2), "Sorry, failed to allocate work arrays."),
        ("bandsweep", ([1.0], [2.0, 2.0], [1.0, 1.0], 2), "Sorry, failed to allocate buffer."),
        ("equitaper", (8, 60), "Failed to allocate work array"),
    ])
    def test_a_failed_allocation_is_a_memory_error_with_the_modules_text(self, name, args, text):
        with pytest.raises(MemoryError) as caught:
            _host.call(name, 1, *args, fail_allocation=1)
        assert str(caught.value) == text
        # The host reclaimed the failed call: the next one runs.
        assert _host.call(name, 1, *args) is not None

    def test_memory_running_short_is_a_memory_error_and_the_host_goes_on(self):
        # equitaper(n, r) takes n/2 doubles of scratch, then its n-double output.
        script = textwrap.dedent("""
            import resource
            import sestet
            with open("/proc/self/status") as f:
                size = next(int(line.split()[1]) for line in f if line.startswith("VmSize:"))
            limit = (size + 200 * 1024) * 1024  # 200 MB more than in use
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            for n in (30_000_000, 60_000_000):  # the output, then the scratch, too large
                try:
                    sestet.equitaper(n, 80)
                except MemoryError as error:
                    print(error)
            print(sestet.equitaper(2, 50).ravel())
        """)
        done = run_child([sys.executable, "-c", script],
                         env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
        assert done.returncode == 0, done.stderr
        assert done.stdout.splitlines() == [
            "Out of memory: the host cannot make a 30000000x1 double array.",
            "Failed to allocate work array", "[1. 1.]"]

    def test_after_a_refusal_the_next_call_runs(self):
        with pytest.raises(sestet.Refusal):
            sestet.equitaper(1, 2, 3)
        same_bits(sestet.equitaper(2, 50), np.ones((2, 1)))

    def test_an_unknown_module(self):
        with pytest.raises(ValueError, match="no module named"):
            _host.call("nosuch", 1)

    @pytest.mark.parametrize("nargout", [-1, 33, 5 * 10**7])
    def test_nargout_outside_0_to_32_is_refused_at_once(self, nargout):
        with pytest.raises(ValueError, match="nargout must be between 0 and 32"):
            sestet.cyclefind([1.0, 2.0], nargout=nargout)

    def test_nargout_32_reaches_the_module(self):
        with pytest.raises(sestet.Refusal, match="Too many return arguments."):
            sestet.cyclefind([1.0, 2.0], nargout=32)


class TestWarning:
    def test_the_zero_pivot_warning_is_ours_with_the_exact_text(self):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            x = sestet.bandsweep([1.0, 1.0], [0.0, 1.0, 1.0], [1.0, 2.0, 3.0], 3)
        assert [(w.category, str(w.message)) for w in caught] == [(sestet.ModuleWarning, SINGULAR)]
        assert issubclass(sestet.ModuleWarning, RuntimeWarning)
        assert caught[0].filename == __file__  # shown at the caller's line
        assert x.shape == (3, 1)  # the solve went on

    def test_an_error_filter_raises_it(self):
        with warnings.catch_warnings():
            warnings.simplefilter("error", sestet.ModuleWarning)
            with pytest.raises(sestet.ModuleWarning) as caught:
                sestet.bandsweep([], -0.0, 1.0, 1)
        assert str(caught.value) == SINGULAR

    def test_python_minus_w_error_raises_it(self):
        script = "import sestet; sestet.bandsweep([], 0.0, 1.0, 1)"
        done = run_child([sys.executable, "-W", "error", "-c", script],
                         env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
        assert done.returncode == 1
        assert "sestet.ModuleWarning: Matrix is singular to working precision." in done.stderr


class TestNargout:
    @pytest.mark.parametrize("name, args, default", [
        ("rungstack", ([0.5], [1.0, 2.0]), 3),
        ("cyclefind", ([1.0, 2.0, 1.0],), 2),
        ("specbisect", ([1.0, 2.0], [0.0, 1.0], 1, 2), 1),
        ("bandsweep", ([1.0], [2.0, 2.0], [1.0, 1.0], 2), 1),
        ("equitaper", (8, 60), 1),
        ("binprobe", ([1.0, 2.0], [1, 2]), 1),
    ])
    def test_default_is_every_output_of_the_form(self, name, args, default):
        function = getattr(sestet, name)
        result = function(*args)
        if default == 1:
            assert isinstance(result, np.ndarray)
        else:
            assert isinstance(result, tuple) and len(result) == default
            for count in range(2, default + 1):
                same_bits(function(*args, nargout=count), result[:count])
        first = result[0] if default > 1 else result
        same_bits(function(*args, nargout=1), first)
        same_bits(function(*args, nargout=0), first)  # as the host's ans

    @pytest.mark.parametrize("call, text", [
        (lambda: sestet.rungstack([0.5], [1.0], nargout=4), "Too many output arguments."),
        (lambda: sestet.cyclefind([1.0], nargout=3), "Too many return arguments."),
        (lambda: sestet.equitaper(8, 60, nargout=2), "Too many return arguments."),
    ])
    def test_more_than_the_module_gives_is_its_refusal(self, call, text):
        with pytest.raises(sestet.Refusal, match=f"^{text}$"):
            call()


def test_calls_on_many_threads_give_the_same_results_as_one_after_another():
    rng = np.random.default_rng(7)
    calls = []
    for i in range(48):
        x = rng.standard_normal((2000, 2))
        calls += [
            (sestet.rungstack, (rng.uniform(-0.9, 0.9, 5), rng.standard_normal(4), x)),
            (sestet.rungstack, (rng.uniform(-0.9, 0.9, 3) + 0.1j, x, "ic", rng.standard_normal(3))),
            (sestet.cyclefind, (np.tile(rng.standard_normal(7 + i % 5), 30),)),
            (sestet.specbisect, (rng.standard_normal(60), rng.standard_normal(60), 1, 60)),
            (sestet.bandsweep, (rng.standard_normal(99), 4 + rng.standard_normal(100), x[:100, 0], 100)),
            (sestet.equitaper, (64 + i, 50 + i)),
            (sestet.binprobe, (x, rng.uniform(1, 2000, 50))),
            (sestet.equitaper, (8, 60, 1)),  # a refusal, in between
        ]

    def run(call):
        function, args = call
        try:
            return function(*args)
        except sestet.Refusal as refusal:
            return str(refusal)

    serial = [run(call) for call in calls]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        threaded = list(pool.map(run, calls, timeout=300))
    same_bits(threaded, serial)


def test_other_threads_run_python_while_a_call_computes():
    # With a switch interval longer than the test, a thread gives up the GIL
    # only where it blocks or releases it: the main thread gets to mark the
    # flag before the call ends only if the call released the GIL.
    x = np.ones(4_000_000)
    k = np.full(75, 0.5)  # long enough for any scheduler to run the main thread meanwhile
    started = threading.Event()
    marked = []
    seen = []

    def work():
        started.set()
        sestet.rungstack(k, x)
        seen.append(bool(marked))

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        worker = threading.Thread(target=work)
        worker.start()
        assert started.wait(300), "the calling thread never started"
        marked.append(True)
        worker.join(300)
        assert not worker.is_alive(), "hung: a call on another thread still running after 300 s"
    finally:
        sys.setswitchinterval(interval)
    assert seen == [True]


# A call of a few seconds, interrupted soon after it starts: the
# KeyboardInterrupt comes at once, not when the call ends, and the call,
# running on, releases its inputs when it ends.
INTERRUPT_SCRIPT = textwrap.dedent("""
    import os, signal, threading, time, weakref
    import numpy as np
    import sestet

    n = 6000
    d = np.random.default_rng(1).standard_normal(n)
    e = np.random.default_rng(2).standard_normal(n)
    inputs = weakref.ref(d)
    threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT)).start()
    start = time.monotonic()
    try:
        sestet.specbisect(d, e, 1, n)
        print("finished")
    except KeyboardInterrupt as interrupt:
        print(time.monotonic() - start)
        print(interrupt.__notes__[0])
    # A long call meanwhile waits for it to end, then runs.
    print(sestet.rungstack([0.5], np.ones(5000), nargout=1)[0, -1])
    del d, e
    while inputs() is not None and time.monotonic() - start < 600:
        time.sleep(0.05)
    print(inputs() is None)
    print(time.monotonic() - start)
    print(sestet.specbisect([2.0, 2.0], [0.0, -1.0], 1, 2).ravel())
""")


def test_ctrl_c_interrupts_a_long_call_at_once_and_the_call_releases_its_inputs_when_it_ends():
    done = run_child([sys.executable, "-c", INTERRUPT_SCRIPT],
                     env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert done.returncode == 0, done.stderr
    waited, note, meanwhile, released, ended, after = done.stdout.splitlines()
    assert float(waited) < float(ended)  # the caller went on long before the call ended
    assert note.startswith("specbisect was interrupted, but a module cannot stop mid-call")
    assert meanwhile == "1.5"
    assert released == "True"
    assert after == "[1. 3.]"


# Calls interrupted one after another. The first runs on in the background,
# for minutes (the process's exit ends it), holding its input; each next one,
# waiting for it, is interrupted before it starts, and so holds nothing. With
# a switch interval longer than the test, the interrupter runs only where a
# call releases the GIL, so each SIGINT comes inside a call. The extension's
# threads are those the process gained.
REPEATED_INTERRUPT_SCRIPT = textwrap.dedent("""
    import os, signal, sys, threading, weakref
    import numpy as np
    import sestet

    def threads():
        return len(os.listdir("/proc/self/task"))

    n = 60000
    d = np.random.default_rng(1).standard_normal(n)
    e = np.random.default_rng(2).standard_normal(n)
    calling = threading.Event()

    def interrupter():
        while True:
            calling.wait()
            calling.clear()
            os.kill(os.getpid(), signal.SIGINT)

    threading.Thread(target=interrupter, daemon=True).start()
    sys.setswitchinterval(1000)
    before = threads()
    most = 0
    for _ in range(4):
        x = d.copy()
        held = weakref.ref(x)
        calling.set()
        try:
            sestet.specbisect(x, e, 1, n)
            print("finished")
        except KeyboardInterrupt as interrupt:
            print(interrupt.__notes__[0])
        del x
        print(held() is not None)
        most = max(most, threads() - before)
    print(most)
""")


def test_calls_interrupted_one_after_another_leave_one_call_computing():
    try:
        done = subprocess.run([sys.executable, "-c", REPEATED_INTERRUPT_SCRIPT], capture_output=True,
                              text=True, env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
                              timeout=120)
    except subprocess.TimeoutExpired as expired:
        pytest.fail(f"the calls interrupted one after another hung; output so far: {expired.stdout!r}")
    assert done.returncode == 0, done.stderr
    *rounds, most = done.stdout.splitlines()
    assert most == "1"
    notes, held = rounds[0::2], rounds[1::2]
    assert notes[0].startswith("specbisect was interrupted, but a module cannot stop mid-call")
    assert notes[1:] == ["specbisect was interrupted while it waited for an earlier interrupted call "
                         "to end; it was not started."] * 3
    assert held == ["True", "False", "False", "False"]


# The kept thread that runs long calls does not come along into a forked
# child (as multiprocessing's workers are made): the child's long call gets
# one of its own. The child's alarm ends it should it hang, and the parent
# prints how it ended.
FORK_SCRIPT = textwrap.dedent("""
    import os, signal
    import numpy as np
    import sestet

    x = np.ones(5000)
    print(sestet.rungstack([0.5], x, nargout=1)[0, -1], flush=True)
    child = os.fork()
    if child == 0:
        signal.alarm(30)
        print(sestet.rungstack([0.5], 2 * x, nargout=1)[0, -1], flush=True)
        os._exit(0)
    print(os.waitstatus_to_exitcode(os.waitpid(child, 0)[1]))
""")


def test_a_forked_child_makes_long_calls_as_its_parent_does():
    try:
        done = subprocess.run([sys.executable, "-c", FORK_SCRIPT], capture_output=True, text=True,
                              env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)), timeout=60)
    except subprocess.TimeoutExpired as expired:
        pytest.fail(f"the parent of a forked child making a long call hung; output so far: {expired.stdout!r}")
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[-1] != str(-signal.SIGALRM), "a long call in a forked child hung until the child's alarm"
    assert lines == ["1.5", "3.0", "0"]


# Peak memory of a process around one call with a 10^6-sample input: a copy
# of the input would add its 8 MB. Writing 5 to clear_refs resets the peak
# (VmHWM) to the memory in use.
NO_COPY_SCRIPT = textwrap.dedent("""
    import sys
    import numpy as np
    import sestet

    def peak_kib():
        with open("/proc/self/status") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))

    x = np.zeros((1000, 1000), order=sys.argv[1])
    x += 0.5  # every page touched before the call
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    before = peak_kib()
    y = sestet.binprobe(x, [1, 2.5])
    after = peak_kib()
    assert y[0, 0] == 500000
    print(after - before)
""")


def peak_growth_kib(order):
    done = run_child([sys.executable, "-c", NO_COPY_SCRIPT, order],
                     env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert done.returncode == 0, done.stderr
    return int(done.stdout)


def test_a_fortran_ordered_million_sample_input_is_not_copied():
    assert peak_growth_kib("F") < 2048
    # The measure sees a copy: a C-ordered matrix is converted once.
    assert peak_growth_kib("C") > 6144
