// The window's reference: every term of every series, in order.
#include "window.h"

double seriesValuePlain(int32_t n, int32_t i, double q, const double *divisors) {
    double term = q;
    double sum = 0.0;
    for (int32_t j = 1; j <= i - 2; ++j) {
        // factor_j = ((q (i - j - 1)) (n - i - j)) / (j (j + 1))
        const double factor = q * (i - j - 1) * (n - i - j) / divisors[j - 1];
        term *= factor;  // t_j = t_(j-1) factor_j
        sum += term;     // s_j = s_(j-1) + t_j
    }
    return sum + q;  // v = s + q, q added after the whole sum
}

void fillWindowPlain(double *w, int32_t n, double r, const double *divisors) {
    // A single sample is its own peak; the series' end value 1 / (n - 1)
    // has no meaning there.
    if (n == 1) w[0] = 1.0;
    if (n < 2) return;
    const int32_t m = n / 2 + n % 2;
    const double q = seriesParameter(n, r);
    const double e = 1.0 / (n - 1);  // e = 1 / (n - 1)
    w[0] = e;
    w[n - 1] = e;
    double peak = e;
    for (int32_t i = 2; i <= m; ++i) {
        const double v = seriesValuePlain(n, i, q, divisors);
        w[i - 1] = v;
        w[n - i] = v;
        if (v > peak) peak = v;
    }
    for (int32_t k = 0; k < n; ++k) w[k] = w[k] / peak;  // w_k = w_k / peak
}
