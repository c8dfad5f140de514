"""The sestet documentation site (Sphinx 5, numpydoc, MyST).

Built against the package of a build tree: PYTHONPATH=<build>/python, and
SESTET_MEXCALL=<build>/bin/mexcall for the shell examples of the module
pages (./build.sh docs and the docs test set both).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(HERE, "_ext"))

import matplotlib

matplotlib.use("Agg")

import sestet  # noqa: E402  (the built package, from PYTHONPATH)

project = "sestet"
author = "the sestet authors"
with open(os.path.join(ROOT, "VERSION"), encoding="utf-8") as f:
    release = version = f.readline().strip()
copyright = "the sestet authors, MIT licence"

extensions = [
    "sphinx.ext.autodoc",
    "sphinx.ext.doctest",
    "numpydoc",
    "myst_parser",
    "matplotlib.sphinxext.plot_directive",
    "sestet_docs",
]

source_suffix = {".rst": "restructuredtext", ".md": "markdown"}
exclude_patterns = ["_build", "figures", "_ext", "_static"]
templates_path = []

# Markdown: GitHub-style anchors for the guide's links within a page.
myst_heading_anchors = 4
myst_enable_extensions = ["dollarmath"]

# The docstrings are prose with indented call forms; numpydoc renders them,
# sestet_docs turns their call forms into literal blocks first.
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
numpydoc_xref_param_type = False
autodoc_member_order = "bysource"
autodoc_typehints = "none"
add_module_names = False

# Every >>> block (docstrings and pages) runs under "-b doctest".
doctest_global_setup = "import numpy as np\nimport sestet"
doctest_default_flags = (__import__("doctest").ELLIPSIS | __import__("doctest").NORMALIZE_WHITESPACE
                         | __import__("doctest").DONT_ACCEPT_TRUE_FOR_1)

# Figures drawn at build time (docs/figures/*.py).
plot_basedir = os.path.join(HERE, "figures")
plot_formats = [("png", 100)]
plot_html_show_formats = False
plot_html_show_source_link = False
plot_include_source = False
plot_rcparams = {"figure.figsize": (8, 4.5), "savefig.bbox": "tight"}

# Code is highlighted only where a block names its language; help texts and
# the guide's indented blocks are plain text. No smart quotes or dashes: a
# module's message and --save stay as typed.
highlight_language = "none"
smartquotes = False

html_theme = "alabaster"
html_title = f"sestet {release}"
html_static_path = ["_static"]
html_css_files = ["custom.css"]
html_theme_options = {
    "description": "Six numerical extension modules: the shell, Octave and Python",
    "page_width": "1240px",
    "sidebar_width": "250px",
    "fixed_sidebar": True,
}
html_sidebars = {"**": ["about.html", "navigation.html", "relations.html", "searchbox.html"]}
