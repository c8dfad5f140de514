// bandsweep's solve on preallocated buffers: the fused fast path ("kernel")
// and the plain reference ("plain"), on the pd job of benchdata.h. The
// buffers are written once before timing, so no page is faulted in while
// timed.
#include "benchdata.h"
#include "solve.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void countWarning(void *context) { ++*static_cast<int *>(context); }

}  // namespace

int main() {
    for (const int32_t n : {1000, 1000000}) {
        std::vector<double> b = bench::uniform(401, n, 0, 1);
        for (double &v : b) v = 4 + v;
        const std::vector<double> e = bench::uniform(402, n - 1, -1, 1);
        const std::vector<double> r = bench::uniform(403, n, -1, 1);
        std::vector<double> work(2 * static_cast<std::size_t>(n) - 1), x(n), xPlain(n);
        int warnings = 0;
        const int repeats = n < 10000 ? 2001 : 21;

        const double kernel = bench::medianSeconds(
            [&] { solveTridiagonal(e.data(), b.data(), r.data(), n, 0x1p-52, work.data(), x.data(), countWarning, &warnings); },
            repeats);
        const double plain = bench::medianSeconds(
            [&] {
                solveTridiagonalPlain(e.data(), b.data(), r.data(), n, 0x1p-52, work.data(), xPlain.data(), countWarning,
                                      &warnings);
            },
            repeats);
        if (warnings != 0 || std::memcmp(x.data(), xPlain.data(), x.size() * sizeof(double)) != 0) {
            std::fprintf(stderr, "bandsweep_kernels: fast and plain results differ at n = %d\n", n);
            return 1;
        }
        const std::string size = std::to_string(n);
        bench::emitRow("bandsweep", "pd", size.c_str(), "kernel", kernel, n);
        bench::emitRow("bandsweep", "pd", size.c_str(), "plain", plain, n);
    }
    return 0;
}
