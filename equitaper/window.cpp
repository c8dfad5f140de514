// The window's series as shipped: each series stopped where no later term
// can change it, two positions at a time in one SSE2 register. The
// reference, which sums every term, is window_plain.cpp.
#include "window.h"

#include <emmintrin.h>
#include <math.h>

void fillDivisors(double *divisors, int32_t count) {
    // (c + 1)(c + 2) rounded once to double: both factors are exact, so the
    // product is the exact one correctly rounded, the same value a 64-bit
    // integer product converts to (exact while it is below 2^53).
    for (int32_t c = 0; c < count; ++c) divisors[c] = (double)(c + 1) * (double)(c + 2);
}

double seriesParameter(int32_t n, double r) {
    const double x0 = pow(10.0, r / 20.0);           // x0 = 10^(r / 20), main lobe to side lobes
    const double a = log(x0 + sqrt(x0 * x0 - 1.0));  // a = ln(x0 + sqrt(x0 x0 - 1)) = acosh(x0)
    const double t = tanh(a / (n - 1));              // t = tanh(a / (n - 1))
    return t * t;                                    // q = t t
}

double seriesValue(int32_t n, int32_t i, double q, const double *divisors) {
    double term = q;
    double sum = 0.0;
    for (int32_t j = 1; j <= i - 2; ++j) {
        // factor_j = ((q (i - j - 1)) (n - i - j)) / (j (j + 1))
        const double factor = q * (i - j - 1) * (n - i - j) / divisors[j - 1];
        term *= factor;                  // t_j = t_(j-1) factor_j
        const double next = sum + term;  // s_j = s_(j-1) + t_j
        // Where the series may stop. Every operand is non-negative (q >= 0;
        // i - j - 1 >= 1 and n - i - j >= 1 for j <= i - 2 <= m - 2), and
        // rounding is monotone, so the computed factors never grow with j:
        // q (i - j - 1) and n - i - j fall and j (j + 1) rises. Once a factor
        // is at most 1, every later factor is too, and every later term
        // fl(t f) <= t, t the current term. If now fl(s + t) = s, then for
        // any later term 0 <= t' <= t, s <= fl(s + t') <= fl(s + t) = s: the
        // sum can no longer change, and s + q is the value of the full series
        // bit for bit.
        // - A term that is exactly 0 came from a factor below 1 (or q = 0),
        //   so it passes the test, and every later term is 0 as well.
        // - An infinite term (q = 1 when r is so large that x0 is infinite)
        //   leaves an infinite sum, which passes the test once the factors
        //   are at most 1. Later terms stay infinite, never NaN: an infinite
        //   term needs a first factor q (i - 2)(n - i - 1) / 2 above 1, so
        //   q > 8 / (n n) > 2^-59, and then no factor, each at least
        //   q / (j (j + 1)) > q / 2^60, rounds to 0.
        // - A NaN never passes (r < 0 or NaN makes q NaN): such a series runs
        //   in full, as the reference does.
        if (factor <= 1.0 && next == sum) break;
        sum = next;
    }
    return sum + q;  // v = s + q
}

namespace {

// Positions i (low lane) and i + 1 (high lane), side by side: the same steps
// as seriesValue for both, with j running over the low lane's range
// 1 ... i - 2, and the one step the high lane has beyond it, j = i - 1, taken
// afterwards. The pair stops when both lanes pass the test of seriesValue; a
// lane that passed earlier keeps taking its steps meanwhile, which by that
// argument leaves its sum unchanged.
void seriesPair(int32_t n, int32_t i, double q, const double *divisors, double *v) {
    const __m128d qq = _mm_set1_pd(q);
    const __m128d one = _mm_set1_pd(1.0);
    __m128d a = _mm_set_pd(i - 1, i - 2);          // i - j - 1 at j = 1, per lane (high, low)
    __m128d b = _mm_set_pd(n - i - 2, n - i - 1);  // n - i - j at j = 1
    __m128d term = qq;
    __m128d sum = _mm_setzero_pd();
    int32_t j = 1;
    for (; j <= i - 2; ++j) {
        // factor_j = ((q (i - j - 1)) (n - i - j)) / (j (j + 1)), per lane
        const __m128d factor =
            _mm_div_pd(_mm_mul_pd(_mm_mul_pd(qq, a), b), _mm_set1_pd(divisors[j - 1]));
        term = _mm_mul_pd(term, factor);                 // t_j = t_(j-1) factor_j
        const __m128d next = _mm_add_pd(sum, term);      // s_j = s_(j-1) + t_j
        const __m128d settled = _mm_and_pd(_mm_cmple_pd(factor, one), _mm_cmpeq_pd(next, sum));
        sum = next;  // equal to sum where settled
        if (_mm_movemask_pd(settled) == 3) break;
        a = _mm_sub_pd(a, one);  // i - j - 1 for the next j, exact (an integer)
        b = _mm_sub_pd(b, one);  // n - i - j for the next j
    }
    double terms[2], sums[2];
    _mm_storeu_pd(terms, term);
    _mm_storeu_pd(sums, sum);
    if (j > i - 2) {
        // The high lane's last step, j = i - 1:
        // factor = ((q ((i + 1) - j - 1)) (n - (i + 1) - j)) / (j (j + 1))
        const double factor = q * (i - j) * (n - i - 1 - j) / divisors[j - 1];
        terms[1] *= factor;   // t_j = t_(j-1) factor_j
        sums[1] += terms[1];  // s_j = s_(j-1) + t_j
    }
    v[0] = sums[0] + q;  // v = s + q
    v[1] = sums[1] + q;
}

// w[k] = w[k] / peak for the half k = 0 ... m - 1, two at a time, each
// quotient also stored at its mirror position n - 1 - k: the other half holds
// the same values, so its quotients are the same.
void scaleAndMirror(double *w, int32_t n, int32_t m, double peak) {
    const __m128d divisor = _mm_set1_pd(peak);
    int32_t k = 0;
    for (; k + 1 < m; k += 2) {
        const __m128d v = _mm_div_pd(_mm_loadu_pd(w + k), divisor);  // w_k = w_k / peak
        _mm_storeu_pd(w + k, v);
        _mm_storeu_pd(w + n - 2 - k, _mm_shuffle_pd(v, v, 1));  // w_(n-1-k) = w_k
    }
    if (k < m) {
        w[k] = w[k] / peak;  // w_k = w_k / peak
        w[n - 1 - k] = w[k];
    }
}

}  // namespace

double fillHalfWindow(double *w, int32_t n, double q, const double *divisors) {
    const int32_t m = n / 2 + n % 2;
    const double e = 1.0 / (n - 1);  // e = 1 / (n - 1)
    w[0] = e;
    double peak = e;
    int32_t i = 2;
    for (; i + 1 <= m; i += 2) {
        double v[2];
        seriesPair(n, i, q, divisors, v);
        w[i - 1] = v[0];
        w[i] = v[1];
        if (v[0] > peak) peak = v[0];
        if (v[1] > peak) peak = v[1];
    }
    if (i <= m) {
        const double v = seriesValue(n, i, q, divisors);
        w[i - 1] = v;
        if (v > peak) peak = v;
    }
    return peak;
}

void fillWindow(double *w, int32_t n, double r, const double *divisors) {
    if (n == 1) w[0] = 1.0;
    if (n < 2) return;
    const int32_t m = n / 2 + n % 2;
    const double peak = fillHalfWindow(w, n, seriesParameter(n, r), divisors);
    scaleAndMirror(w, n, m, peak);
}
