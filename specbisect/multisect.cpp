// Speculative multisection: the same search as bisectPlain, with the counts
// of several steps taken in one pass over the rows.
//
// A count is one chain of dependent divisions and subtractions per row, so
// one count at a time leaves the divider mostly idle. Within the search for
// one eigenvalue the brackets form a binary tree known before any count:
// from (lo, hi) the next bracket is (lo, mid) when the count at mid reaches
// k, else (mid, hi). One pass counts at the midpoints the next steps can
// reach, as many as there are lanes (two to an SSE2 register), then the
// outcomes are applied along the path the plain search takes, in its order:
// the stopping test before each step, the bounds updated only by the counts
// on that path. Counts at the other midpoints are dropped. A bracket that
// already passes the stopping test gets no count, nor do its children. Each
// midpoint is the expression the plain step forms from the same ends, and
// each lane does the plain count's operations in its order, so every bit,
// every bound and the number of counts used are the same.
#include "bisect.h"

#include <emmintrin.h>

namespace {

const int32_t kMaxLanes = 8;    // four SSE2 pairs
const int32_t kTreeNodes = 15;  // four steps deep: as far as eight lanes can reach

// Counts below x[0..2P-1], P lane pairs side by side, without the zero-pivot
// test: returns false when that test might have mattered, and then the
// counts must be taken again with it. A pivot q that is exactly zero makes
// the next v = esq[i] / q infinite or NaN, and so the next q too; while
// every q stays finite the division branch is the plain count's branch in
// every lane. Their running sum is finite when each one is (it may also
// overflow, which only costs the second pass).
// Out of line, so that each loop gets the registers to itself.
template <int P>
__attribute__((noinline)) bool sturmCountPairsUnchecked(const double *d, const double *esq,
                                                        int32_t n, const double *x,
                                                        int32_t *counts) {
    const __m128d zero = _mm_setzero_pd();
    __m128d xs[P], q[P];
    __m128i s[P];
    __m128d sum = zero;
    _Pragma("GCC unroll 4") for (int p = 0; p < P; ++p) {
        xs[p] = _mm_loadu_pd(x + 2 * p);
        q[p] = _mm_set1_pd(1.0);
        s[p] = _mm_setzero_si128();
    }
    for (int32_t i = 0; i < n; ++i) {
        const __m128d di = _mm_set1_pd(d[i]);
        const __m128d esqi = _mm_set1_pd(esq[i]);
        _Pragma("GCC unroll 4") for (int p = 0; p < P; ++p) {
            // q = (d[i] - x) - esq[i] / q
            q[p] = sturmPivot(di, xs[p], esqi / q[p]);
        }
        __m128d rowSum = q[0];
        _Pragma("GCC unroll 4") for (int p = 1; p < P; ++p) rowSum = _mm_add_pd(rowSum, q[p]);
        sum = _mm_add_pd(sum, rowSum);
        _Pragma("GCC unroll 4") for (int p = 0; p < P; ++p) {
            // s += (q < 0): the all-ones mask is -1 in each 64-bit lane
            s[p] = _mm_sub_epi64(s[p], _mm_castpd_si128(_mm_cmplt_pd(q[p], zero)));
        }
    }
    _Pragma("GCC unroll 4") for (int p = 0; p < P; ++p) {
        counts[2 * p] = _mm_cvtsi128_si32(s[p]);
        counts[2 * p + 1] = _mm_cvtsi128_si32(_mm_unpackhi_epi64(s[p], s[p]));
    }
    // sum - sum is 0 for finite lanes, NaN for infinite or NaN ones.
    const __m128d finite = _mm_cmpeq_pd(_mm_sub_pd(sum, sum), zero);
    return _mm_movemask_pd(finite) == 3;
}

// Counts below x[0..2P-1], P lane pairs side by side, with the plain
// count's zero-pivot branch.
template <int P>
__attribute__((noinline)) void sturmCountPairs(const double *d, const double *e, const double *esq,
                                               int32_t n, double eps, const double *x,
                                               int32_t *counts) {
    const __m128d zero = _mm_setzero_pd();
    __m128d xs[P], q[P];
    __m128i s[P];
    _Pragma("GCC unroll 4") for (int p = 0; p < P; ++p) {
        xs[p] = _mm_loadu_pd(x + 2 * p);
        q[p] = _mm_set1_pd(1.0);
        s[p] = _mm_setzero_si128();
    }
    for (int32_t i = 0; i < n; ++i) {
        const __m128d di = _mm_set1_pd(d[i]);
        const __m128d esqi = _mm_set1_pd(esq[i]);
        __m128d v[P];
        __m128d anyZero = zero;
        _Pragma("GCC unroll 4") for (int p = 0; p < P; ++p) {
            anyZero = _mm_or_pd(anyZero, _mm_cmpeq_pd(q[p], zero));
            // v = esq[i] / q
            v[p] = _mm_div_pd(esqi, q[p]);
        }
        if (_mm_movemask_pd(anyZero)) {
            // Where q is exactly zero (either sign), v = |e[i]| / eps instead.
            const __m128d step = _mm_set1_pd(fabs(e[i]) / eps);
            _Pragma("GCC unroll 4") for (int p = 0; p < P; ++p) {
                const __m128d isZero = _mm_cmpeq_pd(q[p], zero);
                v[p] = _mm_or_pd(_mm_and_pd(isZero, step), _mm_andnot_pd(isZero, v[p]));
            }
        }
        _Pragma("GCC unroll 4") for (int p = 0; p < P; ++p) {
            // q = (d[i] - x) - v
            q[p] = sturmPivot(di, xs[p], v[p]);
            // s += (q < 0): the all-ones mask is -1 in each 64-bit lane
            s[p] = _mm_sub_epi64(s[p], _mm_castpd_si128(_mm_cmplt_pd(q[p], zero)));
        }
    }
    _Pragma("GCC unroll 4") for (int p = 0; p < P; ++p) {
        counts[2 * p] = _mm_cvtsi128_si32(s[p]);
        counts[2 * p + 1] = _mm_cvtsi128_si32(_mm_unpackhi_epi64(s[p], s[p]));
    }
}

}  // namespace

// The last lane of an odd number repeats a point.
void sturmCounts(const double *d, const double *e, const double *esq, int32_t n, double eps,
                 const double *x, int32_t chains, int32_t *counts) {
    if (chains < 1) return;
    double padded[kMaxLanes];
    for (int32_t c = 0; c < chains; ++c) padded[c] = x[c];
    if (chains % 2) padded[chains] = x[chains - 1];
    x = padded;
    // The pairs write a count for the repeated lane too: kept here, so that
    // the caller's counts hold exactly `chains` of them.
    int32_t all[kMaxLanes];
    switch ((chains + 1) / 2) {
    case 1:
        if (!sturmCountPairsUnchecked<1>(d, esq, n, x, all))
            sturmCountPairs<1>(d, e, esq, n, eps, x, all);
        break;
    case 2:
        if (!sturmCountPairsUnchecked<2>(d, esq, n, x, all))
            sturmCountPairs<2>(d, e, esq, n, eps, x, all);
        break;
    case 3:
        if (!sturmCountPairsUnchecked<3>(d, esq, n, x, all))
            sturmCountPairs<3>(d, e, esq, n, eps, x, all);
        break;
    default:
        if (!sturmCountPairsUnchecked<4>(d, esq, n, x, all))
            sturmCountPairs<4>(d, e, esq, n, eps, x, all);
        break;
    }
    for (int32_t c = 0; c < chains; ++c) counts[c] = all[c];
}

namespace {

// One bracket of the tree: node i's children are 2i+1 = (lo, mid), taken
// when the count reaches k, and 2i+2 = (mid, hi), so nodes are numbered
// level by level.
struct Node {
    double lo, hi, mid;
    bool open;     // not converged: the plain search would count at mid
    int32_t lane;  // where its count is, or -1 when it has none this pass
};

struct InThreadCounts {
    const double *d, *e, *esq;
    int32_t n;
    double eps;
};

void countInThread(void *context, const double *x, int32_t chains, int32_t *counts) {
    const InThreadCounts *c = static_cast<const InThreadCounts *>(context);
    sturmCounts(c->d, c->e, c->esq, c->n, c->eps, x, chains, counts);
}

}  // namespace

BisectState startSearch(BisectSetup setup, int32_t m1, int32_t m2, BisectScratch scratch) {
    openBrackets(m1, m2, setup.g, scratch.lower, scratch.upper);
    // hi carries over from one eigenvalue to the next.
    const BisectState state = {setup.g.gmin, setup.tol, setup.twoEps, setup.g.gmax};
    return state;
}

int64_t bisectSpeculative(const BisectProblem *problem, BisectScratch scratch, int32_t lanes) {
    InThreadCounts context = {problem->d, problem->e, scratch.esq, problem->n, problem->eps};
    const CountPass pass = {countInThread, &context,
                            lanes < 1 ? 1 : lanes > kMaxLanes ? kMaxLanes : lanes};
    BisectState state =
        startSearch(prepareBisection(problem, scratch.esq), problem->m1, problem->m2, scratch);
    return bisectRange(problem, scratch, &state, problem->m2, problem->m1, pass);
}

int64_t bisectRange(const BisectProblem *problem, BisectScratch scratch, BisectState *state,
                    int32_t kTop, int32_t kBottom, CountPass pass) {
    const int32_t m1 = problem->m1;
    double *lower = scratch.lower, *upper = scratch.upper;
    const double gmin = state->gmin, tol = state->tol, twoEps = state->twoEps;
    const int32_t laneCount = pass.lanes < 1 ? 1 : pass.lanes > kMaxLanes ? kMaxLanes : pass.lanes;
    double hi = state->hi;
    int64_t used = 0;

    for (int32_t k = kTop; k >= kBottom; --k) {
        double lo = startingLower(lower, k, m1, gmin);
        if (hi > upper[k - 1]) hi = upper[k - 1];

        bool found = false;
        while (!found) {
            // The tree from (lo, hi): a node is built when its parent has a
            // count and is open; it has a count while lanes last. Lanes go
            // level by level, and right to left within a level, since the
            // search goes right (a count below k) slightly more often.
            Node nodes[kTreeNodes];
            double x[kMaxLanes];
            int32_t chains = 0;
            for (int32_t first = 0; first < kTreeNodes; first = 2 * first + 1) {
                for (int32_t i = 2 * first; i >= first; --i) {
                    Node &node = nodes[i];
                    node.lane = -1;
                    node.open = false;
                    if (i == 0) {
                        node.lo = lo;
                        node.hi = hi;
                    } else {
                        const Node &parent = nodes[(i - 1) / 2];
                        if (parent.lane < 0 || !parent.open) continue;
                        node.lo = i % 2 ? parent.lo : parent.mid;
                        node.hi = i % 2 ? parent.mid : parent.hi;
                    }
                    // mid = (lo + hi) * 0.5, as the plain step forms it from the same ends
                    node.mid = (node.lo + node.hi) * 0.5;
                    node.open = !bracketConverged(node.lo, node.hi, node.mid, twoEps, tol);
                    if (node.open && chains < laneCount) {
                        node.lane = chains;
                        x[chains++] = node.mid;
                    }
                }
            }
            int32_t counts[kMaxLanes];
            if (chains > 0) pass.count(pass.context, x, chains, counts);

            // The plain search's path through the tree, as far as it has counts.
            int32_t i = 0;
            while (i < kTreeNodes) {
                const Node &node = nodes[i];
                if (!node.open) {
                    // lambda_k = (hi + lo) * 0.5
                    upper[k - 1] = (hi + lo) * 0.5;
                    found = true;
                    break;
                }
                if (node.lane < 0) break;
                const int32_t s = counts[node.lane];
                ++used;
                if (s >= k) {
                    hi = node.mid;
                    i = 2 * i + 1;
                } else {
                    lo = node.mid;
                    recordCountBelow(s, m1, node.mid, lower, upper);
                    i = 2 * i + 2;
                }
            }
        }
    }
    state->hi = hi;
    return used;
}
