// The plain bisection, one Sturm count per step: the reference that the
// speculative kernel (multisect.cpp) reproduces bit for bit.
#include "bisect.h"

namespace {

// Number of eigenvalues of T below x: the negative pivots of T - x*I.
int32_t sturmCount(const double *d, const double *e, const double *esq, int32_t n, double eps,
                   double x) {
    double q = 1.0;
    int32_t s = 0;
    for (int32_t i = 0; i < n; ++i) {
        // v = esq[i] / q, or the tiny-pivot step |e[i]| / eps when q is exactly zero.
        const double v = q != 0.0 ? esq[i] / q : fabs(e[i]) / eps;
        // q = (d[i] - x) - v
        q = (d[i] - x) - v;
        if (q < 0.0) ++s;
    }
    return s;
}

}  // namespace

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

int64_t bisectPlain(const BisectProblem *problem, BisectScratch scratch) {
    const double *d = problem->d, *e = problem->e;
    const int32_t n = problem->n, m1 = problem->m1, m2 = problem->m2;
    double *lower = scratch.lower, *upper = scratch.upper;
    const BisectSetup setup = prepareBisection(problem, scratch.esq);
    const double gmin = setup.g.gmin, gmax = setup.g.gmax;
    int64_t counts = 0;

    openBrackets(m1, m2, setup.g, lower, upper);
    // hi carries over from one eigenvalue to the next.
    double hi = gmax;

    for (int32_t k = m2; k >= m1; --k) {
        double lo = startingLower(lower, k, m1, gmin);
        if (hi > upper[k - 1]) hi = upper[k - 1];

        for (;;) {
            // mid = (lo + hi) * 0.5
            const double mid = (lo + hi) * 0.5;
            if (bracketConverged(lo, hi, mid, setup.twoEps, setup.tol)) {
                // lambda_k = (hi + lo) * 0.5
                upper[k - 1] = (hi + lo) * 0.5;
                break;
            }
            const int32_t s = sturmCount(d, e, scratch.esq, n, problem->eps, mid);
            ++counts;
            if (s >= k) {
                hi = mid;
            } else {
                lo = mid;
                recordCountBelow(s, m1, mid, lower, upper);
            }
        }
    }
    return counts;
}
