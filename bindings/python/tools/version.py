"""Writes sestet/_version.py: the project's version, from the repository's VERSION file.

usage: version.py REPOSITORY_ROOT OUTPUT
"""
import os
import sys


def read(root):
    with open(os.path.join(root, "VERSION"), encoding="utf-8") as f:
        return f.read().strip()


def write(version, output):
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output, "w", encoding="utf-8") as f:
        f.write(f'"""The project\'s version, written at build time from VERSION."""\n\n__version__ = {version!r}\n')


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.splitlines()[2])
    write(read(sys.argv[1]), sys.argv[2])
