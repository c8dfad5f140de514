"""Builds sestet: the module sources and the host's plain build in one extension.

pip install --no-build-isolation .   (here, or ./bindings/python from the repository root)

The same sources and flags as bindings/python/CMakeLists.txt: every module's files
compiled without exceptions and with its gateway renamed, the numerics of
every other build (-ffp-contract=off, no fast-math, no -march).
"""
import glob
import os
import sys

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def source(*parts):
    return os.path.join(ROOT, *parts)

MODULES = ("rungstack", "cyclefind", "specbisect", "bandsweep", "equitaper", "binprobe")
NUMERICS = ["-ffp-contract=off", "-fno-fast-math"]
HIDDEN = ["-fvisibility=hidden", "-fvisibility-inlines-hidden"]

sys.path.insert(0, os.path.join(HERE, "tools"))
import helptexts  # noqa: E402


def module_library(name):
    return ("sestet_" + name, {
        "sources": sorted(source(name, os.path.basename(f)) for f in glob.glob(os.path.join(ROOT, name, "*.cpp"))),
        "include_dirs": [os.path.join(ROOT, "host", "include")],
        "macros": [("mexFunction", "sestet_gateway_" + name)],
        "cflags": ["-std=c++17", "-fno-exceptions", "-fno-rtti"] + NUMERICS + HIDDEN,
    })


class BuildPy(build_py):
    """Also writes sestet/_help.py from the modules' help texts."""

    def run(self):
        super().run()
        helptexts.write(helptexts.gather(ROOT), os.path.join(self.build_lib, "sestet", "_help.py"))


host_sources = [source("host", "src", f) for f in ("plain.cpp", "call.cpp", "operations.cpp", "convert.cpp", "value.cpp", "mx.cpp", "mex.cpp")]
extension = Pybind11Extension(
    "sestet._host",
    [os.path.join(HERE, "src", "host.cpp")] + host_sources + [source("frame", "mexversion.cpp")],
    include_dirs=[os.path.join(ROOT, "host", "include"), os.path.join(ROOT, "host", "src")],
    define_macros=[("MEXHOST_GUARDS", "0")],
    extra_compile_args=NUMERICS + HIDDEN,
    libraries=["sestet_" + name for name in MODULES],
    cxx_std=17,
)

setup(
    libraries=[module_library(name) for name in MODULES],
    ext_modules=[extension],
    cmdclass={"build_py": BuildPy},
)
