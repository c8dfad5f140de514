"""Writes sestet/_gathered.py: the module list of modules.txt (each name with
the number of outputs a call gives when it does not say) and each module's
help text (<module>/help.txt), where one exists.

usage: gather.py REPOSITORY_ROOT OUTPUT
"""
import os
import sys


def modules(root):
    """(name, outputs) for each line of modules.txt, in its order."""
    table = []
    with open(os.path.join(root, "modules.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if fields and not fields[0].startswith("#"):
                table.append((fields[0], int(fields[2])))
    return table


def help_texts(root, names):
    texts = {}
    for name in names:
        path = os.path.join(root, name, "help.txt")
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as f:
                texts[name] = f.read()
    return texts


def write(root, output):
    table = modules(root)
    texts = help_texts(root, [name for name, _ in table])
    lines = ['"""What the build gathered from the tree: the modules and their help texts."""', "",
             "# Each module, in the tree's order, with the outputs a call gives when it does not say.",
             "MODULES = {"]
    lines += [f"    {name!r}: {outputs}," for name, outputs in table]
    lines += ["}", "", "HELP = {"]
    lines += [f"    {name!r}: {text!r}," for name, text in sorted(texts.items())]
    lines += ["}", ""]
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.splitlines()[-1])
    write(sys.argv[1], sys.argv[2])
