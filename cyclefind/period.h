// cyclefind's kernel: the shortest period of one sequence of stored doubles,
// and how many times it fits. Pure: plain pointers and sizes, no host arrays.
#pragma once

#include <stdint.h>

struct PeriodResult {
    double period;
    double repetitions;
};

// border: scratch of `length` entries, needed only when length > 2.
PeriodResult periodOf(const double *x, int32_t length, int32_t *border);
