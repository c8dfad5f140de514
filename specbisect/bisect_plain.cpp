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
        q = sturmPivot(d[i], x, v);
        if (q < 0.0) ++s;
    }
    return s;
}

}  // namespace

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
