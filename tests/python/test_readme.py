"""The README's Python examples run as written."""
import doctest
import os
import re

import sestet

HERE = os.path.dirname(os.path.abspath(__file__))
README = os.path.join(HERE, "..", "..", "README.md")


def python_section():
    with open(README, encoding="utf-8") as f:
        text = f.read()
    start = text.index("## Using the modules from Python")
    end = text.index("\n## ", start + 1)
    return text[start:end]


def test_every_python_block_of_the_section_runs():
    blocks = re.findall(r"```python\n(.*?)```", python_section(), re.S)
    assert len(blocks) >= 2
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    globs = {}
    for number, block in enumerate(blocks, 1):
        runner.run(parser.get_doctest(block, globs, f"README block {number}", README, 0), clear_globs=False)
    assert runner.summarize(verbose=False).failed == 0


def test_the_section_shows_one_call_of_each_module():
    section = python_section()
    for name in sestet._modules.MODULES:
        assert f">>> sestet.{name}(" in section or f"= sestet.{name}(" in section, name
