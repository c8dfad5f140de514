"""What the Python benchmarks print alike: the table (Markdown, or columns padded
with spaces), and the exit status that says whether any result was wrong."""
import sys


def print_table(header, rows, markdown):
    header = [str(cell) for cell in header]
    rows = [[str(cell) for cell in row] for row in rows]
    if markdown:
        print("| " + " | ".join(header) + " |")
        print("|" + "---|" * len(header))
        for row in rows:
            print("| " + " | ".join(row) + " |")
        return
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())


def exit_status(what, wrong):
    """1, with `what` and the wrong jobs on stderr, if any result was wrong; else 0."""
    if not wrong:
        return 0
    print(what + "; ".join(wrong), file=sys.stderr)
    return 1
