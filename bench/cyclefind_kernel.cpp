// cyclefind's kernel, compiled into the call benchmark from the module's own
// source: its gateway is renamed so that it stays out of the way, and the
// file-local periodOf is reached through one exported wrapper.
#define mexFunction benchUnusedCyclefindGateway
#include "../cyclefind/gateway.cpp"
#undef mexFunction

#include "cyclefind_kernel.h"

namespace bench {

CyclefindResult cyclefindPeriodOf(const double *x, int32_t length, int32_t *border) {
    const PeriodResult result = periodOf(x, length, border);
    return {result.period, result.repetitions};
}

}  // namespace bench
