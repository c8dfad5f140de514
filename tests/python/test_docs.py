"""Every public function's docstring: its parts, and its examples run as doctests."""
import doctest

import pytest

import sestet
from sestet import _modules

MODULES = list(_modules.MODULES)
COMPANIONS = ["stepdown", "stepup", "laddertaps"]
NUMPY_STYLE = ["lattice_filter", "LatticeFilter", "dft_bins", "chebwin", "solve_tridiagonal", "shortest_period"]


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
    from sestet import _modules

    for texts in (_modules._HELP, {}):
        summary = texts.get(name, _modules._FALLBACK[name]).split("\n", 1)[0]
        assert summary.startswith(name + "  ") and summary.endswith(".")
    lines = getattr(sestet, name).__doc__.split("\n")
    assert lines[0] == _modules._HELP[name].split("\n", 1)[0] and lines[1] == ""


@pytest.mark.parametrize("name", COMPANIONS)
def test_companions_state_their_convention(name):
    text = getattr(sestet, name).__doc__
    assert "A_m(z) = A_(m-1)(z) + K_m z^-1 B_(m-1)(z)" in text or "B_(i-1)(z)" in text
    assert "Returns" in text and ">>> " in text


@pytest.mark.parametrize("name", MODULES)
def test_a_tree_without_help_texts_still_documents_every_module(monkeypatch, name):
    monkeypatch.setattr(_modules, "_HELP", {})
    text = _modules._docstring(name)
    for part in (f"usage: ", f"{name}(", "Refusals", "Python call forms", "Python example"):
        assert part in text, f"{name}: no {part!r}"
