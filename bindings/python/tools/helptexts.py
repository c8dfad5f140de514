"""Writes sestet/_help.py: each module's help text (<module>/help.txt), where one exists.

usage: helptexts.py REPOSITORY_ROOT OUTPUT
"""
import os
import sys

MODULES = ("rungstack", "cyclefind", "specbisect", "bandsweep", "equitaper", "binprobe")


def gather(root):
    texts = {}
    for name in MODULES:
        path = os.path.join(root, name, "help.txt")
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as f:
                texts[name] = f.read()
    return texts


def write(texts, output):
    lines = ['"""The modules\' help texts, gathered at build time."""', "", "TEXTS = {"]
    lines += [f"    {name!r}: {text!r}," for name, text in sorted(texts.items())]
    lines += ["}", ""]
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.splitlines()[2])
    write(gather(sys.argv[1]), sys.argv[2])
