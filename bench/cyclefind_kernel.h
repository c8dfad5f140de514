// cyclefind's pure kernel, as the call benchmark times it on a preallocated
// border table (one 32-bit entry per value).
#pragma once

#include <cstdint>

namespace bench {

struct CyclefindResult {
    double period;
    double repetitions;
};

CyclefindResult cyclefindPeriodOf(const double *x, int32_t length, int32_t *border);

}  // namespace bench
