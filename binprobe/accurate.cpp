// The accurate kernels' per-bin set-up (exact reduction, double-double
// frequency, sin(pi t) and cos(pi t) from a series of their own), the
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

// a + b exactly, as s + e (Knuth).
Double2 twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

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

Double2 add(Double2 a, Double2 b) {
    const Double2 s = twoSum(a.hi, b.hi);
    return quickTwoSum(s.hi, s.lo + (a.lo + b.lo));
}

Double2 multiply(Double2 a, Double2 b) {
    const Double2 p = twoProduct(a.hi, b.hi);
    return quickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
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

const Double2 kPi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
// 1/k! for k = 0 ... 20
const Double2 kInverseFactorial[21] = {
    {0x1p+0, 0.0},
    {0x1p+0, 0.0},
    {0x1p-1, 0.0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107},
    {0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
};

// sin(pi t) and cos(pi t) for |t| <= 1/4, t in double-double: the Taylor
// series of sin u and cos u at u = pi t, to u^19 / 19! and u^20 / 20!, whose
// next terms are below 2^-72 there; every coefficient 1/k! in double-double.
struct SineCosine {
    Double2 sine;
    Double2 cosine;
};

SineCosine sinCosPi(Double2 t) {
    const Double2 u = multiply(kPi, t);
    const Double2 u2 = multiply(u, u);
    const Double2 minusU2 = {-u2.hi, -u2.lo};
    // Horner in -u^2 from the highest term down.
    Double2 sine = kInverseFactorial[19];
    for (int k = 17; k >= 1; k -= 2) sine = add(kInverseFactorial[k], multiply(minusU2, sine));
    Double2 cosine = kInverseFactorial[20];
    for (int k = 18; k >= 0; k -= 2) cosine = add(kInverseFactorial[k], multiply(minusU2, cosine));
    return {multiply(u, sine), cosine};
}

// The same series in double for |r| <= 1/4: sin(pi r) and cos(pi r) within
// an ulp or so, for the blocks' phases.
void sinCosPiShort(double r, double *sine, double *cosine) {
    const double u = kPi.hi * r;
    const double minusU2 = -(u * u);
    double sn = kInverseFactorial[17].hi;
    for (int k = 15; k >= 1; k -= 2) sn = kInverseFactorial[k].hi + minusU2 * sn;
    double cs = kInverseFactorial[18].hi;
    for (int k = 16; k >= 0; k -= 2) cs = kInverseFactorial[k].hi + minusU2 * cs;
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

// sum += e^(j 2 pi t after) (re + j im), the turn exact or stepped from the
// block before's.
void addTurned(const AccurateBin &co, double re, double im, int32_t block, int32_t after,
               AccurateSum *sum) {
    AccurateTurn turn;
    if (block % kExactTurns == 0 || after == 0) {
        turn = accurateTurn(&co, after);
    } else {
        const AccurateTurn last = sum->turn;
        turn.re = arith::mul(last.re, co.step.re) - arith::mul(last.im, co.step.im);
        turn.im = arith::add(arith::mul(last.re, co.step.im), arith::mul(last.im, co.step.re));
    }
    sum->turn = turn;
    gather(&sum->re, &sum->reLo, arith::mul(turn.re, re) - arith::mul(turn.im, im));
    gather(&sum->im, &sum->imLo, arith::add(arith::mul(turn.re, im), arith::mul(turn.im, re)));
}

}  // namespace

AccurateTurn accurateTurn(const AccurateBin *co, int32_t n) {
    const double count = n;
    const Double2 p = twoProduct(co->tHi, count);
    const double phase = (p.hi - nearestWhole(p.hi)) + (p.lo + co->tLo * count);
    const double quarters = 4.0 * phase;
    const double quarter = nearestWhole(quarters);
    double s, c;
    sinCosPiShort(0.5 * (quarters - quarter), &s, &c);
    switch ((int32_t)quarter & 3) {
        case 0: return {c, s};
        case 1: return {-s, c};
        case 2: return {-c, -s};
        default: return {s, -c};
    }
}

AccurateBin accurateBin(double bin, int32_t firstBin, int32_t count) {
    AccurateBin co = {0.0, 0.0, {1.0, 0.0}, 0.0, 0.0, 0.0, 0.0, false, false, true, 0.0};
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
    // Turned by pi where cos theta < 0; v -+ N/2 is exact (Sterbenz).
    double w = v;
    if (4.0 * magnitude(v) > n) {
        co.alternate = true;
        co.negate = (count & 1) != 0;
        w = v > 0 ? v - half : v + half;
    }
    // t = w / N in double-double: the remainder w - q N is exact.
    const double q = w / n;
    const Double2 qn = twoProduct(q, n);
    const Double2 t = {q, ((w - qn.hi) - qn.lo) / n};
    const Double2 turns = quickTwoSum(t.hi, t.lo);
    co.tHi = turns.hi;
    co.tLo = turns.lo;
    const SineCosine sc = sinCosPi(turns);
    // lambda = -4 sin^2(pi t); beta = sin(2 pi t) = 2 sin(pi t) cos(pi t)
    const Double2 sine2 = multiply(sc.sine, sc.sine);
    co.lambdaHi = -4.0 * sine2.hi;
    co.lambdaLo = -4.0 * sine2.lo;
    co.alpha = -2.0 * sine2.hi;
    co.beta = 2.0 * multiply(sc.sine, sc.cosine).hi;
    co.step = accurateTurn(&co, -kAccurateBlock);
    return co;
}

void accurateAddReal(const AccurateBin *co, double d, double s, int32_t block, int32_t after,
                     AccurateSum *sum) {
    // the run's value: D + alpha S + j beta S
    addTurned(*co, arith::add(d, arith::mul(s, co->alpha)), arith::mul(s, co->beta), block, after, sum);
}

void accurateAddComplex(const AccurateBin *co, double dr, double sr, double di, double si,
                        int32_t block, int32_t after, AccurateSum *sum) {
    // the run's value: (Dr + (alpha Sr - beta Si)) + j (Di + (alpha Si + beta Sr))
    addTurned(*co, arith::add(dr, arith::mul(sr, co->alpha) - arith::mul(si, co->beta)),
              arith::add(di, arith::add(arith::mul(si, co->alpha), arith::mul(sr, co->beta))), block, after, sum);
}

void accurateFinish(const AccurateBin *co, AccurateSum sum, double *yr, double *yi) {
    const double re = arith::add(sum.re, sum.reLo);
    const double im = arith::add(sum.im, sum.imLo);
    *yr = co->negate ? -re : re;
    *yi = co->negate ? -im : im;
}

namespace {

// One step of the difference recurrence on one plane, sample xk already
// turned: D = (D + x) + (lambdaHi S + lambdaLo S), S = S + D.
inline __attribute__((always_inline)) void accurateStep(AccurateBin co, double xk, double &d,
                                                        double &s) {
    d = arith::add(d, xk);
    d = arith::add(d, arith::add(arith::mul(s, co.lambdaHi), arith::mul(s, co.lambdaLo)));
    s = arith::add(s, d);
}

}  // namespace

void accurateRealPlain(const double *x, int32_t count, const double *bins, int32_t binCount,
                       int32_t firstBin, double *yr, double *yi) {
    for (int32_t p = 0; p < binCount; ++p) {
        const AccurateBin co = accurateBin(bins[p], firstBin, count);
        if (!co.finite) {
            yr[p] = yi[p] = co.nanValue;
            continue;
        }
        AccurateSum sum = {0.0, 0.0, 0.0, 0.0, {1.0, 0.0}};
        for (int32_t start = 0; start < count; start += kAccurateBlock) {
            const int32_t end = count - start > kAccurateBlock ? start + kAccurateBlock : count;
            double d = x[start];
            double s = x[start];
            for (int32_t k = start + 1; k < end; ++k)
                accurateStep(co, co.alternate && (k & 1) ? -x[k] : x[k], d, s);
            accurateAddReal(&co, d, s, start / kAccurateBlock, count - end, &sum);
        }
        accurateFinish(&co, sum, yr + p, yi + p);
    }
}

// The same recurrence on each plane (its coefficient is real), real plane
// first at each sample.
void accurateComplexPlain(const double *xr, const double *xi, int32_t count, const double *bins,
                          int32_t binCount, int32_t firstBin, double *yr, double *yi) {
    for (int32_t p = 0; p < binCount; ++p) {
        const AccurateBin co = accurateBin(bins[p], firstBin, count);
        if (!co.finite) {
            yr[p] = yi[p] = co.nanValue;
            continue;
        }
        AccurateSum sum = {0.0, 0.0, 0.0, 0.0, {1.0, 0.0}};
        for (int32_t start = 0; start < count; start += kAccurateBlock) {
            const int32_t end = count - start > kAccurateBlock ? start + kAccurateBlock : count;
            double dr = xr[start], sr = xr[start];
            double di = xi[start], si = xi[start];
            for (int32_t k = start + 1; k < end; ++k) {
                const bool turned = co.alternate && (k & 1);
                accurateStep(co, turned ? -xr[k] : xr[k], dr, sr);
                accurateStep(co, turned ? -xi[k] : xi[k], di, si);
            }
            accurateAddComplex(&co, dr, sr, di, si, start / kAccurateBlock, count - end, &sum);
        }
        accurateFinish(&co, sum, yr + p, yi + p);
    }
}
