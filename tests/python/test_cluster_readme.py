"""The "More than one machine" lines of the guide's dask page as printed: a scheduler and two
workers started from the shell on 127.0.0.1, the client's code in a process of
its own, the file it writes against one in-memory call."""
import os
import re
import signal
import socket
import subprocess
import sys

import numpy as np
import pytest

import sestet
from conftest import run_child, same_bits

pytest.importorskip("distributed")

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = os.path.join(HERE, "..", "..", "docs", "guide", "dask.md")
PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(sestet.__file__)))

# Each step's limit; a cluster of two local workers starts in seconds. The
# scheduler and the workers run under coreutils' timeout as well, which ends
# their whole process group, so that none outlives a test killed outright.
START_SECONDS, RUN_SECONDS, STOP_SECONDS = 120, 300, 20
CLUSTER_SECONDS = 2 * START_SECONDS + RUN_SECONDS + 60


def section_blocks():
    """The section's indented blocks: (shell lines, Python code)."""
    with open(PAGE, encoding="utf-8") as f:
        text = f.read()
    start = text.index("## More than one machine\n")
    end = text.find("\n#", start + 1)                   # the next heading, or the page's end
    section = text[start:end if end >= 0 else len(text)]
    blocks = [re.sub(r"^ {4}", "", block, flags=re.M).strip("\n")
              for block in re.findall(r"(?:^ {4}.*\n(?:\n(?= {4}))?)+", section, re.M)]
    shell = [block for block in blocks if "dask scheduler" in block]
    python = [block for block in blocks if "Client(" in block]
    assert len(shell) == 1 and len(python) == 1, blocks
    return shell[0].splitlines(), python[0]


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def stop(process, what, hung):
    """Ends the process's group: SIGTERM, then SIGKILL after STOP_SECONDS."""
    if process.poll() is not None:
        return
    os.killpg(process.pid, signal.SIGTERM)
    try:
        process.wait(STOP_SECONDS)
    except subprocess.TimeoutExpired:
        hung.append(f"{what} did not end within {STOP_SECONDS} s of SIGTERM")
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def test_the_cluster_lines_give_the_bits_of_one_call(tmp_path):
    shell, code = section_blocks()
    port = str(free_port())
    places = {"/path/to/build/python": PACKAGE_ROOT, "/shared": str(tmp_path), "HOST": "127.0.0.1",
              "8786": port}

    def placed(text):
        for placeholder, value in places.items():
            text = text.replace(placeholder, value)
        return text

    scheduler = [placed(line) for line in shell if "dask scheduler" in line]
    worker = [placed(line) for line in shell if "dask worker" in line]
    assert len(scheduler) == 1 and len(worker) == 1, shell

    x = np.random.default_rng(5).standard_normal(((1 << 20) + 12345, 2))  # two chunks along time
    np.save(tmp_path / "signal.npy", x)
    # Workers find sestet through the page's PYTHONPATH alone, and spill into tmp_path.
    bare = {name: value for name, value in os.environ.items() if name != "PYTHONPATH"}
    bare["DASK_TEMPORARY_DIRECTORY"] = str(tmp_path)
    started, hung = [], []
    try:
        for what, line in [("the scheduler", scheduler[0]), ("worker 1", worker[0]), ("worker 2", worker[0])]:
            log = open(tmp_path / f"{what.replace(' ', '_')}.log", "w")
            command = ["timeout", "-k", str(STOP_SECONDS), str(CLUSTER_SECONDS), "/bin/sh", "-c", line]
            started.append((what, log, subprocess.Popen(command, cwd=tmp_path, env=bare, stdout=log,
                                                        stderr=subprocess.STDOUT, start_new_session=True)))
        client_env = dict(bare, PYTHONPATH=PACKAGE_ROOT)
        address = f"tcp://127.0.0.1:{port}"
        joined = run_child([sys.executable, "-c", "from distributed import Client\n"
                            f"Client({address!r}, timeout={START_SECONDS}).wait_for_workers(2, {START_SECONDS})"],
                           timeout=2 * START_SECONDS + 30, env=client_env, cwd=tmp_path)
        assert joined.returncode == 0, f"the scheduler and two workers did not come up:\n{joined.stderr[-3000:]}"
        # The section's code, then its filter kept for the check below.
        script = placed(code) + f"\nimport numpy\nnumpy.savez({str(tmp_path / 'filter.npz')!r}, k=k, v=v)\n"
        ran = run_child([sys.executable, "-c", script], timeout=RUN_SECONDS, env=client_env, cwd=tmp_path)
        assert ran.returncode == 0, f"the section's code failed:\n{ran.stderr[-3000:]}"
    finally:
        for what, log, process in reversed(started):
            stop(process, what, hung)
            log.close()
        for what, _, _ in started:
            # Shown when the test fails: what each process said.
            print(f"--- {what}:\n{(tmp_path / (what.replace(' ', '_') + '.log')).read_text()[-3000:]}")
    assert not hung, hung

    lattice = np.load(tmp_path / "filter.npz")
    expected, _ = sestet.lattice_filter(lattice["k"], x, lattice["v"], axis=0)
    same_bits(np.load(tmp_path / "filtered.npy"), expected)
