// What both searches share (the interval, the setup, the overflow scaling),
// and the shipped entry.
#include "bisect.h"

Interval gerschgorinInterval(const double *d, const double *e, int32_t n) {
    // Start from the last row: gmin = d[n-1] - |e[n-1]|, gmax = |e[n-1]| + d[n-1].
    Interval g = {d[n - 1] - fabs(e[n - 1]), fabs(e[n - 1]) + d[n - 1]};
    for (int32_t i = 0; i < n - 1; ++i) {
        // h = |e[i]| + |e[i+1]|, summed before it meets d[i]; row 0's includes e[0].
        const double h = fabs(e[i]) + fabs(e[i + 1]);
        if (d[i] - h < g.gmin) g.gmin = d[i] - h;
        if (d[i] + h > g.gmax) g.gmax = d[i] + h;
    }
    return g;
}

OverflowScale overflowScale(const double *e, int32_t n) {
    for (int32_t i = 1; i < n; ++i)
        if (fabs(e[i]) >= 0x1p515) return OverflowScale{0x1p-516, 0x1p516};
    return OverflowScale{0x1p-4, 0x1p4};
}

bool needsOverflowScale(const double *d, const double *e, int32_t n) {
    if (!intervalFits(gerschgorinInterval(d, e, n))) return true;
    for (int32_t i = 1; i < n; ++i)
        if (isinf(e[i] * e[i])) return true;
    return false;
}

void scaleValues(const double *x, int32_t n, double factor, double *out) {
    for (int32_t i = 0; i < n; ++i) out[i] = x[i] * factor;
}

BisectSetup prepareBisection(const BisectProblem *problem, double *esq) {
    const double *e = problem->e;
    // esq[0] = 0, esq[i] = e[i] * e[i]: e[0] enters no count.
    esq[0] = 0.0;
    for (int32_t i = 1; i < problem->n; ++i) esq[i] = e[i] * e[i];

    BisectSetup setup;
    setup.g = gerschgorinInterval(problem->d, e, problem->n);
    const double gmin = setup.g.gmin, gmax = setup.g.gmax;
    const double eps = problem->eps;
    // Default: eps * gmax when gmax > -gmin, else (-gmin) * eps.
    const double defaultTol = gmax > -gmin ? eps * gmax : (-gmin) * eps;
    // The caller's tolerance decides by its own sign, then is scaled with the entries.
    setup.tol = problem->tolValue > 0.0 ? problem->tolValue * problem->tolScale : defaultTol;
    // 2 eps = eps + eps
    setup.twoEps = eps + eps;
    return setup;
}

double scaleProblem(BisectProblem *problem, double *scaled) {
    const int32_t n = problem->n;
    const OverflowScale scale = overflowScale(problem->e, n);
    scaleValues(problem->d, n, scale.down, scaled);
    scaleValues(problem->e, n, scale.down, scaled + n);
    problem->d = scaled;
    problem->e = scaled + n;
    problem->tolScale = scale.down;
    return scale.up;
}

namespace {

int64_t widest(const BisectProblem *problem, BisectScratch scratch) {
    if (widerRegistersPay((double)problem->n * (problem->m2 - problem->m1 + 1)))
        return bisectSpeculativeAvx2(problem, scratch, kSpeculativeLanesAvx2);
    return bisectSpeculative(problem, scratch, kSpeculativeLanes);
}

}  // namespace

int64_t bisect(const BisectProblem *problem, BisectScratch scratch, double *scaled) {
    if (!scaled) return widest(problem, scratch);
    // d, e and the caller's tolerance scaled down, the results scaled back:
    // exact, or +-Inf for an eigenvalue beyond the largest double.
    BisectProblem scaledProblem = *problem;
    const double up = scaleProblem(&scaledProblem, scaled);
    const int64_t counts = widest(&scaledProblem, scratch);
    double *found = scratch.upper + (problem->m1 - 1);
    scaleValues(found, problem->m2 - problem->m1 + 1, up, found);
    return counts;
}
