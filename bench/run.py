#!/usr/bin/python3
"""Runs every benchmark program and prints one table.

In order: the data check (bench_calls --data against peers.py --data), the
call benchmark, every build/bin/*_kernels program found, accurate_bench.py
(dft_bins' methods against scipy.signal.zoom_fft, when the Python package is
built), and the peers twice:
as a user runs them, and with malloc told to keep and reuse freed blocks
(GLIBC_TUNABLES), so that neither side pays for page faults of fresh memory.
OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE are unset for the peers' commands only
(the Python benchmarks' among them: each runs its peers in its own process).
Then, where the build made the sestet package, the Python benchmarks of
PYTHON_BENCHMARKS, each against its peers in one process, each as a table of
its own, each headed with the processor and the CPUs the run may use.

    run.py [--build-dir DIR] [--quick | --full] [--markdown] [--no-peers]

By default the whole run takes under 10 minutes on two cores; --full runs
eigen_bench.py at its full size instead (the 10^4 smallest eigenvalues of
order 10^6: 12 minutes on two free cores, half an hour on a busy machine).

Times per element are medians of the timed calls divided by the job's element
count; the ratios are peer time / our time, so above 1 means we are faster.
"""
import argparse
import datetime
import glob
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TUNABLES = "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=1073741824"
PATHS = ("call", "kernel", "plain", "peer", "peer-nofault", "peer-extrapolated")


class Results:
    def __init__(self):
        self.rows = {}       # (module, job, size) -> {path: (seconds, elements)}
        self.order = []      # keys in the order first seen
        self.peers = {}      # (module, job) -> peer name
        self.skipped = {}    # (module, job, size) -> {path: why}
        self.notes = []
        self.info = {}
        self.problems = []
        self.faults = {}     # path -> (most minor page faults per call, at which key)

    def key(self, module, job, size):
        key = (module, job, size)
        if key not in self.rows:
            self.rows[key] = {}
            self.skipped[key] = {}
            self.order.append(key)
        return key

    def read(self, program, text):
        for line in text.splitlines():
            fields = line.split("\t")
            kind = fields[0]
            if kind == "ROW" and len(fields) == 7:
                key = self.key(*fields[1:4])
                path = fields[4]
                if path in self.rows[key]:
                    self.problems.append(f"{program}: a second {path} row for {' '.join(key)}")
                self.rows[key][path] = (float(fields[5]), float(fields[6]))
            elif kind == "PEER" and len(fields) == 4:
                self.peers[(fields[1], fields[2])] = fields[3]
            elif kind == "SKIP" and len(fields) == 6:
                self.skipped[self.key(*fields[1:4])][fields[4]] = fields[5]
            elif kind == "FAULTS" and len(fields) == 6:
                count = float(fields[5])
                if count >= self.faults.get(fields[4], (-1.0, None))[0]:
                    self.faults[fields[4]] = (count, " ".join(fields[1:4]))
            elif kind == "NOTE" and len(fields) == 2:
                if fields[1] not in self.notes:
                    self.notes.append(fields[1])
            elif kind == "INFO" and len(fields) == 3:
                self.info[fields[1]] = fields[2]


def run(command, env=None, timeout=None):
    """Output of a program, or None (with the reason on stderr) when it fails."""
    name = os.path.basename(command[1] if command[0] == sys.executable else command[0])
    try:
        done = subprocess.run(command, env=env, timeout=timeout, capture_output=True, text=True)
    except subprocess.TimeoutExpired:
        print(f"run.py: {name} took longer than {timeout} s", file=sys.stderr)
        return None
    if done.returncode != 0:
        print(f"run.py: {name} failed ({done.returncode}): {done.stderr.strip()}", file=sys.stderr)
        return None
    return done.stdout


def check_data(calls, peers, python):
    """Every array peers.py regenerates must be the bench's, bit for bit."""
    ours = run([calls, "--data"])
    theirs = run([python, peers, "--data"])
    if ours is None or theirs is None:
        return "the data check did not run"
    expected = {}
    for line in ours.splitlines():
        fields = line.split("\t")
        expected[fields[1]] = fields[2:]
    regenerated = [line.split("\t") for line in theirs.splitlines() if line.startswith("DATA")]
    wrong = [fields[1] for fields in regenerated if expected.get(fields[1]) != fields[2:]]
    if wrong:
        return f"peers.py regenerates different data for uniform({'), uniform('.join(wrong)})"
    print(f"data: the {len(regenerated)} arrays peers.py uses are the benchmark's, bit for bit",
          file=sys.stderr, flush=True)
    return None


def per_element(seconds, elements):
    value = seconds / elements
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9)):
        if value >= scale or unit == "ns":
            return f"{value / scale:.3g} {unit}"


def ratio(numerator, denominator):
    value = numerator / denominator
    return f"{value:,.0f}" if value >= 100 else f"{value:.3g}"


def table(results):
    header = ["module", "job", "size", "ours: call", "ours: kernel", "plain kernel", "peer",
              "peer time", "peer, no faults", "peer/call", "peer/kernel, no faults"]
    lines = []
    marks = set()
    for key in results.order:
        rows, skipped = results.rows[key], results.skipped[key]
        if not rows and not skipped:
            continue
        module, job, size = key

        def cell(path):
            if path in rows:
                return per_element(*rows[path])
            return "not run" if path in skipped else "-"

        ours_call = rows.get("call")
        ours_fast = rows.get("kernel")
        fast_mark = ""
        if ours_fast is None and ours_call is not None:
            ours_fast, fast_mark = ours_call, " †"  # no kernel row: the call stands in
        peer = rows.get("peer")
        peer_nofault = rows.get("peer-nofault")
        approx = ""
        if "peer-extrapolated" in rows:
            peer = peer_nofault = rows["peer-extrapolated"]
            approx = "≈ "
            marks.add("extrapolated")
        peer_cell = approx + per_element(*peer) if peer else "-"
        nofault_cell = approx + per_element(*peer_nofault) if peer_nofault else "-"
        with_alloc = approx + ratio(peer[0], ours_call[0]) if peer and ours_call else "-"
        without = (approx + ratio(peer_nofault[0], ours_fast[0]) + fast_mark
                   if peer_nofault and ours_fast else "-")
        if fast_mark and peer_nofault:
            marks.add("call")
        name = results.peers.get((module, job), "-")
        if approx:
            name += " (extrapolated)"
        lines.append([module, job, size, cell("call"), cell("kernel"), cell("plain"), name,
                      peer_cell, nofault_cell, with_alloc, without])
    return header, lines, marks


def footnotes(results, marks):
    notes = ["Times are per element (sample, bin times sample, eigenvalue, window value, "
             "sequence value); ratios are peer time / our time, above 1 means we are faster.",
             "peer/call: both with their allocations (our call through the strict host); "
             "peer/kernel: our kernel on preallocated buffers against the peer with "
             f"GLIBC_TUNABLES={TUNABLES}, page faults left out of both."]
    if "call" in marks:
        notes.append("†: no kernel row for this job in this run; the call stands in for it.")
    if "extrapolated" in marks:
        notes.append("≈: the peer was too slow to run at this size; scaled from smaller sizes "
                     "as the note below says.")
    for path, label in (("peer", "as a user runs them"), ("peer-nofault", "with the tunables")):
        if path in results.faults:
            count, where = results.faults[path]
            notes.append(f"Peers {label}: at most {count:g} minor page faults per call ({where}).")
    for key in results.order:
        for path, why in results.skipped[key].items():
            notes.append(f"not run: {' '.join(key)} {path}: {why}.")
    notes.extend(results.notes)
    notes.extend(results.problems)
    return notes


def render_text(header, lines):
    widths = [max(len(row[i]) for row in [header] + lines) for i in range(len(header))]
    out = []
    for n, row in enumerate([header] + lines):
        out.append("  ".join(cell.ljust(widths[i]) if i < 3 or i == 6 else cell.rjust(widths[i])
                             for i, cell in enumerate(row)).rstrip())
        if n == 0:
            out.append("  ".join("-" * w for w in widths))
    return "\n".join(out)


def render_markdown(header, lines):
    out = ["| " + " | ".join(header) + " |",
           "|" + "|".join("---" if i < 3 or i == 6 else "---:" for i in range(len(header))) + "|"]
    out += ["| " + " | ".join(row) + " |" for row in lines]
    return "\n".join(out)


def machine():
    """The processor's model and the CPUs this run may use, which a pinned
    run (taskset) has fewer of than the machine."""
    model, cpus = "unknown", os.cpu_count()
    try:
        for line in subprocess.run(["lscpu"], capture_output=True, text=True, timeout=30).stdout.splitlines():
            name, _, value = line.partition(":")
            if name.strip() == "Model name":
                model = value.strip()
    except (OSError, subprocess.TimeoutExpired):
        pass
    usable = len(os.sched_getaffinity(0))
    return f"{model}, {usable} of {cpus} CPUs" if usable != cpus else f"{model}, {cpus} CPUs"



# The Python benchmark scripts, in the order they run, with their tables' titles.
PYTHON_BENCHMARKS = (
    ("python_bench.py", "Python, one process: peer time / ours, above 1 when we are faster"),
    ("python_calls.py", "Python, one process: the host forms' fixed cost against the peers"),
    # Eigenvalues on threads (under a minute on two cores; with --full, 12 minutes).
    ("eigen_bench.py", "Python, eigenvalues on threads, one process"),
    ("dask_bench.py", "sestet.dask on a local cluster of worker processes"),
)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(os.path.dirname(HERE), "build"))
    parser.add_argument("--quick", action="store_true", help="smoke run: smallest sizes only")
    parser.add_argument("--full", action="store_true",
                        help="the eigenvalue job at its full size (about half an hour)")
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    parser.add_argument("--no-peers", action="store_true", help="leave peers.py out")
    args = parser.parse_args()
    if args.quick and args.full:
        parser.error("--quick and --full exclude each other")

    bin_dir = os.path.join(args.build_dir, "bin")
    calls = os.path.join(bin_dir, "bench_calls")
    peers = os.path.join(HERE, "peers.py")
    python = sys.executable or "/usr/bin/python3"
    quick = ["--quick"] if args.quick else []
    # A smoke run must stay short even when a program does not know --quick.
    timeout = 30 if args.quick else None
    results = Results()
    failed = []

    if not args.no_peers:
        problem = check_data(calls, peers, python)
        if problem:
            print(f"run.py: {problem}", file=sys.stderr)
            return 1

    programs = [[calls] + quick]
    programs += [[path] + quick for path in sorted(glob.glob(os.path.join(bin_dir, "*_kernels")))
                 if os.access(path, os.X_OK)]
    env = dict(os.environ)
    if args.quick:
        env["BENCH_QUICK"] = "1"
    for command in programs:
        print(f"running {os.path.basename(command[0])}", file=sys.stderr, flush=True)
        output = run(command, env=env, timeout=timeout)
        if output is None:
            failed.append(os.path.basename(command[0]))
        else:
            results.read(os.path.basename(command[0]), output)

    if not args.no_peers:
        peer_env = {k: v for k, v in env.items()
                    if k not in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE", "GLIBC_TUNABLES")}
        package = os.path.join(args.build_dir, "python")
        if os.path.isdir(os.path.join(package, "sestet")):
            print("running accurate_bench.py", file=sys.stderr, flush=True)
            output = run([python, os.path.join(HERE, "accurate_bench.py"), "--package", package]
                         + quick, env=peer_env, timeout=timeout)
            if output is None:
                failed.append("accurate_bench.py")
            else:
                results.read("accurate_bench.py", output)
        for path, extra in (("peer", {}), ("peer-nofault", {"GLIBC_TUNABLES": TUNABLES})):
            print(f"running peers.py --path {path}", file=sys.stderr, flush=True)
            output = run([python, peers, "--path", path] + quick, env={**peer_env, **extra},
                         timeout=timeout)
            if output is None:
                failed.append(f"peers.py --path {path}")
            else:
                results.read("peers.py", output)

    header, lines, marks = table(results)
    where = machine()
    print(f"Benchmarks, {datetime.date.today().isoformat()}, {where}"
          + (" (quick smoke run)" if args.quick else ""))
    if "blas" in results.info:
        print(f"BLAS for the peers: {results.info['blas']}")
    if "legend" in results.info:
        print(f"Peers: {results.info['legend']}.")
    if "numpy" in results.info:
        print(f"Versions: {results.info['numpy'].split(', GLIBC')[0]}")
    print()
    print(render_markdown(header, lines) if args.markdown else render_text(header, lines))
    print()
    for note in footnotes(results, marks):
        print(("- " if args.markdown else "") + note)

    # The Python benchmarks, each a table of its own, one process each, run
    # where the build made the sestet package; they run peers, so without
    # the OpenBLAS settings.
    package = os.path.join(args.build_dir, "python")
    python_env = {k: v for k, v in env.items() if k not in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")}
    if os.path.isdir(os.path.join(package, "sestet")):
        for script, title in PYTHON_BENCHMARKS:
            print(f"running {script}", file=sys.stderr, flush=True)
            full = ["--full"] if args.full and script == "eigen_bench.py" else []
            output = run([python, os.path.join(HERE, script), "--package", package] + quick + full
                         + (["--markdown"] if args.markdown else []),
                         env={**python_env, "PYTHONPATH": package}, timeout=timeout and 120)
            if output is None:
                failed.append(script)
            else:
                print(f"\n{title}; {where}\n")
                print(output.rstrip())
    if failed:
        print(f"run.py: failed: {', '.join(failed)}", file=sys.stderr)
        return 1
    if not lines:
        print("run.py: no rows", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
