// equitaper's window on preallocated buffers: the cut series, two positions
// per register ("kernel"), and the full series ("plain", only up to 65,536
// samples, where it already takes about a second), on the r100 job of
// benchdata.h. The divisor table is filled before timing, as the gateway
// fills it before the window.
#include "benchdata.h"
#include "window.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main() {
    const double r = 100;
    for (const int32_t n : {1024, 4096, 65536, 1000000}) {
        const int32_t m = n / 2 + n % 2;
        std::vector<double> divisors(static_cast<std::size_t>(m - 2));
        fillDivisors(divisors.data(), m - 2);
        std::vector<double> w(n), wPlain(n);
        const std::string size = std::to_string(n);

        const double kernel = bench::medianSeconds([&] { fillWindow(w.data(), n, r, divisors.data()); },
                                                   n <= 4096 ? 201 : 11);
        bench::emitRow("equitaper", "r100", size.c_str(), "kernel", kernel, n);
        if (n > 65536) continue;
        const double plain = bench::medianSeconds([&] { fillWindowPlain(wPlain.data(), n, r, divisors.data()); },
                                                  n <= 4096 ? 21 : 3);
        if (std::memcmp(w.data(), wPlain.data(), w.size() * sizeof(double)) != 0) {
            std::fprintf(stderr, "equitaper_kernels: fast and plain windows differ at n = %d\n", n);
            return 1;
        }
        bench::emitRow("equitaper", "r100", size.c_str(), "plain", plain, n);
    }
    return 0;
}
