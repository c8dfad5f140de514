"""The Python examples of the README and of the guide's Python and dask pages
run as written.

The guide's examples are the site's doctests: docs_doctest runs them where
Sphinx, numpydoc, MyST and matplotlib are installed (the site's builder needs
them all), and this test runs them only where it cannot, so that each runs
once and every one runs."""
import doctest
import importlib.util
import os
import re

import pytest

import sestet

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
README = os.path.join(ROOT, "README.md")
GUIDE = os.path.join(ROOT, "docs", "guide")
PAGES = ["python.md", "dask.md"]
SITE_BUILDS = all(importlib.util.find_spec(name) is not None
                  for name in ("sphinx", "numpydoc", "myst_parser", "matplotlib"))


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def run_blocks(blocks, name, path):
    """Runs the blocks as one doctest after another, sharing their names."""
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    globs = {}
    for number, block in enumerate(blocks, 1):
        test = parser.get_doctest(block, globs, f"{name} block {number}", path, 0)
        runner.run(test, clear_globs=False)
        globs = test.globs  # a block goes on from the names of the blocks before it
    assert runner.summarize(verbose=False).failed == 0


def test_every_python_block_of_the_readme_runs():
    blocks = re.findall(r"```python\n(.*?)```", read(README), re.S)
    assert len(blocks) >= 2
    run_blocks(blocks, "README", README)


@pytest.mark.parametrize("page", PAGES)
def test_every_doctest_block_of_the_guide_page_runs(page):
    path = os.path.join(GUIDE, page)
    blocks = re.findall(r"```\{doctest\}\n(.*?)```", read(path), re.S)
    assert blocks, f"{page} has no doctest block"
    if SITE_BUILDS:
        pytest.skip(f"docs_doctest runs {page}'s examples")
    run_blocks(blocks, page, path)


def test_the_python_page_shows_one_call_of_each_module():
    page = read(os.path.join(GUIDE, "python.md"))
    for name in sestet._modules.MODULES:
        assert f">>> sestet.{name}(" in page or f"= sestet.{name}(" in page, name
