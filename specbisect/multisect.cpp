// Speculative multisection: the same search as bisectPlain, with the counts
// of several steps taken in one pass over the rows.
//
// A count is one chain of dependent divisions and subtractions per row, so
// one count at a time leaves the divider mostly idle. Within the search for
// one eigenvalue the brackets form a binary tree known before any count:
// from (lo, hi) the next bracket is (lo, mid) when the count at mid reaches
// k, else (mid, hi). One pass counts at the midpoints the next steps can
// reach, as many as there are lanes (two to an SSE2 register, four to an
// AVX2 one: sturm_passes.h counts them), then the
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

struct Lanes {
    typedef __m128d V;
    typedef __m128i I;
    enum { kLanes = 2 };
    static MEX_INLINE V zero() { return _mm_setzero_pd(); }
    static MEX_INLINE V one() { return _mm_set1_pd(1.0); }
    static MEX_INLINE V broadcast(double x) { return _mm_set1_pd(x); }
    static MEX_INLINE V load(const double *p) { return _mm_loadu_pd(p); }
    static MEX_INLINE V isZero(V q) { return _mm_cmpeq_pd(q, _mm_setzero_pd()); }
    static MEX_INLINE V isNegative(V q) { return _mm_cmplt_pd(q, _mm_setzero_pd()); }
    static MEX_INLINE V either(V a, V b) { return _mm_or_pd(a, b); }
    static MEX_INLINE V choose(V mask, V a, V b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
    static MEX_INLINE bool any(V mask) { return _mm_movemask_pd(mask) != 0; }
    // sum - sum is 0 for finite lanes, NaN for infinite or NaN ones.
    static MEX_INLINE bool finite(V sum) { return _mm_movemask_pd(_mm_cmpeq_pd(sum - sum, _mm_setzero_pd())) == 3; }
    static MEX_INLINE I countZero() { return _mm_setzero_si128(); }
    // the all-ones mask is -1 in each 64-bit lane
    static MEX_INLINE I countUp(I s, V mask) { return _mm_sub_epi64(s, _mm_castpd_si128(mask)); }
    static MEX_INLINE void countsOut(I s, int32_t *counts) {
        counts[0] = _mm_cvtsi128_si32(s);
        counts[1] = _mm_cvtsi128_si32(_mm_unpackhi_epi64(s, s));
    }
};

}  // namespace

#define STURM_TARGET
#include "sturm_passes.h"

namespace {

const int32_t kMaxLanes = 16;   // four AVX2 registers
const int32_t kTreeNodes = 31;  // five steps deep: as far as sixteen lanes can reach

}  // namespace

void sturmCounts(const double *d, const double *e, const double *esq, int32_t n, double eps,
                 const double *x, int32_t chains, int32_t *counts) {
    countsOf(d, e, esq, n, eps, x, chains, counts);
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

void countInThreadAvx2(void *context, const double *x, int32_t chains, int32_t *counts) {
    const InThreadCounts *c = static_cast<const InThreadCounts *>(context);
    sturmCountsAvx2(c->d, c->e, c->esq, c->n, c->eps, x, chains, counts);
}

// The whole search with the given count pass, its lanes at most `most`.
int64_t speculate(const BisectProblem *problem, BisectScratch scratch, int32_t lanes, int32_t most,
                  void (*count)(void *, const double *, int32_t, int32_t *)) {
    InThreadCounts context = {problem->d, problem->e, scratch.esq, problem->n, problem->eps};
    const CountPass pass = {count, &context, lanes < 1 ? 1 : lanes > most ? most : lanes};
    BisectState state = startSearch(prepareBisection(problem, scratch.esq), problem->m1, problem->m2, scratch);
    return bisectRange(problem, scratch, &state, problem->m2, problem->m1, pass);
}

}  // namespace

BisectState startSearch(BisectSetup setup, int32_t m1, int32_t m2, BisectScratch scratch) {
    openBrackets(m1, m2, setup.g, scratch.lower, scratch.upper);
    // hi carries over from one eigenvalue to the next.
    const BisectState state = {setup.g.gmin, setup.tol, setup.twoEps, setup.g.gmax};
    return state;
}

int64_t bisectSpeculative(const BisectProblem *problem, BisectScratch scratch, int32_t lanes) {
    return speculate(problem, scratch, lanes, 8, countInThread);
}

int64_t bisectSpeculativeAvx2(const BisectProblem *problem, BisectScratch scratch, int32_t lanes) {
    return speculate(problem, scratch, lanes, kMaxLanes, countInThreadAvx2);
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
