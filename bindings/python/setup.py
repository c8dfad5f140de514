"""Builds sestet with CMake, the one build of the extension.

pip install --no-build-isolation .   (here, or ./bindings/python from the repository root)

The extension's build is CMakeLists.txt beside this file, which the tree's
own build runs too: it reads the module list (modules.txt), compiles every
module's gateway and kernels with the numerics of every other build, and
writes the package's gathered module list and help texts.
"""
import os
import subprocess
import sys

import pybind11
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

sys.path.insert(0, os.path.join(HERE, "tools"))
import version  # noqa: E402


class CMakeBuild(build_ext):
    """Configures and builds CMakeLists.txt, once for every extension, into the package being built."""

    def build_extensions(self):
        package_root = os.path.dirname(os.path.dirname(os.path.abspath(self.get_ext_fullpath("sestet._host"))))
        build_dir = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        subprocess.run(["cmake", "-S", HERE, "-B", build_dir, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                        f"-DPython3_EXECUTABLE={sys.executable}", f"-Dpybind11_DIR={pybind11.get_cmake_dir()}",
                        f"-DSESTET_PACKAGE_ROOT={package_root}"], check=True)
        jobs = str(min(os.cpu_count() or 1, 6))
        subprocess.run(["cmake", "--build", build_dir, "-j", jobs], check=True)


# The host-form layer (_host: the gateways behind the stand-in host) and the
# numpy-style layer (_kernels: the kernels called directly).
setup(version=version.read(ROOT),
      ext_modules=[Extension("sestet._host", sources=[]), Extension("sestet._kernels", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
