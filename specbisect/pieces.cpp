// An index range of eigenvalues searched in pieces: the schedule, one
// piece's search and the check that makes the pieces' values the whole
// search's. Callers run the pieces on threads or processes of their own.
//
// Why a split gives the whole search's bits.
//
// Let T be the tree of brackets of the Gerschgorin interval: the root is
// (gmin, gmax), and an open node (lo, hi) (one that fails the stopping test,
// a function of lo, hi, tol and eps only) has mid = (lo + hi) * 0.5 strictly
// inside and the children (lo, mid) and (mid, hi). For an index k let R(k)
// be the path from the root that turns left at a node when c(mid) >= k and
// right otherwise, c being the Sturm count, and ends at its first closed
// node F(k). A search that starts at a node of R(k) whose ancestors are open
// walks R(k) to F(k) and returns F(k)'s midpoint, which depends on d, e, tol
// and k alone: not on m1, m2, nor on which searches ran before.
//
// Every search of a call [m1, m2] does start on R(k), when c does not
// decrease over the points E the call counts at (hypothesis H). By
// induction over its steps, with H:
//  - lower(j), where raised, is the largest point of E with c = j - 1 (for
//    j = m1: with c < m1), and upper(j) the smallest with c = j, counted
//    before the search for j began. A count c(mid) = s < k raises lo to a
//    mid above every point with c < k, so it is also the largest with c = s.
//  - Hence the search for k starts (startingLower, and hi carried, then
//    lowered to upper(k)) from L = max{x in E : c(x) < k} (else gmin) and
//    H = min{x in E : c(x) >= k} (else gmax): under H the first raised
//    lower(j) from the top is that maximum, the carried hi is the last
//    search's min{c >= k + 1}, and upper(k) covers c = k. Each step keeps
//    lo and hi these extremes.
//  - Every search walks down T from where it starts, so E is closed under
//    parents, and then the gaps between neighbouring points of E (with gmin
//    and gmax) are exactly the nodes of T not counted whose parents were.
//    No point of E lies between L and H (it would have c < k or c >= k), so
//    (L, H) is such a node. Each ancestor's mid is in E: at or below L it has
//    c < k and R(k) turns right there, toward (L, H); at or above H, c >= k
//    and it turns left. The ancestors were counted, so they are open. So
//    (L, H) is on R(k).
// So every result of a call satisfying H is F(k)'s midpoint. A piece is a
// call of its own on a sub-range; run alone, on threads, in any order, its
// results are F(k)'s midpoints when H holds over its points. The whole call
// counts only points on the paths R(k) above F(k), and each piece counted
// the whole of those paths for its k (its E is closed under parents), so
// when c does not decrease over the union of all pieces' points, H holds
// for the whole call too, and its results are the pieces'. That union is
// checked after the pieces have run (sorted by point, counts must not
// decrease); should it fail, the range is run again as one call. Splitting
// the range into consecutive runs that carry the state (bisectRange) is the
// one call, step for step.

#include "bisect.h"

#include <stdlib.h>

namespace {

// Up to 8 pieces per worker, so that the threads finish together, but of at
// least 16 eigenvalues while there is a piece for every worker, since each
// piece repeats the descent from the whole interval, a few dozen counts.
const int64_t kPiecesPerWorker = 8;
const int64_t kLeastPieceSize = 16;

int byPoint(const void *a, const void *b) {
    const double x = static_cast<const CountedPoint *>(a)->x, y = static_cast<const CountedPoint *>(b)->x;
    return (x > y) - (x < y);
}

}  // namespace

int32_t rangePieceCount(int32_t count, int32_t workers) {
    if (workers <= 1 || count <= 1) return 1;
    const int64_t wanted = workers > count / kLeastPieceSize ? workers : count / kLeastPieceSize;
    const int64_t most = workers * kPiecesPerWorker;
    const int64_t pieces = wanted < most ? wanted : most;
    return static_cast<int32_t>(pieces < count ? pieces : count);
}

void rangePieceSizes(int32_t count, int32_t pieces, int32_t *sizes) {
    for (int32_t p = 0; p < pieces; ++p) sizes[p] = count / pieces + (p < count % pieces ? 1 : 0);
}

int64_t searchPiece(const BisectProblem *problem, BisectSetup setup, BisectScratch scratch, int32_t top,
                    int32_t size, CountPass pass) {
    BisectProblem piece = *problem;
    piece.m2 = top;
    piece.m1 = top - size + 1;
    BisectState state = startSearch(setup, piece.m1, piece.m2, scratch);
    int64_t counts = 0;
    // One eigenvalue at a time, so that a caller's pass that is told to stop
    // ends the piece within one search.
    for (int32_t k = piece.m2; k >= piece.m1; --k) counts += bisectRange(&piece, scratch, &state, k, k, pass);
    return counts;
}

bool countsNeverDecrease(CountedPoint *points, int64_t count) {
    qsort(points, static_cast<size_t>(count), sizeof *points, byPoint);
    for (int64_t i = 1; i < count; ++i)
        if (points[i].count < points[i - 1].count) return false;
    return true;
}
