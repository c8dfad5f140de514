// Prints the accurate kernel's output bits for each case read from standard
// input ("N complex firstBin bin", bin as a C99 hex float), one line "re im"
// of 16 hex digits each: the goldens' bit columns, from the 32-bit build.
#include "accurate.h"
#include "accurate_signal.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main() {
    int count = 0, complex = 0, firstBin = 0;
    char bin[64];
    while (std::scanf("%d %d %d %63s", &count, &complex, &firstBin, bin) == 4) {
        const double b = std::strtod(bin, nullptr);
        const AccurateSignal x = accurateSignal(count, complex != 0);
        double yr = 0, yi = 0;
        if (complex)
            accurateComplex(x.re.data(), x.im.data(), count, &b, 1, firstBin, &yr, &yi);
        else
            accurateReal(x.re.data(), count, &b, 1, firstBin, &yr, &yi);
        uint64_t re, im;
        std::memcpy(&re, &yr, 8);
        std::memcpy(&im, &yi, 8);
        std::printf("%016" PRIx64 " %016" PRIx64 "\n", re, im);
    }
    return 0;
}
