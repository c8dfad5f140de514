// eigvalsh_tridiagonal: specbisect's bisection on numpy arrays, its index
// range split into pieces over threads.
//
// The pieces, their schedule and the check that makes their values the
// whole call's are specbisect's (specbisect/pieces.cpp says why); this file
// runs them on threads, and hands them to callers that run them elsewhere.
#include "arrays.h"
#include "kernels.h"
#include "parallel.h"
#include "specbisect/bisect.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace sestet;

namespace {

// The counts of one piece, noted when pieces run apart.
struct PieceCounts {
    const double *d, *e, *esq;
    int32_t n;
    double eps;
    Stop *stop;
    std::vector<CountedPoint> *noted;  // null when the range runs as one call
    bool wide = avx2Lanes();           // counts at AVX2 width
};

void countPoints(void *context, const double *x, int32_t chains, int32_t *counts) {
    PieceCounts *piece = static_cast<PieceCounts *>(context);
    if (piece->stop->requested()) {
        // The call is ending: counts of 0 close the search within its few
        // dozen halvings, no row read, and its results are dropped.
        std::fill(counts, counts + chains, 0);
        return;
    }
    (piece->wide ? sturmCountsAvx2 : sturmCounts)(piece->d, piece->e, piece->esq, piece->n, piece->eps, x, chains,
                                                  counts);
    if (piece->noted)
        for (int32_t i = 0; i < chains; ++i) piece->noted->push_back({x[i], counts[i]});
}

// A pass of counts at the processor's width: sixteen points at AVX2, six at
// SSE2; the search gives the same bits, bounds and counts at any number.
CountPass passOf(PieceCounts *counts) {
    return {countPoints, counts, counts->wide ? kSpeculativeLanesAvx2 : kSpeculativeLanes};
}

// Whether the pieces' values are the whole call's (specbisect's check over
// the union of every piece's points).
bool piecesAgree(std::vector<std::vector<CountedPoint>> &noted) {
    std::vector<CountedPoint> all;
    for (auto &points : noted) {
        all.insert(all.end(), points.begin(), points.end());
        std::vector<CountedPoint>().swap(points);
    }
    return countsNeverDecrease(all.data(), (int64_t)all.size());
}

// The matrix as the search takes it: e with its unused e[0] = 0, and both
// scaled (specbisect's scaled entry) when the entries overflow the search.
struct Matrix {
    std::vector<double> given;   // d, then e
    std::vector<double> scaled;  // d and e scaled, when they must be
    std::vector<double> esq;
    BisectProblem problem;       // m1, m2 and the tolerance set per search
    double up = 1.0;             // what takes scaled results back
};

Matrix matrixOf(const Doubles &dIn, const Doubles &eIn, int32_t n) {
    Matrix m;
    m.given.resize(2 * (std::size_t)n);
    std::copy(dIn.data, dIn.data + n, m.given.begin());
    m.given[(std::size_t)n] = 0.0;
    std::copy(eIn.data, eIn.data + (n - 1), m.given.begin() + n + 1);
    m.problem = {m.given.data(), m.given.data() + n, n, 1, 0, 0.0, 1.0, DBL_EPSILON};
    if (needsOverflowScale(m.problem.d, m.problem.e, n)) {
        m.scaled.resize(2 * (std::size_t)n);
        m.up = scaleProblem(&m.problem, m.scaled.data());
    }
    m.esq.resize((std::size_t)n);
    return m;
}

// Results scaled back: exact, or +-Inf for an eigenvalue beyond the largest double.
void scaleBack(const Matrix &m, double *values, int32_t count) {
    if (m.up != 1.0) scaleValues(values, count, m.up, values);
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
// range down) on threads, searched again as one should they not agree.
void searchRange(Matrix &m, int32_t m1, int32_t m2, double tol, int workers, std::vector<int32_t> sizes,
                 bool single, char *out) {
    BisectProblem problem = m.problem;
    problem.m1 = m1;
    problem.m2 = m2;
    problem.tolValue = tol;
    const BisectSetup setup = prepareBisection(&problem, m.esq.data());
    std::vector<double> lower((std::size_t)problem.n), upper((std::size_t)problem.n);
    const BisectScratch scratch = {m.esq.data(), lower.data(), upper.data()};

    auto run = [&](const std::vector<int32_t> &pieceSizes, int threads, bool note) {
        std::vector<int32_t> tops(pieceSizes.size());
        int32_t top = m2;
        for (std::size_t p = 0; p < pieceSizes.size(); top -= pieceSizes[p], ++p) tops[p] = top;
        std::vector<std::vector<CountedPoint>> noted(note ? pieceSizes.size() : 0);
        runPieces((std::ptrdiff_t)pieceSizes.size(), threads, [&](std::ptrdiff_t p, Stop &stop) {
            PieceCounts counts = {problem.d, problem.e, m.esq.data(), problem.n, DBL_EPSILON, &stop,
                                  note ? &noted[(std::size_t)p] : nullptr};
            const CountPass pass = passOf(&counts);
            searchPiece(&problem, setup, scratch, tops[(std::size_t)p], pieceSizes[(std::size_t)p], pass);
        });
        return !note || piecesAgree(noted);
    };
    if (sizes.size() <= 1 || !run(sizes, workers, true)) run({m2 - m1 + 1}, 1, false);

    double *values = upper.data() + (m1 - 1);
    scaleBack(m, values, m2 - m1 + 1);
    writeValues(single, out, values, m2 - m1 + 1);
}

// The pieces a range of `count` eigenvalues is cut into for `workers` threads.
std::vector<int32_t> evenPieces(int32_t count, int32_t workers) {
    std::vector<int32_t> sizes((std::size_t)rangePieceCount(count, workers));
    rangePieceSizes(count, (int32_t)sizes.size(), sizes.data());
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

}  // namespace

// One piece of an index range searched alone, for a caller that runs the
// pieces itself (on other processes, say): its values and every point it
// counted, with the counts there, so that the caller can check the union of
// the pieces' points as searchRange does before taking their values.
py::tuple sestet::eigvalshPiece(py::handle dIn, py::handle eIn, py::handle firstIn, py::handle lastIn, double tol) {
    const Arguments a = argumentsOf(dIn, eIn);
    const auto [first, last] = indexRangeOf(firstIn, lastIn, a.n);
    Matrix m = matrixOf(a.d, a.e, a.n);
    BisectProblem piece = m.problem;
    piece.m1 = first + 1;
    piece.m2 = last + 1;
    piece.tolValue = tol;
    const BisectSetup setup = prepareBisection(&piece, m.esq.data());
    std::vector<double> lower((std::size_t)piece.n), upper((std::size_t)piece.n);
    const BisectScratch scratch = {m.esq.data(), lower.data(), upper.data()};
    std::vector<CountedPoint> noted;
    const int32_t count = piece.m2 - piece.m1 + 1;
    runPieces(1, 1, [&](std::ptrdiff_t, Stop &stop) {
        PieceCounts counts = {piece.d, piece.e, m.esq.data(), piece.n, DBL_EPSILON, &stop, &noted};
        const CountPass pass = passOf(&counts);
        searchPiece(&piece, setup, scratch, piece.m2, count, pass);
    });
    double *values = upper.data() + (piece.m1 - 1);
    scaleBack(m, values, count);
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
py::array sestet::eigvalshByIndex(py::handle dIn, py::handle eIn, py::handle firstIn, py::object lastIn, double tol,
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
py::array sestet::eigvalshByValue(py::handle dIn, py::handle eIn, double low, double high, double tol,
                                  py::handle workersIn) {
    const Arguments a = argumentsOf(dIn, eIn);
    if (!(low < high))
        throw py::value_error("select_range must be (vl, vu) with vl < vu, not (" + std::to_string(low) + ", " +
                              std::to_string(high) + ")");
    const int workers = workersOf(workersIn);
    Matrix m = matrixOf(a.d, a.e, a.n);
    const BisectProblem &problem = m.problem;
    prepareBisection(&problem, m.esq.data());
    // Scaled with the entries: a power of two, so the same counts unless the point underflows.
    const double points[2] = {low * problem.tolScale, high * problem.tolScale};
    int32_t counts[2];
    sturmCounts(problem.d, problem.e, m.esq.data(), problem.n, DBL_EPSILON, points, 2, counts);
    const int32_t count = std::max(0, counts[1] - counts[0]);
    py::array result(resultType(a.single), std::vector<py::ssize_t>{count});
    if (count > 0)
        searchRange(m, counts[0] + 1, counts[1], tol, workers, evenPieces(count, workers), a.single,
                    static_cast<char *>(result.mutable_data()));
    return result;
}

// The sizes (from the top down) of `pieces` pieces of a range of `count`
// eigenvalues, for callers that run each piece on its own.
std::vector<int32_t> sestet::eigvalshPieceSizes(py::handle countIn, py::handle piecesIn) {
    const std::optional<long long> count = integerOf(countIn, "count"), pieces = integerOf(piecesIn, "pieces");
    if (!count || *count < 1 || *count > INT32_MAX)
        throw py::value_error("count must be a whole number from 1 to 2**31 - 1, not " + integerText(countIn));
    if (!pieces || *pieces < 1)
        throw py::value_error("pieces must be a whole number of at least 1, not " + integerText(piecesIn));
    std::vector<int32_t> sizes((std::size_t)std::min(*count, *pieces));
    rangePieceSizes((int32_t)*count, (int32_t)sizes.size(), sizes.data());
    return sizes;
}

// specbisect's check over the union of the pieces' points and counts.
bool sestet::eigvalshPiecesAgree(const py::array_t<double, py::array::c_style | py::array::forcecast> &points,
                                 const py::array_t<int32_t, py::array::c_style | py::array::forcecast> &counts) {
    if (points.ndim() != 1 || counts.ndim() != 1 || points.size() != counts.size())
        throw py::value_error("points and counts must be 1-d arrays of one length");
    std::vector<CountedPoint> all((std::size_t)points.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = {points.data()[i], counts.data()[i]};
    return countsNeverDecrease(all.data(), (int64_t)all.size());
}
