"""Every public function's docstring: its parts, and its examples run as doctests."""
import doctest
import os
import shutil
import sys

import pytest

import sestet
from sestet import _modules
from conftest import ROOT, run_child

GATHER = os.path.join(ROOT, "bindings", "python", "tools", "gather.py")

MODULES = list(_modules.MODULES)
COMPANIONS = ["stepdown", "stepup", "laddertaps"]
NUMPY_STYLE = ["lattice_filter", "LatticeFilter", "lattice_lanes", "dft_bins", "chebwin", "solve_tridiagonal", "shortest_period"]


@pytest.mark.parametrize("name", ["sestet"] + MODULES + COMPANIONS + NUMPY_STYLE)
def test_examples_run(name):
    target = sestet if name == "sestet" else getattr(sestet, name)
    tests = doctest.DocTestFinder(recurse=False).find(target, name, globs={})
    assert tests and tests[0].examples, f"{name} has no example"
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    for test in tests:
        runner.run(test)
    assert runner.summarize(verbose=False).failed == 0


@pytest.mark.parametrize("name", MODULES)
def test_module_docstrings_give_forms_arguments_outputs_and_refusals(name):
    text = getattr(sestet, name).__doc__
    for part in ("usage:", "Refusals", "Python call forms", "nargout", "sestet.Refusal",
                 "MemoryError", "Python example", ">>> "):
        assert part in text, f"{name}: no {part!r}"


@pytest.mark.parametrize("name", MODULES)
def test_module_docstrings_open_with_the_help_texts_summary(name):
    summary = _modules._HELP[name].split("\n", 1)[0]
    assert summary.startswith(name + "  ") and summary.endswith(".")
    lines = getattr(sestet, name).__doc__.split("\n")
    assert lines[0] == summary and lines[1] == ""


@pytest.mark.parametrize("name", COMPANIONS)
def test_companions_state_their_convention(name):
    text = getattr(sestet, name).__doc__
    assert "A_m(z) = A_(m-1)(z) + K_m z^-1 B_(m-1)(z)" in text or "B_(i-1)(z)" in text
    assert "Returns" in text and ">>> " in text


def test_a_tree_without_a_help_text_stops_the_build_naming_it(tmp_path):
    shutil.copy(os.path.join(ROOT, "modules.txt"), tmp_path / "modules.txt")
    for name in MODULES[1:]:
        (tmp_path / name).mkdir()
        (tmp_path / name / "help.txt").write_text(f"{name}  text.\n")
    done = run_child([sys.executable, GATHER, str(tmp_path), str(tmp_path / "out" / "_gathered.py")])
    assert done.returncode != 0
    assert done.stderr == f"gather.py: {tmp_path / MODULES[0] / 'help.txt'}: missing; every module of " \
                          "modules.txt has its help text there\n"
    assert not (tmp_path / "out").exists()
