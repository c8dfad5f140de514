"""What the sestet site takes from the tree, at build time.

- modules/: a page per module of modules.txt (its help text, <module>/help.txt,
  the text `help NAME` shows in Octave and `mexcall --help NAME` in the shell,
  and its example from modules.txt run through the built mexcall), one for
  each Octave-only function (binprobe_accurate, the converters), and an index.
  The folder is written here, never by hand (docs/.gitignore).
- the directives ``sestet-module-table`` (modules.txt's modules with their
  help texts' summaries), ``sestet-host-forms`` (an autofunction for each
  module's host form, in the tree's order) and ``sestet-exceptions`` (every
  exception and warning class of sestet.__all__).
- docstrings: a host form's docstring (its module's help text, then the Python
  conventions) is shown as the text it is, its example as a doctest; in the
  other docstrings, indented call forms become literal blocks.
- a check that every name of sestet.__all__ and sestet.dask.__all__ has an
  entry in the API pages.
"""
import os
import re
import shlex
import subprocess
import sys

from docutils import nodes
from docutils.statemachine import StringList
from sphinx.util import logging
from sphinx.util.docutils import SphinxDirective

import sestet
import sestet.dask
from sestet import _modules

LOG = logging.getLogger(__name__)
HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(HERE)
GENERATED = os.path.join(HERE, "modules")

sys.path.insert(0, os.path.join(ROOT, "bindings", "python", "tools"))
import gather  # noqa: E402  (modules.txt's one reader)


def module_rows():
    """modules.txt's lines as dicts, in its order."""
    return gather.lines(ROOT)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def summary_of(text, name):
    """A help text's one-line summary without the leading name."""
    first = text.split("\n", 1)[0]
    return first[len(name):].strip() if first.startswith(name) else first.strip()


def octave_help(path):
    """The leading ## comment block of an Octave function file, as help shows it."""
    lines = []
    for line in read(path).split("\n"):
        if not line.startswith("##"):
            break
        lines.append(line[3:] if line.startswith("## ") else line[2:])
    return "\n".join(lines).strip("\n") + "\n"


def run_example(example):
    """The example's mexcall output, or None without a mexcall to run."""
    mexcall = os.environ.get("SESTET_MEXCALL")
    if not mexcall or not os.access(mexcall, os.X_OK):
        return None
    done = subprocess.run([mexcall, *shlex.split(example)], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise RuntimeError(f"mexcall {example}: exit status {done.returncode}: {done.stderr}")
    return (done.stderr + done.stdout).rstrip("\n")


def literal(text, indent="   "):
    return [indent + line if line else "" for line in text.rstrip("\n").split("\n")]


def help_block(text):
    """A help text as it stands, its long lines wrapped on the page (custom.css)."""
    return [".. code-block:: none", "   :class: helptext", ""] + literal(text)


def title(text, char="="):
    return [text, char * len(text), ""]


def module_page(row):
    name = row["name"]
    text = read(os.path.join(ROOT, name, "help.txt"))
    hosts = ("the 32-bit modules and the Octave build agree bit for bit" if row["hosts"] == "exact" else
             "calls C library maths, which the 32-bit and 64-bit libraries may round an ulp apart")
    lines = [f".. Written by docs/_ext/sestet_docs.py from {name}/help.txt and modules.txt.", ""]
    lines += title(name)
    lines += [f"**{escaped(summary_of(text, name))}**", ""]
    lines += [f"``help {name}`` in Octave and ``mexcall --help {name}`` in the shell show this text "
              f"(``{name}/help.txt``); the Python host form :func:`sestet.{name}` opens with it. "
              f"The module reads at most {row['inputs']} inputs and gives {row['outputs']} "
              f"output{'s' if row['outputs'] != 1 else ''} when a call does not say how many; it "
              f"{hosts}; in the Octave package it stands under *{row['group']}*. "
              f"Its behaviour in detail: :doc:`/guide/modules`.", ""]
    lines += help_block(text)
    lines += [""] + title("In the shell", "-")
    lines += [f"{row['shows'][0].upper()}{row['shows'][1:]} (the example of ``modules.txt``, which "
              "the tour runs and ``mexcall --help`` lists):", "", ".. code-block:: console", ""]
    output = run_example(row["example"])
    lines += literal(f"$ mexcall {row['example']}" + ("" if output is None else "\n" + output))
    lines += [""] + title("In Octave", "-")
    lines += [".. code-block:: octave", "", "   addpath('build/octave')", f"   help {name}",
              f"   test {name}", ""]
    return "\n".join(lines)


def octave_only_page(name, text, source, what):
    lines = [f".. Written by docs/_ext/sestet_docs.py from {source}.", ""]
    lines += title(name)
    lines += [f"**{escaped(summary_of(text, name))}**", ""]
    lines += [f"{what} ``help {name}`` shows this text (``{source}``).", ""]
    lines += help_block(text)
    return "\n".join(lines) + "\n"


def write_if_changed(path, text):
    try:
        if read(path) == text:
            return
    except FileNotFoundError:
        pass
    temporary = f"{path}.{os.getpid()}.tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, path)


def generate_module_pages(app):
    os.makedirs(GENERATED, exist_ok=True)
    rows = module_rows()
    pages = {row["name"]: module_page(row) for row in rows}
    accurate = "bindings/octave/binprobe_accurate.txt"
    octave_only = {"binprobe_accurate": octave_only_page(
        "binprobe_accurate", read(os.path.join(ROOT, accurate)), accurate,
        "A MEX file of the Octave build and package only (see :doc:`/guide/modules`);")}
    inst = os.path.join(ROOT, "bindings", "octave", "package", "inst")
    converters = sorted(os.path.splitext(f)[0] for f in os.listdir(inst) if f.endswith(".m"))
    for name in converters:
        source = f"bindings/octave/package/inst/{name}.m"
        octave_only[name] = octave_only_page(
            name, octave_help(os.path.join(ROOT, source)), source,
            f"An Octave function of the build and the package, the same as :func:`sestet.{name}` in "
            "Python (see :doc:`/guide/octave`);")
    index = [".. Written by docs/_ext/sestet_docs.py from modules.txt.", ""]
    index += title("Modules in Octave and the shell")
    index += ["Each module's help text, as ``help NAME`` shows it in Octave and ``mexcall --help NAME`` "
              "in the shell, with the example the tour runs. The functions after them exist in the "
              "Octave build and package only.", "", ".. sestet-module-table::", "",
              ".. toctree::", "   :maxdepth: 1", "   :caption: The modules", ""]
    index += [f"   {name}" for name in pages]
    index += ["", ".. toctree::", "   :maxdepth: 1", "   :caption: In Octave only", ""]
    index += [f"   {name}" for name in octave_only]
    pages.update(octave_only)
    pages["index"] = "\n".join(index) + "\n"
    for name, text in pages.items():
        write_if_changed(os.path.join(GENERATED, f"{name}.rst"), text)
    for stale in set(os.listdir(GENERATED)) - {f"{name}.rst" for name in pages}:
        if stale.endswith(".rst"):
            os.remove(os.path.join(GENERATED, stale))


class ModuleTable(SphinxDirective):
    """modules.txt's modules, each with its help text's summary and its page."""

    def run(self):
        lines = [".. list-table::", "   :header-rows: 1", "   :widths: 18 62 20", "",
                 "   * - module", "     - what it computes (its help text's first line)",
                 "     - across hosts"]
        for row in module_rows():
            name = row["name"]
            self.env.note_dependency(os.path.join(ROOT, name, "help.txt"))
            summary = summary_of(read(os.path.join(ROOT, name, "help.txt")), name)
            lines += [f"   * - :doc:`{name} </modules/{name}>`", f"     - {escaped(summary)}",
                      "     - bit for bit" if row["hosts"] == "exact" else "     - within a few ulp"]
        self.env.note_dependency(os.path.join(ROOT, "modules.txt"))
        container = nodes.container()
        self.state.nested_parse(StringList(lines, source="modules.txt"), self.content_offset, container)
        return container.children


class HostForms(SphinxDirective):
    """An autofunction for each module's host form, in modules.txt's order."""

    def run(self):
        lines = ["What every host form does with its arguments, results and errors (the close of each "
                 "docstring)::", ""]
        lines += ["  " + line if line.strip() else "" for line in _modules._CONVENTIONS.strip("\n").split("\n")[1:]]
        lines += [""]
        for name in _modules.MODULES:
            lines += [f".. autofunction:: sestet.{name}", ""]
        container = nodes.container()
        self.state.nested_parse(StringList(lines, source="sestet._modules"), self.content_offset, container)
        return container.children


class Exceptions(SphinxDirective):
    """An autoexception for each exception and warning class of sestet.__all__."""

    def run(self):
        lines = []
        for name in sestet.__all__:
            value = getattr(sestet, name)
            if isinstance(value, type) and issubclass(value, BaseException):
                lines += [f".. autoexception:: sestet.{name}", ""]
        container = nodes.container()
        self.state.nested_parse(StringList(lines, source="sestet.__all__"), self.content_offset, container)
        return container.children


def host_form_docstring(name, lines):
    """A host form's docstring on the API page: its summary, a link to its
    module's page for the help text, its Python call forms as they stand and
    its example as a doctest (the conventions shared by every host form stand
    once at the top of the page, from sestet._modules)."""
    try:
        forms, example = lines.index("Python call forms"), lines.index("Python example")
    except ValueError:
        return lines
    summary = escaped(summary_of(lines[0], name))
    first = next(line for line in lines[1:] if line.strip())
    return ([summary, "", escaped(first) + f" The module's help text, which opens this docstring: "
             f":doc:`/modules/{name}`.", "", "Python call forms::", ""]
            + ["  " + line if line.strip() else "" for line in lines[forms + 1:example]]
            + ["", "Python example:", ""]
            + [line[2:] if line.startswith("  ") else line for line in lines[example + 1:]] + [""])


def escaped(line):
    """Text as reST that reads as it stands: |x|, a*b and name_ are no markup."""
    line = line.replace("\\", "\\\\")
    line = re.sub(r"([*|])", r"\\\1", line)
    return re.sub(r"(\w)_(?=[\s.,;:!?)\]]|$)", r"\1\\_", line)


def plain_text(line):
    """A line of a prose docstring as reST: escaped, and `name` is code."""
    line = escaped(line)
    return re.sub(r"(?<!`)`([^`]+)`(?!`)", r"``\1``", line)


# A call form: "y, zf = name(args)", "name(args) -> result", each perhaps
# followed by two spaces and what it does.
CALL_FORM = re.compile(r"([\w, ]+ = )?[\w.]+\(.*\)( -> \S.*)?( {2,}\S.*)?")


def literal_call_forms(lines):
    """Indented blocks of prose docstrings, and paragraphs of call forms, as
    literal blocks; doctest blocks as they are, the rest as plain text."""
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.strip() and not line.startswith(" ") and (i == 0 or not lines[i - 1].strip()) and i > 0:
            end = i
            while end < len(lines) and lines[end].strip():
                end += 1
            if all(CALL_FORM.fullmatch(lines[j]) for j in range(i, end)):
                out += ["::", ""] + ["    " + lines[j] for j in range(i, end)]
                i = end
                continue
        starts_block = (line.startswith(" ") and line.strip() and not line.lstrip().startswith(">>>")
                        and (i == 0 or not lines[i - 1].strip()) and (not out or out[-1] != "::"))
        if starts_block:
            if out and out[-1].strip():
                out.append("")
            out += ["::", ""]
            while i < len(lines) and (lines[i].startswith(" ") or not lines[i].strip()):
                out.append(lines[i])
                i += 1
            continue
        if line.lstrip().startswith(">>>"):
            while i < len(lines) and lines[i].strip():
                out.append(lines[i])
                i += 1
            continue
        out.append(plain_text(line))
        i += 1
    return out


def process_docstring(app, what, name, obj, options, lines):
    short = name.rsplit(".", 1)[-1]
    if what == "function" and name.startswith("sestet.") and short in _modules.MODULES \
            and getattr(obj, "__module__", None) == "sestet":
        lines[:] = host_form_docstring(short, list(lines))
    else:
        lines[:] = literal_call_forms(list(lines))


def check_every_public_name(app, env):
    objects = env.get_domain("py").objects
    for module in (sestet, sestet.dask):
        for name in module.__all__:
            if f"{module.__name__}.{name}" not in objects:
                LOG.warning(f"{module.__name__}.{name} is in {module.__name__}.__all__ but on no API page",
                            type="sestet", subtype="api")


def setup(app):
    app.connect("builder-inited", generate_module_pages)
    # Before numpydoc's own handler (priority 500), which then sees plain text.
    app.connect("autodoc-process-docstring", process_docstring, priority=400)
    app.connect("env-check-consistency", check_every_public_name)
    app.add_directive("sestet-module-table", ModuleTable)
    app.add_directive("sestet-host-forms", HostForms)
    app.add_directive("sestet-exceptions", Exceptions)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
