// What the rungstack tests share: calling the module, building and slicing
// test signals, and direct-form filtering for the structural checks.
#pragma once

#include "refusals.h"
#include "testing.h"

#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace rungstack_test {

using namespace testing_support;
using cplx = std::complex<double>;

inline CallResult rung(int nlhs, const std::vector<Value> &inputs, const CallOptions &options = {}) {
    return module("rungstack").call(nlhs, inputs, options);
}

// Deterministic values in [-scale, scale).
inline std::vector<double> randomValues(std::size_t count, uint32_t seed, double scale = 1.0) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> uniform(-scale, scale);
    std::vector<double> values(count);
    for (double &v : values) v = uniform(engine);
    return values;
}

inline Value randomReal(int32_t rows, int32_t columns, uint32_t seed, double scale = 1.0) {
    return Value::matrix(rows, columns, randomValues(std::size_t(rows) * columns, seed, scale));
}

inline Value randomComplex(int32_t rows, int32_t columns, uint32_t seed, double scale = 1.0) {
    const std::size_t count = std::size_t(rows) * columns;
    return Value::complexDoubles({rows, columns}, randomValues(count, seed, scale),
                                 randomValues(count, seed + 7919, scale));
}

inline Value realOrComplex(bool isComplex, int32_t rows, int32_t columns, uint32_t seed,
                           double scale = 1.0) {
    return isComplex ? randomComplex(rows, columns, seed, scale) : randomReal(rows, columns, seed, scale);
}

// Rows [first, first + count) of every column, as a value of the same kind.
inline Value rowsOf(const Value &v, int32_t first, int32_t count) {
    const int32_t rows = v.rows(), columns = v.columns();
    std::vector<double> re, im;
    const std::vector<double> allRe = v.re(), allIm = v.im();
    for (int32_t c = 0; c < columns; ++c)
        for (int32_t r = first; r < first + count; ++r) {
            re.push_back(allRe[std::size_t(c) * rows + r]);
            if (v.isComplex) im.push_back(allIm[std::size_t(c) * rows + r]);
        }
    return v.isComplex ? Value::complexDoubles({count, columns}, re, im)
                       : Value::doubles({count, columns}, re);
}

// Column c as a column vector of the same kind.
inline Value columnOf(const Value &v, int32_t c) {
    const std::size_t rows = std::size_t(v.rows());
    const std::vector<double> allRe = v.re(), allIm = v.im();
    std::vector<double> re(allRe.begin() + c * rows, allRe.begin() + (c + 1) * rows);
    if (!v.isComplex) return Value::doubles({int32_t(rows), 1}, re);
    std::vector<double> im(allIm.begin() + c * rows, allIm.begin() + (c + 1) * rows);
    return Value::complexDoubles({int32_t(rows), 1}, re, im);
}

// The rows of a followed by those of b, column by column.
inline Value stackRows(const Value &a, const Value &b) {
    const int32_t columns = a.columns();
    std::vector<double> re, im;
    const std::vector<double> aRe = a.re(), aIm = a.im(), bRe = b.re(), bIm = b.im();
    for (int32_t c = 0; c < columns; ++c) {
        for (int32_t r = 0; r < a.rows(); ++r) {
            re.push_back(aRe[std::size_t(c) * a.rows() + r]);
            if (a.isComplex) im.push_back(aIm[std::size_t(c) * a.rows() + r]);
        }
        for (int32_t r = 0; r < b.rows(); ++r) {
            re.push_back(bRe[std::size_t(c) * b.rows() + r]);
            if (b.isComplex) im.push_back(bIm[std::size_t(c) * b.rows() + r]);
        }
    }
    const int32_t rows = a.rows() + b.rows();
    return a.isComplex ? Value::complexDoubles({rows, columns}, re, im) : Value::doubles({rows, columns}, re);
}

inline std::vector<cplx> complexValues(const Value &v) {
    const std::vector<double> re = v.re(), im = v.im();
    std::vector<cplx> values(re.size());
    for (std::size_t i = 0; i < re.size(); ++i) values[i] = cplx(re[i], v.isComplex ? im[i] : 0.0);
    return values;
}

// Polynomials in z^-1, coefficient j of z^-j.
using Poly = std::vector<cplx>;

inline Poly operator+(Poly a, const Poly &b) {
    if (a.size() < b.size()) a.resize(b.size());
    for (std::size_t j = 0; j < b.size(); ++j) a[j] += b[j];
    return a;
}
inline Poly times(cplx k, Poly a) {
    for (cplx &c : a) c *= k;
    return a;
}
inline Poly delayed(const Poly &a) {
    Poly d(a.size() + 1);
    for (std::size_t j = 0; j < a.size(); ++j) d[j + 1] = a[j];
    return d;
}

// Step-up recursion from lattice coefficients: the forward polynomials
// A_m = A_{m-1} + K_m z^-1 B_{m-1} and backward B_m = conj(K_m) A_{m-1} + z^-1 B_{m-1},
// from A_0 = B_0 = 1. Returns B_0 ... B_M, with A_M in `forward`.
inline std::vector<Poly> stepUp(const std::vector<cplx> &k, Poly *forward) {
    Poly a{1.0}, b{1.0};
    std::vector<Poly> backward{b};
    for (cplx km : k) {
        const Poly nextA = a + times(km, delayed(b));
        const Poly nextB = times(std::conj(km), a) + delayed(b);
        a = nextA;
        b = nextB;
        backward.push_back(b);
    }
    *forward = a;
    return backward;
}

// Direct form: y(n) = sum_j b_j x(n-j) - sum_{j>=1} a_j y(n-j), with a_0 = 1.
inline std::vector<cplx> directForm(const Poly &b, const Poly &a, const std::vector<cplx> &x) {
    std::vector<cplx> y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        cplx acc = 0.0;
        for (std::size_t j = 0; j < b.size() && j <= n; ++j) acc += b[j] * x[n - j];
        for (std::size_t j = 1; j < a.size() && j <= n; ++j) acc -= a[j] * y[n - j];
        y[n] = acc;
    }
    return y;
}

inline ::testing::AssertionResult near(const std::vector<cplx> &actual, const std::vector<cplx> &expected,
                                       double tolerance) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.size() << ", expected " << expected.size();
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (std::abs(actual[i] - expected[i]) > tolerance * (1.0 + std::abs(expected[i])))
            return ::testing::AssertionFailure() << "element " << i << ": " << actual[i] << ", expected "
                                                 << expected[i];
    return ::testing::AssertionSuccess();
}

// Both planes equal bit for bit (an absent imaginary plane compares as empty).
inline ::testing::AssertionResult sameValue(const Value &actual, const Value &expected) {
    if (actual.dims != expected.dims)
        return ::testing::AssertionFailure() << actual.describe() << ", expected " << expected.describe();
    if (actual.isComplex != expected.isComplex)
        return ::testing::AssertionFailure() << actual.describe() << ", expected " << expected.describe();
    auto re = sameBits(actual.re(), expected.re());
    if (!re) return re << " (real part)";
    auto im = sameBits(actual.im(), expected.im());
    if (!im) return im << " (imaginary part)";
    return ::testing::AssertionSuccess();
}

}  // namespace rungstack_test
