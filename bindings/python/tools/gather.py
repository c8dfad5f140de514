"""Writes sestet/_gathered.py from the tree: the module list of modules.txt
(each name with the number of outputs a call gives when it does not say, and
which modules agree bit for bit across hosts) and each module's help text (<module>/help.txt). A module without a help text,
or a line of modules.txt that is not the fields its header describes, stops
the build with a message saying which.

usage: gather.py REPOSITORY_ROOT OUTPUT
"""
import os
import re
import sys

# name | inputs | outputs | hosts | group | example | shows (modules.txt's header)
LINE = re.compile(r"([a-z_][a-z0-9_]*) *\| *([0-9]+) *\| *([0-9]+) *\| *(exact|ulp) *\|"
                  r" *([^|]*[^ |]) *\| *([^|]*[^ |]) *\| *([^|]*[^ |]) *")


class TreeError(Exception):
    pass


def lines(root):
    """modules.txt's lines as dicts of their seven fields (inputs and outputs
    as integers), in its order."""
    path = os.path.join(root, "modules.txt")
    table = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            match = LINE.fullmatch(line)
            if not match:
                raise TreeError(f"{path}:{number}: not the seven fields its header describes: {line}")
            fields = dict(zip(("name", "inputs", "outputs", "hosts", "group", "example", "shows"), match.groups()))
            fields["inputs"], fields["outputs"] = int(fields["inputs"]), int(fields["outputs"])
            table.append(fields)
    return table


def rows(root):
    """(name, outputs, exact) for each line of modules.txt, in its order."""
    return [(line["name"], line["outputs"], line["hosts"] == "exact") for line in lines(root)]


def modules(root):
    """(name, outputs) for each line of modules.txt, in its order."""
    return [(name, outputs) for name, outputs, _ in rows(root)]


def help_texts(root, names):
    texts = {}
    for name in names:
        path = os.path.join(root, name, "help.txt")
        if not os.path.isfile(path):
            raise TreeError(f"{path}: missing; every module of modules.txt has its help text there")
        with open(path, encoding="utf-8") as f:
            texts[name] = f.read()
    return texts


def write(root, output):
    table = rows(root)
    texts = help_texts(root, [row[0] for row in table])
    lines = ['"""What the build gathered from the tree: the modules and their help texts."""', "",
             "# Each module, in the tree's order, with the outputs a call gives when it does not say.",
             "MODULES = {"]
    lines += [f"    {name!r}: {outputs}," for name, outputs, _ in table]
    lines += ["}", "", "# The modules whose results agree bit for bit across hosts (no C library maths).",
              f"EXACT = {tuple(name for name, _, exact in table if exact)!r}", "", "HELP = {"]
    lines += [f"    {name!r}: {text!r}," for name, text in sorted(texts.items())]
    lines += ["}", ""]
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.splitlines()[-1])
    try:
        write(sys.argv[1], sys.argv[2])
    except TreeError as error:
        sys.exit(f"gather.py: {error}")
