// The shortest period of a sequence: period 1 when every value numerically
// equals the first (+0 equals -0, a NaN equals nothing); any longer period
// compares the stored 8-byte values exactly, found from the longest border of
// the byte sequence in one linear scan.
#include "period.h"

#include <string.h>

namespace {

uint64_t storedBytes(const double *x, int32_t i) {
    uint64_t bytes;
    memcpy(&bytes, x + i, sizeof bytes);
    return bytes;
}

bool allNumericallyEqual(const double *x, int32_t length) {
    for (int32_t i = 1; i < length; ++i)
        if (!(x[i] == x[0])) return false;
    return true;
}

// The smallest j with 2 <= j < length such that every x[i], i >= j, has the
// same stored bytes as x[i - j]; length when there is none. Such a j is a
// period of the byte sequence, and the periods are length - b for its borders
// b, so the shortest comes from the longest proper border of the whole
// sequence. border[i] is the longest proper border of x[0..i]; the scan is
// linear because a border grows by at most one per value.
int32_t shortestBytePeriod(const double *x, int32_t length, int32_t *border) {
    border[0] = 0;
    for (int32_t i = 1; i < length; ++i) {
        const uint64_t value = storedBytes(x, i);
        int32_t k = border[i - 1];
        while (k > 0 && storedBytes(x, k) != value) k = border[k - 1];
        if (storedBytes(x, k) == value) ++k;
        border[i] = k;
    }
    int32_t period = length - border[length - 1];
    // Every multiple of a period, up to the length, is a period as well.
    if (period == 1) period = 2;
    return period < length ? period : length;
}

}  // namespace

PeriodResult periodOf(const double *x, int32_t length, int32_t *border) {
    PeriodResult result;
    if (allNumericallyEqual(x, length)) {
        result.period = 1.0;
        result.repetitions = (double)length;
        return result;
    }
    // Two values that differ have no shorter period to try.
    const int32_t j = length > 2 ? shortestBytePeriod(x, length, border) : length;
    result.period = (double)j;
    result.repetitions = 1.0;
    if (j < length) {
        const int32_t r = (length - j) % j;
        const int32_t n = (length - j - r) / j;
        // count = r / j + (n + 1)
        result.repetitions = (double)r / (double)j + (double)(n + 1);
    }
    return result;
}
