// eigvalsh_tridiagonal: specbisect's bisection on numpy arrays, its index
// range split into pieces over threads.
//
// Why a split gives the whole call's bits.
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
#include "arrays.h"
#include "kernels.h"
#include "parallel.h"
#include "specbisect/bisect.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace sestet;

namespace {

// Up to 8 pieces per worker, so that the threads finish together, but of at
// least 16 eigenvalues while there is a piece for every worker, since each
// piece repeats the descent from the whole interval, a few dozen counts.
const std::ptrdiff_t piecesPerWorker = 8;
const std::ptrdiff_t leastPieceSize = 16;

struct CountedPoint {
    double x;
    int32_t count;
};

// The counts of one piece, noted when pieces run apart.
struct PieceCounts {
    const double *d, *e, *esq;
    int32_t n;
    double eps;
    Stop *stop;
    std::vector<CountedPoint> *noted;  // null when the range runs as one call
};

void countPoints(void *context, const double *x, int32_t chains, int32_t *counts) {
    PieceCounts *piece = static_cast<PieceCounts *>(context);
    if (piece->stop->requested()) {
        // The call is ending: counts of 0 close the search within its few
        // dozen halvings, no row read, and its results are dropped.
        std::fill(counts, counts + chains, 0);
        return;
    }
    sturmCounts(piece->d, piece->e, piece->esq, piece->n, piece->eps, x, chains, counts);
    if (piece->noted)
        for (int32_t i = 0; i < chains; ++i) piece->noted->push_back({x[i], counts[i]});
}

bool countsNeverDecrease(std::vector<std::vector<CountedPoint>> &noted) {
    std::vector<CountedPoint> all;
    for (auto &points : noted) {
        all.insert(all.end(), points.begin(), points.end());
        std::vector<CountedPoint>().swap(points);
    }
    std::sort(all.begin(), all.end(), [](const CountedPoint &a, const CountedPoint &b) { return a.x < b.x; });
    for (std::size_t i = 1; i < all.size(); ++i)
        if (all[i].count < all[i - 1].count) return false;
    return true;
}

// The matrix as the kernels take it: e with its unused e[0] = 0, both scaled
// when the entries overflow the search.
struct Matrix {
    std::vector<double> d, e, esq;
    int32_t n = 0;
    OverflowScale scale = {1.0, 1.0};
    bool scaled = false;
};

Matrix matrixOf(const Doubles &dIn, const Doubles &eIn, int32_t n) {
    Matrix m;
    m.n = n;
    m.e.resize((std::size_t)n);
    m.e[0] = 0.0;
    std::copy(eIn.data, eIn.data + (n - 1), m.e.begin() + 1);
    if (needsOverflowScale(dIn.data, m.e.data(), n)) {
        m.scaled = true;
        m.scale = overflowScale(m.e.data(), n);
        m.d.resize((std::size_t)n);
        scaleValues(dIn.data, n, m.scale.down, m.d.data());
        scaleValues(m.e.data(), n, m.scale.down, m.e.data());
    } else {
        m.d.assign(dIn.data, dIn.data + n);
    }
    m.esq.resize((std::size_t)n);
    return m;
}

struct Arguments {
    Doubles d, e;
    int32_t n;
    bool single;
};

Arguments argumentsOf(py::handle dIn, py::handle eIn) {
    Arguments a{vectorOf(dIn, "d", "a 1-d array, the diagonal"), vectorOf(eIn, "e", "a 1-d array, the off-diagonal"), 0,
                false};
    a.n = lengthOf(a.d.size, "d");
    if (a.n < 1) throw py::value_error("d must hold at least one value, not 0");
    if (a.e.size != a.n - 1)
        throw py::value_error("e must hold len(d) - 1 = " + std::to_string(a.n - 1) + " values, not " +
                              std::to_string(a.e.size));
    for (std::ptrdiff_t i = 0; i < a.n; ++i)
        if (!std::isfinite(a.d.data[i])) throw py::value_error("d must hold finite values");
    for (std::ptrdiff_t i = 0; i < a.e.size; ++i)
        if (!std::isfinite(a.e.data[i])) throw py::value_error("e must hold finite values");
    a.single = elementOf(a.d.array, "d") == Element::float32 &&
               (a.n == 1 || elementOf(a.e.array, "e") == Element::float32);
    return a;
}

// Eigenvalues m1 ... m2 (1-based) into result values at `out`: as one call
// of the kernel's search, or as the pieces of `sizes` (from the top of the
// range down) on threads.
void searchRange(Matrix &m, int32_t m1, int32_t m2, double tol, int workers, std::vector<int32_t> sizes,
                 bool single, char *out) {
    const BisectProblem problem = {m.d.data(), m.e.data(), m.n, m1, m2, tol, m.scale.down, DBL_EPSILON};
    const BisectSetup setup = prepareBisection(&problem, m.esq.data());
    std::vector<double> lower((std::size_t)m.n), upper((std::size_t)m.n);
    const BisectScratch scratch = {m.esq.data(), lower.data(), upper.data()};

    auto run = [&](const std::vector<int32_t> &pieceSizes, int threads, bool note) {
        std::vector<int32_t> tops(pieceSizes.size());
        int32_t top = m2;
        for (std::size_t p = 0; p < pieceSizes.size(); top -= pieceSizes[p], ++p) tops[p] = top;
        std::vector<std::vector<CountedPoint>> noted(note ? pieceSizes.size() : 0);
        runPieces((std::ptrdiff_t)pieceSizes.size(), threads, [&](std::ptrdiff_t p, Stop &stop) {
            BisectProblem piece = problem;
            piece.m2 = tops[(std::size_t)p];
            piece.m1 = piece.m2 - pieceSizes[(std::size_t)p] + 1;
            PieceCounts counts = {piece.d, piece.e, m.esq.data(), m.n, DBL_EPSILON, &stop,
                                  note ? &noted[(std::size_t)p] : nullptr};
            const CountPass pass = {countPoints, &counts, kSpeculativeLanes};
            BisectState state = startSearch(setup, piece.m1, piece.m2, scratch);
            // One eigenvalue at a time, so that a signal is seen between them.
            for (int32_t k = piece.m2; k >= piece.m1 && !stop.requested(); --k)
                bisectRange(&piece, scratch, &state, k, k, pass);
        });
        return !note || countsNeverDecrease(noted);
    };
    if (sizes.size() <= 1 || !run(sizes, workers, true)) run({m2 - m1 + 1}, 1, false);

    double *values = upper.data() + (m1 - 1);
    // Exact, or +-Inf for an eigenvalue beyond the largest double.
    if (m.scaled) scaleValues(values, m2 - m1 + 1, m.scale.up, values);
    writeValues(single, out, values, m2 - m1 + 1);
}

// The pieces a range of `count` eigenvalues is cut into for `workers` threads.
std::vector<int32_t> evenPieces(int32_t count, int workers) {
    if (workers <= 1 || count <= 1) return {count};
    const std::ptrdiff_t wanted = std::max<std::ptrdiff_t>(workers, count / leastPieceSize);
    const int32_t pieces = (int32_t)std::min<std::ptrdiff_t>(count, std::min(wanted, workers * piecesPerWorker));
    std::vector<int32_t> sizes((std::size_t)pieces, count / pieces);
    for (int32_t p = 0; p < count % pieces; ++p) ++sizes[(std::size_t)p];
    return sizes;
}

// select_range=(lo, hi) for a matrix of n rows: 0 <= lo <= hi < n, or
// ValueError whatever the integers' size.
std::pair<int32_t, int32_t> indexRangeOf(py::handle firstIn, py::handle lastIn, int32_t n) {
    const std::optional<long long> first = integerOf(firstIn, "select_range"), last = integerOf(lastIn, "select_range");
    if (!first || !last || *first < 0 || *last >= n || *last < *first)
        throw py::value_error("select_range must be (lo, hi) with 0 <= lo <= hi < len(d) = " + std::to_string(n) +
                              ", not (" + integerText(firstIn) + ", " + integerText(lastIn) + ")");
    return {(int32_t)*first, (int32_t)*last};
}

// One piece of an index range searched alone, for a caller that runs the
// pieces itself (on other processes, say): its values and every point it
// counted, with the counts there, so that the caller can check the union of
// the pieces' points as searchRange does before taking their values.
py::tuple pieceByIndex(py::handle dIn, py::handle eIn, py::handle firstIn, py::handle lastIn, double tol) {
    const Arguments a = argumentsOf(dIn, eIn);
    const auto [first, last] = indexRangeOf(firstIn, lastIn, a.n);
    Matrix m = matrixOf(a.d, a.e, a.n);
    BisectProblem piece = {m.d.data(), m.e.data(), m.n, (int32_t)first + 1, (int32_t)last + 1, tol, m.scale.down,
                           DBL_EPSILON};
    const BisectSetup setup = prepareBisection(&piece, m.esq.data());
    std::vector<double> lower((std::size_t)m.n), upper((std::size_t)m.n);
    const BisectScratch scratch = {m.esq.data(), lower.data(), upper.data()};
    std::vector<CountedPoint> noted;
    runPieces(1, 1, [&](std::ptrdiff_t, Stop &stop) {
        PieceCounts counts = {piece.d, piece.e, m.esq.data(), m.n, DBL_EPSILON, &stop, &noted};
        const CountPass pass = {countPoints, &counts, kSpeculativeLanes};
        BisectState state = startSearch(setup, piece.m1, piece.m2, scratch);
        for (int32_t k = piece.m2; k >= piece.m1 && !stop.requested(); --k)
            bisectRange(&piece, scratch, &state, k, k, pass);
    });
    const int32_t count = piece.m2 - piece.m1 + 1;
    double *values = upper.data() + (piece.m1 - 1);
    if (m.scaled) scaleValues(values, count, m.scale.up, values);
    py::array result(resultType(a.single), std::vector<py::ssize_t>{count});
    writeValues(a.single, static_cast<char *>(result.mutable_data()), values, count);
    py::array_t<double> points((py::ssize_t)noted.size());
    py::array_t<int32_t> pointCounts((py::ssize_t)noted.size());
    for (std::size_t i = 0; i < noted.size(); ++i) {
        points.mutable_data()[i] = noted[i].x;
        pointCounts.mutable_data()[i] = noted[i].count;
    }
    return py::make_tuple(result, points, pointCounts);
}

// last None: to the largest.
py::array byIndex(py::handle dIn, py::handle eIn, py::handle firstIn, py::object lastIn, double tol,
                  py::handle workersIn, py::object pieceSizes) {
    const Arguments a = argumentsOf(dIn, eIn);
    const auto [first, last] = indexRangeOf(firstIn, lastIn.is_none() ? py::object(py::int_(a.n - 1)) : lastIn, a.n);
    const int workers = workersOf(workersIn);
    const int32_t count = (int32_t)(last - first + 1);
    py::array result(resultType(a.single), std::vector<py::ssize_t>{count});
    std::vector<int32_t> sizes;
    if (pieceSizes.is_none()) {
        sizes = evenPieces(count, workers);
    } else {
        // Each size is at most the range's length, or the sum cannot match.
        int64_t total = 0;
        for (py::handle piece : pieceSizes) {
            const std::optional<long long> size = integerOf(piece, "pieces", "a sequence of integers");
            if (size && *size < 1) throw py::value_error("piece sizes must be positive");
            if (!size || *size > count) throw py::value_error("piece sizes must add up to the range's length");
            sizes.push_back((int32_t)*size);
            total += *size;
        }
        if (total != count) throw py::value_error("piece sizes must add up to the range's length");
    }
    Matrix m = matrixOf(a.d, a.e, a.n);
    searchRange(m, (int32_t)first + 1, (int32_t)last + 1, tol, workers, std::move(sizes), a.single,
                static_cast<char *>(result.mutable_data()));
    return result;
}

// The eigenvalues the counts place in [low, high): indices c(low) + 1 to c(high).
py::array byValue(py::handle dIn, py::handle eIn, double low, double high, double tol, py::handle workersIn) {
    const Arguments a = argumentsOf(dIn, eIn);
    if (!(low < high))
        throw py::value_error("select_range must be (vl, vu) with vl < vu, not (" + std::to_string(low) + ", " +
                              std::to_string(high) + ")");
    const int workers = workersOf(workersIn);
    Matrix m = matrixOf(a.d, a.e, a.n);
    const BisectProblem problem = {m.d.data(), m.e.data(), m.n, 1, 0, tol, m.scale.down, DBL_EPSILON};
    prepareBisection(&problem, m.esq.data());
    // Scaled with the entries: a power of two, so the same counts unless the point underflows.
    const double points[2] = {low * m.scale.down, high * m.scale.down};
    int32_t counts[2];
    sturmCounts(m.d.data(), m.e.data(), m.esq.data(), m.n, DBL_EPSILON, points, 2, counts);
    const int32_t count = std::max(0, counts[1] - counts[0]);
    py::array result(resultType(a.single), std::vector<py::ssize_t>{count});
    if (count > 0)
        searchRange(m, counts[0] + 1, counts[1], tol, workers, evenPieces(count, workers), a.single,
                    static_cast<char *>(result.mutable_data()));
    return result;
}

}  // namespace

void bindEigen(py::module_ &module) {
    module.def("eigvalsh_by_index", &byIndex, py::arg("d"), py::arg("e"), py::arg("first"), py::arg("last"),
               py::arg("tol"), py::arg("workers"), py::arg("pieces") = py::none(),
               "specbisect's eigenvalues first..last (0-based); sestet.eigvalsh_tridiagonal documents it. "
               "pieces: the sizes of the pieces the range is cut into, from the top down.");
    module.def("eigvalsh_piece", &pieceByIndex, py::arg("d"), py::arg("e"), py::arg("first"), py::arg("last"),
               py::arg("tol"),
               "One piece first..last (0-based) of an index range searched alone: (values, points, counts), the "
               "points it counted at and their Sturm counts; the values are the whole range's when the counts "
               "never decrease over the union of all pieces' points.");
    module.def("eigvalsh_by_value", &byValue, py::arg("d"), py::arg("e"), py::arg("low"), py::arg("high"),
               py::arg("tol"), py::arg("workers"),
               "specbisect's eigenvalues the counts place in [low, high); sestet.eigvalsh_tridiagonal documents it.");
}
