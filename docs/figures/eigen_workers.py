"""eigvalsh_tridiagonal's time against workers, on the machine that builds the pages."""
import os
import time

import matplotlib.pyplot as plt
import numpy as np

import sestet

n, count = 20000, 192
rng = np.random.default_rng(3)
d, e = rng.uniform(-1, 1, n), rng.uniform(-1, 1, n - 1)
processors = len(os.sched_getaffinity(0))
workers = [w for w in (1, 2, 4, 8) if w <= processors]
times = []
one = sestet.eigvalsh_tridiagonal(d, e, "i", (0, count - 1), workers=1)
for w in workers:
    best = np.inf
    for _ in range(3):
        start = time.perf_counter()
        values = sestet.eigvalsh_tridiagonal(d, e, "i", (0, count - 1), workers=w)
        best = min(best, time.perf_counter() - start)
    assert np.array_equal(values, one), "workers changed the bits"
    times.append(best)

fig, ax = plt.subplots(figsize=(7, 4))
ax.plot(workers, [t * 1e3 for t in times], "o-", label="measured (best of 3)")
ax.plot(workers, [times[0] * 1e3 / w for w in workers], ":", color="grey", label="time with 1 worker / workers")
ax.set_xticks(workers)
ax.set_xlabel("workers")
ax.set_ylabel("ms")
ax.set_ylim(bottom=0)
ax.set_title(f"the {count} smallest eigenvalues of order {n}, on this site's build machine "
             f"({processors} processors, load {os.getloadavg()[0]:.1f})", fontsize=9)
ax.legend()
