// The accurate kernels' per-bin set-up (exact reduction, double-double
// frequency), the twiddles and turns from a series of their own, the
// closing, and the plain kernels: the reference every faster path is held
// to, bit for bit. Only +, -, * and comparisons, in SSE2 double arithmetic
// with no contraction, so the bits are the same on every x86 host.
#include "accurate.h"

#include "goertzel.h"

namespace {

// A double-double: hi + lo with |lo| <= ulp(hi) / 2.
struct Double2 {
    double hi;
    double lo;
};

// a + b exactly where |a| >= |b| (Dekker).
Double2 quickTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a = hi + lo with hi holding a's top 26 bits (Veltkamp); |a| < 2^996.
Double2 split(double a) {
    const double t = 134217729.0 * a;  // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

// a * b exactly, as p + e (Dekker), with no fused multiply-add.
Double2 twoProduct(double a, double b) {
    const double p = a * b;
    const Double2 as = split(a);
    const Double2 bs = split(b);
    return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

double magnitude(double a) { return a < 0 ? -a : a; }

// a mod n for finite a >= 0 and a whole n >= 1, exactly: long division by
// n 2^j, j falling; each subtraction has d <= a < 2d and so is exact.
double modulus(double a, double n) {
    if (a < n) return a;
    double d = n;
    while (d + d <= a) d += d;
    for (; d >= n; d *= 0.5)
        if (a >= d) a -= d;
    return a;
}

const double kPi = 0x1.921fb54442d18p+1;
// 1/k! for k = 0 ... 18, rounded
const double kInverseFactorial[19] = {
    0x1p+0,
    0x1p+0,
    0x1p-1,
    0x1.5555555555555p-3,
    0x1.5555555555555p-5,
    0x1.1111111111111p-7,
    0x1.6c16c16c16c17p-10,
    0x1.a01a01a01a01ap-13,
    0x1.a01a01a01a01ap-16,
    0x1.71de3a556c734p-19,
    0x1.27e4fb7789f5cp-22,
    0x1.ae64567f544e4p-26,
    0x1.1eed8eff8d898p-29,
    0x1.6124613a86d09p-33,
    0x1.93974a8c07c9dp-37,
    0x1.ae7f3e733b81fp-41,
    0x1.ae7f3e733b81fp-45,
    0x1.952c77030ad4ap-49,
    0x1.6827863b97d97p-53,
};

// sin(pi r) and cos(pi r) for |r| <= 1/4 within an ulp or so: the Taylor
// series of sin u and cos u at u = pi r, to u^17 / 17! and u^18 / 18!, whose
// next terms are below 2^-60 there, in Horner's form in -u^2.
void sinCosPi(double r, double *sine, double *cosine) {
    const double u = kPi * r;
    const double minusU2 = -(u * u);
    double sn = kInverseFactorial[17];
    for (int k = 15; k >= 1; k -= 2) sn = kInverseFactorial[k] + minusU2 * sn;
    double cs = kInverseFactorial[18];
    for (int k = 16; k >= 0; k -= 2) cs = kInverseFactorial[k] + minusU2 * cs;
    *sine = u * sn;
    *cosine = cs;
}

// The nearest whole number to a, |a| < 2^51, ties to even.
double nearestWhole(double a) {
    const double shifter = 6755399441055744.0;  // 1.5 * 2^52
    return (a + shifter) - shifter;
}

// hi + lo += a: hi takes the rounded sum and lo its rounding error (Knuth's
// two-sum, its operands pinned as everywhere here).
void gather(double *hi, double *lo, double a) {
    const double s = arith::add(*hi, a);
    const double bb = s - *hi;
    *lo = arith::add(*lo, arith::add(*hi - (s - bb), a - bb));
    *hi = s;
}

// sum += e^(j 2 pi t (fromStart - c)) (re + j im): that turn exact for the
// first block of each kTurnSteps, and for the others that one's times the
// bin's steps[k].
void addTurned(const AccurateBin &co, double re, double im, int32_t block, int32_t fromStart,
               const AccurateTurn *steps, AccurateSum *sum) {
    const int32_t k = block % kTurnSteps;
    if (k == 0) sum->turn = accurateTurn(&co, fromStart - kAccurateMiddle);
    const AccurateTurn first = sum->turn;
    AccurateTurn turn = first;
    if (k != 0) {
        turn.re = arith::mul(first.re, steps[k].re) - arith::mul(first.im, steps[k].im);
        turn.im = arith::add(arith::mul(first.re, steps[k].im), arith::mul(first.im, steps[k].re));
    }
    gather(&sum->re, &sum->reLo, arith::mul(turn.re, re) - arith::mul(turn.im, im));
    gather(&sum->im, &sum->imLo, arith::add(arith::mul(turn.re, im), arith::mul(turn.im, re)));
}

}  // namespace

AccurateTurn accurateTurn(const AccurateBin *co, double n) {
    const Double2 p = twoProduct(co->tHi, n);
    const double phase = (p.hi - nearestWhole(p.hi)) + (p.lo + co->tLo * n);
    const double quarters = 4.0 * phase;
    const double quarter = nearestWhole(quarters);
    double s, c;
    sinCosPi(0.5 * (quarters - quarter), &s, &c);
    switch ((int32_t)quarter & 3) {
        case 0: return {c, s};
        case 1: return {-s, c};
        case 2: return {-c, -s};
        default: return {s, -c};
    }
}

AccurateBin accurateBin(double bin, int32_t firstBin, int32_t count) {
    AccurateBin co = {0.0, 0.0, true, 0.0};
    if (!(magnitude(bin) <= 1.7976931348623157e308)) {
        co.finite = false;
        co.nanValue = bin - bin;
        return co;
    }
    const double n = count;
    const double half = 0.5 * n;
    // v = (b - firstBin) mod N in (-N/2, N/2]: exact for firstBin 0, and
    // for 1 wherever v is near 0 or +-N/2.
    const double m = modulus(magnitude(bin), n);
    double v = (bin < 0 ? -m : m) - firstBin;
    while (v > half) v -= n;
    while (v <= -half) v += n;
    // t = v / N in double-double: the remainder v - q N is exact.
    const double q = v / n;
    const Double2 qn = twoProduct(q, n);
    const Double2 t = quickTwoSum(q, ((v - qn.hi) - qn.lo) / n);
    co.tHi = t.hi;
    co.tLo = t.lo;
    return co;
}

void accurateTwiddles(const AccurateBin *co, double *ur, double *ui) {
    // u(i) = e^(j 2 pi t (c - i)), c - i = 1/2 + 8 a + b: the product of the
    // exact turns of 1/2 + 8 a and of b, an eighth of the series' work.
    enum { kEighth = kAccurateBlock / 16 };
    AccurateTurn coarse[kEighth], fine[8];
    for (int32_t a = 0; a < kEighth; ++a) coarse[a] = accurateTurn(co, 0.5 + 8.0 * a);
    for (int32_t b = 0; b < 8; ++b) fine[b] = accurateTurn(co, b);
    for (int32_t i = 0; i < kAccurateBlock / 2; ++i) {
        const int32_t j = kAccurateBlock / 2 - 1 - i;
        const AccurateTurn e = coarse[j / 8], f = fine[j % 8];
        ur[i] = arith::mul(e.re, f.re) - arith::mul(e.im, f.im);
        ui[i] = arith::add(arith::mul(e.re, f.im), arith::mul(e.im, f.re));
    }
}

void accurateSteps(const AccurateBin *co, int32_t count, AccurateTurn *steps) {
    const int32_t blocks = (count - 1) / kAccurateBlock + 1;
    for (int32_t k = 0; k < kTurnSteps && k < blocks; ++k) steps[k] = accurateTurn(co, -(double)kAccurateBlock * k);
}

void accurateFold(const double *x, int32_t length, double *s, double *d) {
    for (int32_t i = 0; i < kAccurateBlock / 2; ++i) {
        const int32_t mirror = kAccurateBlock - 1 - i;
        const double first = i < length ? x[i] : 0.0;
        const double last = mirror < length ? x[mirror] : 0.0;
        s[i] = arith::add(first, last);
        d[i] = arith::sub(first, last);
    }
}

void accurateFinish(AccurateSum sum, double *yr, double *yi) {
    *yr = arith::add(sum.re, sum.reLo);
    *yi = arith::add(sum.im, sum.imLo);
}

namespace {

// A block's folded sum on one plane: re = sum s[i] ur[i], im = sum d[i] ui[i],
// in order of i from the first product.
void foldedSum(const double *s, const double *d, const double *ur, const double *ui, double *re,
               double *im) {
    double sumRe = arith::mul(s[0], ur[0]);
    double sumIm = arith::mul(d[0], ui[0]);
    for (int32_t i = 1; i < kAccurateBlock / 2; ++i) {
        sumRe = arith::add(sumRe, arith::mul(s[i], ur[i]));
        sumIm = arith::add(sumIm, arith::mul(d[i], ui[i]));
    }
    *re = sumRe;
    *im = sumIm;
}

}  // namespace

void accuratePlain(const double *xr, const double *xi, int32_t count, const double *bins,
                   int32_t binCount, int32_t firstBin, double *yr, double *yi) {
    double ur[kAccurateBlock / 2], ui[kAccurateBlock / 2];
    double s[kAccurateBlock / 2], d[kAccurateBlock / 2];
    AccurateTurn steps[kTurnSteps];
    for (int32_t p = 0; p < binCount; ++p) {
        const AccurateBin co = accurateBin(bins[p], firstBin, count);
        if (!co.finite) {
            yr[p] = yi[p] = co.nanValue;
            continue;
        }
        accurateTwiddles(&co, ur, ui);
        accurateSteps(&co, count, steps);
        AccurateSum sum = {0.0, 0.0, 0.0, 0.0, {1.0, 0.0}};
        for (int32_t start = 0; start < count; start += kAccurateBlock) {
            double re, im;
            accurateFold(xr + start, count - start, s, d);
            foldedSum(s, d, ur, ui, &re, &im);
            if (xi) {
                double imagRe, imagIm;
                accurateFold(xi + start, count - start, s, d);
                foldedSum(s, d, ur, ui, &imagRe, &imagIm);
                // F = Fr + j Fi
                re = arith::sub(re, imagIm);
                im = arith::add(im, imagRe);
            }
            addTurned(co, re, im, start / kAccurateBlock, count - start, steps, &sum);
        }
        accurateFinish(sum, yr + p, yi + p);
    }
}

