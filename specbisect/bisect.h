// Bisection kernels of specbisect: plain pointers and sizes, no host.
//
// Both kernels locate eigenvalues m2, m2-1, ..., m1 of the symmetric
// tridiagonal matrix with diagonal d and off-diagonal e (e[i] couples rows
// i-1 and i; e[0] only widens the Gerschgorin interval). They leave
// eigenvalue j in upper[j-1] and return the number of Sturm counts whose
// outcome the search used. bisectSpeculative gives the same bits, bounds
// and number of counts as bisectPlain, which is the reference.
#pragma once

#include "arith.h"
#include "cpu.h"

#include <float.h>
#include <math.h>
#include <stdint.h>

struct Interval {
    double gmin;
    double gmax;
};

struct BisectProblem {
    const double *d;  // n values
    const double *e;  // n values
    int32_t n;        // at least 1
    int32_t m1;       // 1 <= m1 <= m2 + 1 <= n + 1
    int32_t m2;
    double tolValue;  // the caller's tolerance; used (times tolScale) when > 0
    double tolScale;  // 1, or the factor d and e were scaled by
    double eps;
};

// Scratch of n doubles each; only slots m1-1..m2-1 of lower and upper are used.
struct BisectScratch {
    double *esq;
    double *lower;
    double *upper;
};

// Entries whose interval overflows are bisected scaled by a power of two,
// and the results multiplied back by its inverse; both products are exact
// unless they underflow or overflow. With every entry at most DBL_MAX in
// magnitude, |gmin| + |gmax| <= 6 DBL_MAX before and 6/16 DBL_MAX after
// 2^-4. An infinite square esq[i] makes the counts meaningless, and after
// 2^-4 a coupling |e[i]| >= 2^515 (i >= 1) leaves one of 2^1022 or more,
// at or near overflow; so then the factor is 2^-516, which leaves every
// square below 2^1016. Only entries below 2^-506 then lose bits, far below
// any tolerance the search can meet at that scale.
struct OverflowScale {
    double down;  // d, e and the caller's tolerance are multiplied by this
    double up;    // and the results by this
};
OverflowScale overflowScale(const double *e, int32_t n);

// Whether d and e must be bisected scaled: their interval does not fit, or a
// coupling's square overflows, which makes every Sturm count meaningless
// however finite the interval.
bool needsOverflowScale(const double *d, const double *e, int32_t n);

Interval gerschgorinInterval(const double *d, const double *e, int32_t n);

// Every sum and difference of the two ends (and so every midpoint, width and
// stopping bound the bisection forms from points inside) is finite.
inline bool intervalFits(Interval g) { return fabs(g.gmin) + fabs(g.gmax) <= DBL_MAX; }

// out[i] = x[i] * factor
void scaleValues(const double *x, int32_t n, double factor, double *out);

// The problem as the search takes entries that needsOverflowScale: d and e
// scaled by overflowScale into `scaled` (2n doubles, d then e) and the
// tolerance with them. Returns the factor that takes the results back.
double scaleProblem(BisectProblem *problem, double *scaled);

// The reference, one count per step (built into tests and benchmarks only).
int64_t bisectPlain(const BisectProblem *problem, BisectScratch scratch);

// The shipped search: bisectSpeculativeAvx2 with kSpeculativeLanesAvx2
// lanes where the processor has AVX2 and the call is long enough to pay for
// asking (widerRegistersPay), else bisectSpeculative with kSpeculativeLanes;
// on d and e as given when scaled is null, else (needsOverflowScale) on
// their copy scaled by overflowScale into scaled (2n doubles), with the
// results in upper scaled back. Every choice gives the same bits.
int64_t bisect(const BisectProblem *problem, BisectScratch scratch, double *scaled);

// Up to `lanes` counts (1 to 8) at the midpoints the next steps can reach
// are taken in one pass over the rows, two to an SSE2 register.
int64_t bisectSpeculative(const BisectProblem *problem, BisectScratch scratch, int32_t lanes);

// The same with up to 16 lanes, four to an AVX2 register: only where
// cpuHasAvx2().
int64_t bisectSpeculativeAvx2(const BisectProblem *problem, BisectScratch scratch, int32_t lanes);

// Six lanes, three SSE2 pairs: the midpoint now, both next ones and three of
// the four after. Three chains of divisions keep the divider about as busy
// as one chain's latency allows.
const int32_t kSpeculativeLanes = 6;
// Sixteen lanes, four AVX2 registers: four steps whole and one node of the
// fifth. All 2000 eigenvalues at n = 2000 (32-bit build): 8 lanes took 195
// ms, 12 170, 16 157, 20 224 (the registers no longer hold the states),
// 32 242; at SSE2, 6 lanes 221 ms and 8 202.
const int32_t kSpeculativeLanesAvx2 = 16;

// Whether a search of `work` row visits (rows times eigenvalues) asks the
// processor for AVX2, and has it: asking costs about 12.5 us on this
// machine (cpuid leaves the virtual machine), as much as a search of a few
// hundred row visits.
const double kAskAtRowVisits = 4096;
inline bool widerRegistersPay(double work) { return work >= kAskAtRowVisits && cpuHasAvx2(); }

// What both kernels share, so that each step is the same expression.

// The Sturm step of a row: its pivot q = (d[i] - x) - v at the point x, where
// v = esq[i] / q of the row before (or the tiny-pivot step); on one point, or
// on both lanes of an SSE2 register.
template <class T>
MEX_INLINE T sturmPivot(T d, T x, T v) {
    return (d - x) - v;
}

// esq[0] = 0, esq[i] = e[i] * e[i]; the interval; the tolerance.
struct BisectSetup {
    Interval g;
    double tol;
    double twoEps;
};
BisectSetup prepareBisection(const BisectProblem *problem, double *esq);

// Every bracket of m1 ... m2 starts as the Gerschgorin interval.
inline void openBrackets(int32_t m1, int32_t m2, Interval g, double *lower, double *upper) {
    for (int32_t j = m1; j <= m2; ++j) {
        upper[j - 1] = g.gmax;
        lower[j - 1] = g.gmin;
    }
}

// Where the search for eigenvalue k starts from below: the first raised
// lower bound from k down to m1 (not the largest one), else gmin.
inline double startingLower(const double *lower, int32_t k, int32_t m1, double gmin) {
    for (int32_t j = k; j >= m1; --j)
        if (lower[j - 1] > gmin) return lower[j - 1];
    return gmin;
}

// The stopping test before every count: hi - lo <= (|hi| + |lo|) * (eps + eps) + tol,
// or a midpoint mid = (lo + hi) * 0.5 that cannot move off an end.
inline bool bracketConverged(double lo, double hi, double mid, double twoEps, double tol) {
    return hi - lo <= (fabs(hi) + fabs(lo)) * twoEps + tol || mid == lo || mid == hi;
}

// A count s < k at mid raises the bracket's lower end, and also bounds the
// eigenvalues either side of mid: lower(s+1) = mid, upper(s) = min(upper(s), mid).
inline void recordCountBelow(int32_t s, int32_t m1, double mid, double *lower, double *upper) {
    if (s < m1) {
        lower[m1 - 1] = mid;
    } else {
        lower[s] = mid;
        if (upper[s - 1] > mid) upper[s - 1] = mid;
    }
}

// The search in runs, for callers that stop between eigenvalues or note the
// counts.

// The counts below x[0..chains-1] (1 to 8 points), each lane with the plain
// count's operations in its order; sturmCountsAvx2 up to 16 points, four to
// an AVX2 register, only where cpuHasAvx2().
void sturmCounts(const double *d, const double *e, const double *esq, int32_t n, double eps,
                 const double *x, int32_t chains, int32_t *counts);
void sturmCountsAvx2(const double *d, const double *e, const double *esq, int32_t n, double eps,
                     const double *x, int32_t chains, int32_t *counts);

// One pass of counts at `chains` points (at most `lanes`, 1 to 16): sturmCounts,
// or a caller's function that also notes the points and their counts.
struct CountPass {
    void (*count)(void *context, const double *x, int32_t chains, int32_t *counts);
    void *context;
    int32_t lanes;
};

// What carries from one eigenvalue's search to the next: the bounds in the
// scratch arrays, and hi.
struct BisectState {
    double gmin;
    double tol;
    double twoEps;
    double hi;
};

// Opens the brackets of m1 ... m2 (after prepareBisection has filled esq).
BisectState startSearch(BisectSetup setup, int32_t m1, int32_t m2, BisectScratch scratch);

// Eigenvalues kTop, kTop-1, ..., kBottom (m1 <= kBottom, kTop <= m2) as the
// whole search from m2 down meets them: consecutive runs from m2 down with
// the same state are bisectSpeculative with pass.lanes lanes, bit for bit.
// Returns the counts used.
int64_t bisectRange(const BisectProblem *problem, BisectScratch scratch, BisectState *state,
                    int32_t kTop, int32_t kBottom, CountPass pass);

// An index range searched in pieces, apart and in any order (pieces.cpp
// says why the pieces give the whole search's bits, and when).

// A point a piece counted at, and the Sturm count there.
struct CountedPoint {
    double x;
    int32_t count;
};

// How many pieces `count` eigenvalues are cut into for `workers` threads
// (1 when either is at most 1), and their sizes from the top of the range
// down, as equal as can be: sizes holds `pieces` values.
int32_t rangePieceCount(int32_t count, int32_t workers);
void rangePieceSizes(int32_t count, int32_t pieces, int32_t *sizes);

// The piece of eigenvalues top - size + 1 ... top of the problem's range,
// searched alone in the slots of scratch that the piece's range owns, so
// that pieces may run side by side on one scratch. setup is
// prepareBisection's for the problem. Returns the counts used.
int64_t searchPiece(const BisectProblem *problem, BisectSetup setup, BisectScratch scratch, int32_t top,
                    int32_t size, CountPass pass);

// Whether the pieces' values are the whole search's: the Sturm counts never
// decrease over the union of the points every piece counted at (sorted in
// place by point). When they do, search the range again as one.
bool countsNeverDecrease(CountedPoint *points, int64_t count);
